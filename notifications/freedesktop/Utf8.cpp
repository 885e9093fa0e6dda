/*
 * Converts wide text to UTF-8 and checks bytes that claim to be UTF-8. Both converters run the
 * same walker, which hands code points one by one to a visitor, and the same encoder; they differ
 * in that ToUtf8 substitutes a character it cannot pass on, while ToUtf8Path gives up the whole
 * result. IsUtf8 shares nothing with them and decodes the bytes itself.
 */
#include "Utf8.h"

#include <cstdint>

#include "Text.h"

namespace vexal::desktop::freedesktop {
namespace {

// Does no range check, so callers must keep surrogates and values above 0x10FFFF out. For example
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void Append(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Walks wide text as code points; 16-bit wide text pairs its surrogates, a lone one gives
// U+FFFD. The visitor answers false to stop.
template <class Visit>
bool ForEachCode(const std::wstring& text, Visit visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = static_cast<std::uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
            code &= 0xFFFF;
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
                const std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // An unpaired surrogate arrives here unchanged; the visitor decides whether to replace it
        // or stop.
        if (!visit(code)) return false;
    }
    return true;
}

bool IsPathCharacter(std::uint32_t code) {
    return code >= 0x20 && code != 0x7F && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF &&
           code <= 0x10FFFF;
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    ForEachCode(notifications::ReplaceNonXmlCharacters(text), [&](std::uint32_t code) {
        // ReplaceNonXmlCharacters has replaced these already; kept so that no value that is not a
        // character can reach the encoder, whatever that function becomes.
        Append(out, (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ? 0xFFFD : code);
        return true;
    });
    return out;
}

// Empty text gives an empty string, not nullopt.
std::optional<std::string> ToUtf8Path(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    const bool whole = ForEachCode(text, [&](std::uint32_t code) {
        if (!IsPathCharacter(code)) return false;
        Append(out, code);
        return true;
    });
    // `out` may hold the characters before the rejected one; that partial path is dropped.
    if (!whole) return std::nullopt;
    return out;
}

bool IsUtf8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
            return false;
        }
        // Must come before the loop, which reads up to `length` bytes without checking the end.
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, the least code that needs that many bytes. C0 80 decodes to
        // 0, below 0x80, so it is refused as overlong.
        static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace vexal::desktop::freedesktop
