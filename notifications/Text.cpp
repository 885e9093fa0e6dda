// Text conversions between Qt, wide text and UTF-16, and the characters an XML document takes.
#include "Text.h"

#include <cstdint>

namespace vexal::notifications {
namespace {

bool IsXmlCharacter(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool IsHighSurrogate(std::uint32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

// The code unit as a number: wchar_t may be signed.
std::uint32_t Code(wchar_t unit) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t))
        return static_cast<char16_t>(unit);
    else
        return static_cast<std::uint32_t>(unit);
}

}  // namespace

std::wstring ToText(const QString& text) {
    std::wstring wide = text.toStdWString();
    const std::size_t nul = wide.find(L'\0');
    if (nul != std::wstring::npos) wide.resize(nul);
    return wide;
}

std::wstring ReplaceNonXmlCharacters(std::wstring text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t code = Code(text[i]);
        // Only 16-bit text pairs surrogates; in 32-bit text any surrogate stands alone.
        if (sizeof(wchar_t) == sizeof(char16_t) && IsHighSurrogate(code) && i + 1 < text.size() &&
            IsLowSurrogate(Code(text[i + 1]))) {
            ++i;
            continue;
        }
        if (!IsXmlCharacter(code)) text[i] = static_cast<wchar_t>(0xFFFD);
    }
    return text;
}

std::wstring Widen(const char* ascii) {
    std::wstring wide;
    for (; *ascii; ++ascii) wide.push_back(static_cast<wchar_t>(*ascii));
    return wide;
}

std::u16string ToUtf16(const std::wstring& text) {
    std::u16string units;
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        units.assign(text.begin(), text.end());
    } else {
        units.reserve(text.size());
        for (wchar_t c : text) {
            const auto code = static_cast<std::uint32_t>(c);
            if (code < 0x10000) {
                units.push_back(static_cast<char16_t>(code));
            } else if (code <= 0x10FFFF) {
                units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                units.push_back(u'\uFFFD');  // not a character: stands in as the replacement character
            }
        }
    }
    return units;
}

}  // namespace vexal::notifications
