/*
 * Resolves a backup word against a fixed table: an exact entry wins at once, while a shortened
 * word needs every entry it begins to agree on one kind.
 */
#include "backupcontrol.h"

bool backupcontrol(const std::string& word, backups& kind)
{
    static const struct {
        const char* word;
        backups kind;
    } words[] = {
        {"none", backups::none},         {"off", backups::none},        {"simple", backups::simple},
        {"never", backups::simple},      {"numbered", backups::numbered}, {"t", backups::numbered},
        {"existing", backups::existing}, {"nil", backups::existing},
    };
    if (word.empty())
        return false;
    bool found = false;
    backups chosen = backups::none;
    for (const auto& entry : words) {
        const std::string full = entry.word;
        if (full == word) {
            kind = entry.kind;
            return true;
        }
        if (full.compare(0, word.size(), word) != 0)
            continue;
        // For example, "n" begins "none" and then "never", whose kinds differ, so it is refused
        // with kind untouched; "ne" begins "never" alone.
        if (found && chosen != entry.kind)
            return false;
        found = true;
        chosen = entry.kind;
    }
    if (found)
        kind = chosen;
    return found;
}
