/*
 * Cuts a palette text into lines, words and byte values, and words the refusals. splitlines gives
 * the lines, nextword eats a line from the front, and component turns each word into a byte. The
 * pieces are views into the caller's bytes, which must outlive them. The first failure fills the
 * caller's problem and travels up as false.
 */
#include "palettetext.h"

namespace palfile::text {

bool fail(problem& wrong, int line, std::string what)
{
    wrong.line = line;
    wrong.what = std::move(what);
    return false;
}

std::string shown(std::string_view piece)
{
    std::string out;
    // Bytes above 0x7F become '?' whether char is signed (negative) or unsigned (beyond '~').
    for (char c : piece.substr(0, 24))
        out += c >= ' ' && c <= '~' ? c : '?';
    if (piece.size() > 24)
        out += "...";
    return out;
}

std::string quoted(std::string_view piece)
{
    std::string out(1, '\'');
    out += shown(piece);
    out += '\'';
    return out;
}

std::string_view withoutbom(std::string_view bytes)
{
    if (startswith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return bytes;
}

std::vector<std::string_view> splitlines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Empty lines are kept, so a line's index plus one is its number in the file.
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isblank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view piece)
{
    while (!piece.empty() && isblank(piece.front()))
        piece.remove_prefix(1);
    while (!piece.empty() && isblank(piece.back()))
        piece.remove_suffix(1);
    return piece;
}

bool startswith(std::string_view piece, std::string_view start) { return piece.substr(0, start.size()) == start; }

std::string_view nextword(std::string_view& rest)
{
    while (!rest.empty() && isblank(rest.front()))
        rest.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest.size() && !isblank(rest[n]))
        ++n;
    // With only blanks left the word is empty, which component reports as too few values.
    std::string_view word = rest.substr(0, n);
    rest.remove_prefix(n);
    return word;
}

bool alldigits(std::string_view word)
{
    if (word.empty())
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool component(std::string_view word, int line, std::uint8_t& value, problem& wrong)
{
    if (word.empty())
        return fail(wrong, line, "too few values for a colour");
    const bool negative = word.front() == '-' && alldigits(word.substr(1));
    if (!alldigits(word) && !negative)
        return fail(wrong, line, quoted(word) + " is not a number");
    // Sign and leading zeros go first, so the length tells the size: "007" becomes "7", while
    // "000" and "-0" become "0" and are accepted.
    const std::size_t first = word.find_first_not_of("-0");
    const std::string_view digits = first == std::string_view::npos ? std::string_view("0") : word.substr(first);
    // Four or more digits are surely above 255; 1000 stands for them, so stoi cannot overflow on a
    // long number.
    const int number = digits.size() > 3 ? 1000 : std::stoi(std::string(digits));
    if ((negative && number != 0) || number > 255)
        return fail(wrong, line, "value " + shown(word) + " outside 0-255");
    value = static_cast<std::uint8_t>(number);
    return true;
}

// On failure rest has moved past the bad word and the components before it are already in rgba.
bool components(std::string_view& rest, int count, int line, std::uint8_t* rgba, problem& wrong)
{
    for (int i = 0; i < count; ++i)
        if (!component(nextword(rest), line, rgba[i], wrong))
            return false;
    return true;
}

std::string colourcount(int n)
{
    std::string out = "holds " + std::to_string(n) + " colours, not 256";
    // 255 is apart because one added colour needs no range; 16 gives "values 16 to 255".
    if (n == 255)
        out += ": add colours up to 256 in a paint program (value 255 of a bitmap shows the colour added)";
    else if (n > 0 && n < 255)
        out += ": add colours up to 256 in a paint program (values " + std::to_string(n) +
               " to 255 of a bitmap show the colours added)";
    return out;
}

}  // namespace palfile::text
