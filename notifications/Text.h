// Text conversions: the host's Qt text as the desktop's wide text, and the characters XML takes.
#ifndef VEXAL_NOTIFICATIONS_TEXT_H
#define VEXAL_NOTIFICATIONS_TEXT_H

#include <QString>

#include <string>

namespace vexal::notifications {

// A QString as the platform's wide text, ending at its first NUL character.
std::wstring ToText(const QString& text);
// `text` with each character that an XML 1.0 document cannot hold (controls other than TAB, LF
// and CR, U+FFFE, U+FFFF, unpaired surrogates) replaced by U+FFFD. TAB, LF and CR stay.
std::wstring ReplaceNonXmlCharacters(std::wstring text);
// ASCII widened character by character.
std::wstring Widen(const char* ascii);
// Wide text as UTF-16 code units: unchanged where wchar_t is 16 bits wide, encoded where it is 32.
std::u16string ToUtf16(const std::wstring& text);

}  // namespace vexal::notifications

#endif  // VEXAL_NOTIFICATIONS_TEXT_H
