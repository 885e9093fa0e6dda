// The notification request: the document shown, the order of its steps, the history, packaged
// processes and failures.
#include <new>

#include "Fixture.h"
#include "NotificationRequest.h"
#include "Text.h"

namespace vexal::testing {
namespace {

void Request(const QStringList& lines, DesktopNotificationHandler handler = {}) {
  ProcessDesktopNotification(QStringLiteral("Vexal"), lines, std::move(handler));
}

ShownDocument ShowOnly(const QStringList& lines) {
  Request(lines);
  const std::vector<standin::Notification> shown = standin::ShownNotifications();
  EXPECT_EQ(shown.size(), 1u);
  return shown.empty() ? ShownDocument() : Parse(shown[0]);
}

QStringList Lines(std::initializer_list<const char*> texts) {
  QStringList lines;
  for (const char* text : texts) lines << QString::fromUtf8(text);
  return lines;
}

using Document = Notifications;

TEST_F(Document, KeepsTheTemplateAndSetsTheLaunchValue) {
  const ShownDocument shown = ShowOnly({});
  EXPECT_EQ(shown.Root, "toast");
  EXPECT_EQ(shown.BindingTemplate, "ToastGeneric");
  EXPECT_EQ(shown.Launch, kLaunch);
  EXPECT_EQ(shown.Texts, std::vector<std::wstring>(4));
  // The serialised form escapes the launch value's ampersand and keeps the empty actions element.
  EXPECT_NE(shown.Xml.find(L"launch=\"action=viewConversation&amp;conversationId=9813\""),
            std::wstring::npos);
  EXPECT_NE(shown.Xml.find(L"<actions/>"), std::wstring::npos) << pugi::as_utf8(shown.Xml);
}

TEST_F(Document, TemplateIsTheFixedTextWithItsNineteenTabs) {
  const std::wstring text = notifications::kNotificationTemplate;
  EXPECT_EQ(text.size(), 156u);
  EXPECT_EQ(std::count(text.begin(), text.end(), L'\t'), 19);
}

TEST_F(Document, LinesFillTheTextElementsInOrder) {
  struct Row {
    const char* Case;
    QStringList Lines;
    std::vector<std::wstring> Texts;
  };
  const Row rows[] = {
      {"no lines", {}, {L"", L"", L"", L""}},
      {"one line", Lines({"Ready"}), {L"Ready", L"", L"", L""}},
      {"an empty middle line", Lines({"a", "", "c"}), {L"a", L"", L"c", L""}},
      {"four lines", Lines({"1", "2", "3", "4"}), {L"1", L"2", L"3", L"4"}},
      {"a fifth line is not shown", Lines({"1", "2", "3", "4", "5"}), {L"1", L"2", L"3", L"4"}},
      {"markup stays text", Lines({"<b>bold</b> & \"more\"", "&amp;"}),
       {L"<b>bold</b> & \"more\"", L"&amp;", L"", L""}},
      {"non-ASCII text", Lines({"V\u00E9xal \u65E5\u672C \U0001F3AE"}),
       {L"V\u00E9xal \u65E5\u672C \U0001F3AE", L"", L"", L""}},
      {"a NUL ends the line", {QString::fromUtf8("seen\0unseen", 11), QStringLiteral("next")},
       {L"seen", L"next", L"", L""}},
      // A reader must get these back exactly: a raw CR would come back as LF.
      {"TAB, LF and CR stay", Lines({"a\tb\nc\rd\r\ne", "\r", "\t \n"}),
       {L"a\tb\nc\rd\r\ne", L"\r", L"\t \n", L""}},
      {"controls that XML cannot hold become U+FFFD",
       Lines({"\x01" "a\x08\x0B\x0C\x0E\x1F" "b\x7F"}),
       {L"\uFFFD" "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" "b\x7F", L"", L"", L""}},
      {"U+FFFE, U+FFFF and unpaired surrogates become U+FFFD",
       {QString(QChar(0xFFFE)) + QChar(0xFFFF), QString(QChar(0xD800)) + "x" + QChar(0xDC00)},
       {L"\uFFFD\uFFFD", L"\uFFFDx\uFFFD", L"", L""}},
      {"a NUL still ends a line after a replaced character", {QString::fromUtf8("\x01" "a\0b", 4)},
       {L"\uFFFD" "a", L"", L"", L""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Case);
    standin::Reset();
    notifications::ResetLibraryState();
    EXPECT_EQ(ShowOnly(row.Lines).Texts, row.Texts);
  }
}

TEST(ReplaceNonXmlCharacters, KeepsExactlyTheCharactersOfXml10) {
  std::wstring kept = L"\t\n\r \x7F\x9F\xD7FF\xE000\xFFFD";
  std::wstring replaced;
  for (wchar_t c = 1; c < 0x20; ++c)
    if (c != L'\t' && c != L'\n' && c != L'\r') replaced.push_back(c);
  replaced += L"\xFFFE\xFFFF";
  if constexpr (sizeof(wchar_t) == 4) {
    kept += L"\U00010000\U0010FFFF";
    // In 32-bit text a surrogate is never part of a pair, and nothing lies beyond U+10FFFF.
    replaced.push_back(static_cast<wchar_t>(0xD800));
    replaced.push_back(static_cast<wchar_t>(0xDFFF));
    replaced.push_back(static_cast<wchar_t>(0x110000));
    replaced.push_back(static_cast<wchar_t>(-1));
  } else {
    kept.push_back(static_cast<wchar_t>(0xD83C));  // a pair stays
    kept.push_back(static_cast<wchar_t>(0xDFAE));
    replaced.push_back(static_cast<wchar_t>(0xDFAE));  // low before high: two lone halves
    replaced.push_back(static_cast<wchar_t>(0xD83C));
  }
  EXPECT_EQ(notifications::ReplaceNonXmlCharacters(kept), kept);
  EXPECT_EQ(notifications::ReplaceNonXmlCharacters(replaced),
            std::wstring(replaced.size(), L'\xFFFD'));
  EXPECT_EQ(notifications::ReplaceNonXmlCharacters(L"a" + replaced.substr(0, 1) + L"b"),
            L"a\xFFFD" L"b");
}

TEST_F(Document, ManyLinesStopAtTheFirstLineWithoutAnElement) {
  QStringList lines;
  for (int i = 0; i < 1000; ++i) lines << QString::number(i);
  EXPECT_EQ(ShowOnly(lines).Texts, (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
  EXPECT_EQ(standin::CallCount("SelectSingleNode"), 5);
}

// --- The order of the steps ----------------------------------------------------------------------

using Steps = Notifications;

TEST_F(Steps, PlatformCallsOfARequestComeInTheirOrder) {
  Request(Lines({"one", "two"}));
  const std::vector<std::string> expected = {
      "GetPackageFamilyName",
      // Registration: the class object, the pin it calls for, then the registry values.
      "CLSIDFromString", "CoCreateFreeThreadedMarshaler", "CoRegisterClassObject",
      "GetModuleHandleExW", "GetModuleFileNameW", "RegSetKeyValueW", "RegSetKeyValueW",
      "RegDeleteKeyValueW", "RegSetKeyValueW", "RegSetKeyValueW",
      "get_History", "ClearWithId",
      "XmlDocument", "LoadXml", "get_DocumentElement", "SetAttribute",
      "SelectSingleNode", "put_InnerText", "SelectSingleNode", "put_InnerText",
      // The notifier comes before the notification.
      "CreateToastNotifierWithId", "CreateToastNotification", "Show",
  };
  EXPECT_EQ(standin::CallLog(), expected);
}

TEST_F(Steps, TheHandlerIsReplacedBeforeTheRegistrationThatFails) {
  int first = 0;
  int second = 0;
  Request({}, [&](DesktopNotificationActivatedEventArgsCompat) { ++first; });
  standin::InjectFailure("CLSIDFromString", static_cast<std::int32_t>(0x800401F3u), 0, 1);
  EXPECT_THROW(Request({}, [&](DesktopNotificationActivatedEventArgsCompat) { ++second; }),
               HresultError);
  // The first request's class object and forwarder are still in place.
  EXPECT_EQ(standin::Click(kAppId, kLaunch), S_OK);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

using History = Notifications;

TEST_F(History, EachRequestLeavesOnlyItsOwnNotification) {
  Request(Lines({"first"}));
  Request(Lines({"second"}));
  const std::vector<standin::Notification> listed = standin::NotificationHistory(kAppId);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(Parse(listed[0]).Texts[0], L"second");
  EXPECT_EQ(standin::ShownNotifications().size(), 2u);
  EXPECT_EQ(standin::CallCount("ClearWithId"), 2);
  EXPECT_EQ(standin::CallCount("Clear"), 0);
  EXPECT_EQ(standin::CallCount("CreateToastNotifier"), 0);
}

TEST_F(History, PackagedProcessClearsItsOwnAndShowsWithoutAnId) {
  standin::SetPackageIdentity(true);
  Request(Lines({"first"}));
  Request(Lines({"second"}));
  const std::vector<standin::Notification> listed = standin::NotificationHistory(standin::kPackagedApplicationId);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(Parse(listed[0]).Texts[0], L"second");
  EXPECT_EQ(standin::CallCount("Clear"), 2);
  EXPECT_EQ(standin::CallCount("ClearWithId"), 0);
  EXPECT_EQ(standin::CallCount("CreateToastNotifier"), 2);
  EXPECT_EQ(standin::CallCount("CreateToastNotifierWithId"), 0);
  EXPECT_TRUE(standin::Registry().empty());
  EXPECT_TRUE(standin::ClassObjects().empty());
}

// --- Failures ----------------------------------------------------------------------------------

using RequestFailure = Notifications;

TEST_F(RequestFailure, EachFailedPlatformCallRaisesItsHresultAndShowsNothing) {
  struct Row {
    const char* Call;
    bool Forwarding;  // whether the forwarder was installed before the failure
  };
  const Row rows[] = {
      {"get_History", false},
      {"ClearWithId", false},
      {"XmlDocument", true},
      {"LoadXml", true},
      {"get_DocumentElement", true},
      {"SetAttribute", true},
      {"SelectSingleNode", true},
      {"put_InnerText", true},
      {"CreateToastNotifierWithId", true},
      {"CreateToastNotification", true},
      {"Show", true},
  };
  const std::int32_t code = static_cast<std::int32_t>(0x80070005u);  // access denied
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Call);
    standin::Reset();
    notifications::ResetLibraryState();
    int handled = 0;
    standin::InjectFailure(row.Call, code);
    try {
      Request(Lines({"line"}), [&](DesktopNotificationActivatedEventArgsCompat) { ++handled; });
      ADD_FAILURE() << "no exception";
    } catch (const HresultError& error) {
      EXPECT_EQ(Hex(error.code()), Hex(code));
    }
    EXPECT_TRUE(standin::ShownNotifications().empty());
    // What came before the failure stays done: the registration, and the new host handler,
    // reached once the forwarder is in place.
    EXPECT_EQ(standin::Registry().size(), 2u);
    EXPECT_EQ(standin::ClickBody({kAppId, L"<toast launch=\"x\"/>"}), S_OK);
    EXPECT_EQ(handled, row.Forwarding ? 1 : 0);
  }
}

TEST_F(RequestFailure, OutOfMemoryIsTheStandardAllocationFailure) {
  standin::InjectFailure("XmlDocument", static_cast<std::int32_t>(0x8007000Eu));
  EXPECT_THROW(Request({}), std::bad_alloc);
}

TEST_F(RequestFailure, PackagedCallsFailTheSameWay) {
  standin::SetPackageIdentity(true);
  for (const char* call : {"Clear", "CreateToastNotifier"}) {
    SCOPED_TRACE(call);
    standin::InjectFailure(call, E_FAIL, 0, 1);
    EXPECT_THROW(Request({}), HresultError);
  }
  EXPECT_TRUE(standin::ShownNotifications().empty());
}

TEST_F(RequestFailure, TheNextRequestWorksAgain) {
  standin::InjectFailure("Show", E_FAIL, 0, 1);
  EXPECT_THROW(Request(Lines({"lost"})), HresultError);
  Request(Lines({"shown"}));
  ASSERT_EQ(standin::NotificationHistory(kAppId).size(), 1u);
  EXPECT_EQ(Parse(standin::NotificationHistory(kAppId)[0]).Texts[0], L"shown");
}

}  // namespace
}  // namespace vexal::testing
