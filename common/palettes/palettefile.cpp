// The palette file formats by extension: each is read and written by its
// own file (paletteformats.h).
#include "palettefile.h"

#include "paletteformats.h"
#include "palettetext.h"

std::string palfile::indexname(std::int32_t index)
{
    // Zero and positive indexes keep their plain decimal form: 5150 gives "5150".
    if (index >= 0)
        return std::to_string(index);
    // Widened to 64 bits before the sign is turned, because the positive of INT32_MIN does not fit
    // in 32 bits: -2147483648 gives "minus2147483648".
    return "minus" + std::to_string(-static_cast<std::int64_t>(index));
}

const char* palfile::extension(format f)
{
    switch (f) {
    case format::gpl: return "gpl";
    case format::pal: return "pal";
    case format::act: return "act";
    case format::png: return "png";
    case format::hex: return "hex";
    }
    return "";
}

const char* palfile::extensionlist() { return "gpl, pal, act, png, hex"; }

bool palfile::formatof(std::string_view ext, format& f)
{
    for (format candidate : formats) {
        const std::string_view known = extension(candidate);
        // Equal lengths are required first, so that known[i] below stays inside the name.
        bool same = ext.size() == known.size();
        // Setting bit 0x20 turns 'P' (0x50) into 'p' (0x70) and leaves a lower-case letter as it
        // is. The known name is not folded, so the strings in extension() must stay in lower case.
        for (std::size_t i = 0; same && i < ext.size(); ++i)
            same = (ext[i] | 0x20) == known[i];
        if (same) {
            f = candidate;
            return true;
        }
    }
    return false;
}

bool palfile::read(format f, std::string_view bytes, colours& out, problem& wrong)
{
    // Cleared so that nothing of an earlier call shows through. A reader that fails partway may
    // leave some colours here, so out counts only when true is returned.
    out = colours();
    wrong = problem();
    if (bytes.empty())
        return text::fail(wrong, 0, "empty file");
    switch (f) {
    case format::gpl: return fmt::readgpl(bytes, out, wrong);
    // The content decides between the two formats of this extension; whatever is not RIFF goes to
    // the JASC reader, whose messages then describe it.
    case format::pal: return fmt::isriff(bytes) ? fmt::readriff(bytes, out, wrong) : fmt::readjasc(bytes, out, wrong);
    case format::act: return fmt::readact(bytes, out, wrong);
    case format::png: return fmt::readpng(bytes, out, wrong);
    case format::hex: return fmt::readhex(bytes, out, wrong);
    }
    return text::fail(wrong, 0, "unknown format");
}

std::string palfile::write(format f, const palette& pal, const std::string& name)
{
    switch (f) {
    case format::gpl: return fmt::writegpl(pal, name);
    case format::pal: return fmt::writejasc(pal);
    case format::act: return fmt::writeact(pal);
    case format::png: return fmt::writepng(pal);
    case format::hex: return fmt::writehex(pal);
    }
    return {};
}

std::string palfile::joined(const std::string& dir, const std::string& name)
{
#ifdef _WIN32
    constexpr char separator = '\\';
#else
    constexpr char separator = '/';
#endif
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
        return dir + name;
    return dir + separator + name;
}
