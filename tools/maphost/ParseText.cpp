// Text helpers shared by the map and scenario parsers: escaping, words, numbers, line reading.
#include "ParseText.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace maphost {

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // As a signed char, a byte such as 0xe9 would be negative and print as ffffffe9, too long
        // for buf.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            out += c;
        } else if (c == '\\') {
            // Doubling the backslash keeps a literal \x41 in the input distinct from an escaped
            // byte.
            out += "\\\\";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        }
    }
    return out;
}

void StripRight(std::string& s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

std::vector<std::string> Words(const std::string& line) {
    // Runs of whitespace count as one separator, so no word is ever empty.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ToLong(const std::string& s, long& value) {
    const char* end = s.data() + s.size();
    // from_chars takes no leading space or plus sign, and the end check refuses "12x". That case
    // still writes 12 to value, so callers must go by the result.
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    return ec == std::errc() && ptr == end && !s.empty();
}

bool LineReader::Next(std::string& line) {
    if (!std::getline(m_In, line)) return false;
    // Blank lines count too, and a failed read does not, so m_Line stays at the last line read.
    ++m_Line;
    StripRight(line);
    return true;
}

void LineReader::Fail(const std::string& message, int line) const {
    throw ParseError(m_Source, line < 0 ? m_Line : line, message);
}

long LineReader::Number(const std::string& word, long lo, long hi, const char* what) const {
    long v = 0;
    if (!ToLong(word, v)) Fail(std::string("expected a number for ") + what + ", got '" + Escape(word) + "'");
    // The word needs no escaping here: having parsed as a number, it holds only digits and perhaps
    // a minus.
    if (v < lo || v > hi)
        Fail(std::string(what) + " " + word + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

}  // namespace maphost
