// The desktop's text: D-Bus strings and desktop entries are UTF-8 without NUL.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_UTF8_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_UTF8_H

#include <optional>
#include <string>

namespace vexal::desktop::freedesktop {

// `text` as UTF-8, each character the Windows side cannot show (a control other than TAB, LF
// and CR, U+FFFE, U+FFFF, a lone surrogate) given as U+FFFD, as there. The text already ends at
// its first NUL, so no NUL reaches the bus.
std::string ToUtf8(const std::wstring& text);

// `text` as UTF-8 when every character is one a file name can carry and a desktop entry can
// hold (no control character, no surrogate, no U+FFFE/U+FFFF, no NUL); otherwise nothing,
// because a path that is changed no longer names the file.
std::optional<std::string> ToUtf8Path(const std::wstring& text);

// Whether `bytes` is well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF).
bool IsUtf8(const std::string& bytes);

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_UTF8_H
