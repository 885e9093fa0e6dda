// Every notifications test starts on a fresh stand-in machine with a freshly loaded library, and
// ends by checking that each platform object the library was handed has been released.
#ifndef VEXAL_TESTS_NOTIFICATIONS_FIXTURE_H
#define VEXAL_TESTS_NOTIFICATIONS_FIXTURE_H

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ComTypes.h"
#include "Desktop.h"
#include "LibraryState.h"
#include "ShownDocument.h"
#include "StandIn.h"
#include "VexalNotifications.h"
#include "WindowsState.h"

namespace vexal::testing {

namespace standin = vexal::standin;
using standin::Call;

// The library as right after it is loaded: the requests' state and the Windows side's.
inline void ResetLibrary() {
    notifications::ResetLibraryState();
    windows::ResetWindowsState();
}

class Notifications : public ::testing::Test {
   protected:
    void SetUp() override {
        standin::Reset();
        ResetLibrary();
    }
    void TearDown() override {
        ResetLibrary();
        standin::Reset();
        EXPECT_EQ(standin::LiveObjects(), 0) << "platform objects left unreleased";
    }
};

inline const std::wstring kAppId = L"Microsoft.SampleCppWinRtApp";
inline const std::wstring kClsid = L"95393387-6626-8136-4610-000000000000";
inline const std::wstring kAppKey = L"SOFTWARE\\Classes\\AppUserModelId\\Microsoft.SampleCppWinRtApp";
inline const std::wstring kServerKey =
    L"SOFTWARE\\Classes\\CLSID\\{95393387-6626-8136-4610-000000000000}\\LocalServer32";
inline const std::wstring kLaunch = L"action=viewConversation&conversationId=9813";

// A shown notification document, taken apart; it must be well-formed.
inline ShownDocument Parse(const standin::Notification& shown) {
    ShownDocument result = ReadShownDocument(shown.Xml);
    EXPECT_EQ(result.Error, "") << pugi::as_utf8(shown.Xml);
    return result;
}

// The text of a REG_SZ value, without its terminator.
inline std::wstring Text(const standin::RegistryValue& value) {
    std::wstring text;
    for (char16_t unit : value.Units()) text.push_back(static_cast<wchar_t>(unit));
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

inline std::u16string Units(const std::wstring& text) {
    std::u16string units;
    for (wchar_t c : text) units.push_back(static_cast<char16_t>(c));
    return units;
}

// A REG_SZ value holding `text` (ASCII or BMP characters).
inline standin::RegistryValue RegSz(const std::wstring& text) {
    return standin::RegistryValue{1, standin::RegSzBytes(Units(text))};
}

inline std::string Hex(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace vexal::testing

// gtest output for registry values and call names.
namespace vexal::standin {
inline void PrintTo(Call call, std::ostream* out) { *out << Name(call); }
inline void PrintTo(const RegistryValue& value, std::ostream* out) {
    *out << "type " << value.Type << ", " << value.Bytes.size()
         << " bytes: " << ::testing::PrintToString(vexal::testing::Text(value));
}
}  // namespace vexal::standin

#endif  // VEXAL_TESTS_NOTIFICATIONS_FIXTURE_H
