/*
 * Chooses between a name's own bytes and a shell-quoted form. Both shownname functions ask
 * isterminal first; terminalquoted then rebuilds the name only if hascontrols finds a control in
 * it, passing each control byte to escape.
 */
#include "terminalname.h"

#include <exception>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plat {

namespace {

bool askterminal(std::FILE* stream) noexcept
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

// The length of the control at the start of text, 0 for none.
std::size_t controlat(std::string_view text) noexcept
{
    // text must not be empty, since its first byte is read unchecked.
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x20 || byte == 0x7f)
        return 1;
    // A C1 control takes two bytes in UTF-8; a lone 0xC2 at the end of the name counts as plain.
    if (byte == 0xc2 && text.size() > 1) {
        const auto next = static_cast<unsigned char>(text[1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2;
    }
    return 0;
}

void escape(unsigned char byte, std::string& out)
{
    static const char letters[] = "abtnvfr";  // bytes 7 to 13
    out += '\\';
    if (byte >= 7 && byte <= 13) {
        out += letters[byte - 7];
        return;
    }
    // The top two bits, then three and three: 0x1b gives 0, 3, 3, written \033.
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

bool isterminal(std::FILE* stream) noexcept
{
    if (stream == stdout) {
        static const bool out = askterminal(stdout);
        return out;
    }
    if (stream == stderr) {
        static const bool err = askterminal(stderr);
        return err;
    }
    return askterminal(stream);
}

bool hascontrols(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < name.size(); ++i)
        if (controlat(name.substr(i)) > 0)
            return true;
    return false;
}

std::string terminalquoted(std::string_view name)
{
    if (!hascontrols(name))
        return std::string(name);
    // Quoted throughout, as GNU ls does: a control closes the quotes and
    // opens $'...', the next plain byte opens them again.
    std::string out = "'";
    // Tells which form is open. The bytes a, ESC, b become 'a'$'\033''b'; a name that starts with
    // a control begins with an empty pair of quotes.
    bool quoted = true;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t control = controlat(name.substr(i));
        if (control > 0) {
            if (quoted)
                out += "'$'";
            quoted = false;
            for (std::size_t k = 0; k < control; ++k)
                escape(static_cast<unsigned char>(name[i + k]), out);
            i += control;
            continue;
        }
        if (!quoted)
            out += "''";
        quoted = true;
        out += name[i] == '\'' ? std::string("'\\''") : std::string(1, name[i]);
        ++i;
    }
    // One quote closes either form, plain or $'...'.
    out += '\'';
    return out;
}

std::string shownname(std::string_view name, std::FILE* stream)
{
    return isterminal(stream) ? terminalquoted(name) : std::string(name);
}

// The result may point into name or into keep, so both must stay unchanged while it is used.
const char* shownname(const char* name, std::FILE* stream, std::string& keep) noexcept
{
    if (!isterminal(stream) || !hascontrols(name))
        return name;
    try {
        keep = terminalquoted(name);
    } catch (const std::exception&) {
        // An exception leaving a noexcept function would end the process.
        return "?";
    }
    return keep.c_str();
}

}  // namespace plat
