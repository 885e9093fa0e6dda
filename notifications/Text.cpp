#include "Text.h"

namespace vexal::notifications {

std::wstring ToText(const QString& text) {
  std::wstring wide = text.toStdWString();
  const std::size_t nul = wide.find(L'\0');
  if (nul != std::wstring::npos) wide.resize(nul);
  return wide;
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
