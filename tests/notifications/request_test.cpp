// The notification request: the document shown, the order of its steps, the history, packaged
// processes and failures.
#include <new>
#include <type_traits>

#include "Fixture.h"
#include "Text.h"
#include "Toast.h"

namespace vexal::testing {
namespace {

// The title argument does not show up in the text elements: a request with no lines yields four
// empty texts below.
void Request(const QStringList& lines, DesktopNotificationHandler handler = {}) {
    ProcessDesktopNotification(QStringLiteral("Vexal"), lines, std::move(handler));
}

// Exactly one notification may have been shown since the last reset, so a test that calls this
// more than once has to reset in between. When none was shown, an empty document comes back and
// the caller's comparisons fail instead of an index running past the end.
ShownDocument ShowOnly(const QStringList& lines) {
    Request(lines);
    const std::vector<standin::Notification> shown = standin::ShownNotifications();
    EXPECT_EQ(shown.size(), 1u);
    return shown.empty() ? ShownDocument() : Parse(shown[0]);
}

// fromUtf8 without a length stops at the first NUL, so rows that need a NUL inside a line build
// their QString with an explicit length instead.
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
    EXPECT_NE(shown.Xml.find(L"launch=\"action=viewConversation&amp;conversationId=9813\""), std::wstring::npos);
    EXPECT_NE(shown.Xml.find(L"<actions/>"), std::wstring::npos) << pugi::as_utf8(shown.Xml);
}

// The two counts catch an edit that touches only white space, such as tabs turned into spaces,
// which checks on the parsed texts could miss.
TEST_F(Document, TemplateIsTheFixedTextWithItsNineteenTabs) {
    const std::wstring text = windows::kNotificationTemplate;
    EXPECT_EQ(text.size(), 156u);
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\t'), 19);
}

TEST_F(Document, LinesFillTheTextElementsInOrder) {
    struct Row {
        const char* Case;
        QStringList Lines;
        std::vector<std::wstring> Texts;
    };
    // The expected texts are what a reader gets back after parsing, so "&amp;" must return as
    // those five characters and not as "&". The length 11 counts "seen", the NUL and "unseen", 4 +
    // 1 + 6. Literals are split after an escape such as \x1F because a hexadecimal escape runs on
    // over any hex digit, and the "b" that follows would be swallowed.
    const Row rows[] = {
        {"no lines", {}, {L"", L"", L"", L""}},
        {"one line", Lines({"Ready"}), {L"Ready", L"", L"", L""}},
        {"an empty middle line", Lines({"a", "", "c"}), {L"a", L"", L"c", L""}},
        {"four lines", Lines({"1", "2", "3", "4"}), {L"1", L"2", L"3", L"4"}},
        {"a fifth line is not shown", Lines({"1", "2", "3", "4", "5"}), {L"1", L"2", L"3", L"4"}},
        {"markup stays text",
         Lines({"<b>bold</b> & \"more\"", "&amp;"}),
         {L"<b>bold</b> & \"more\"", L"&amp;", L"", L""}},
        {"non-ASCII text",
         Lines({"V\u00E9xal \u65E5\u672C \U0001F3AE"}),
         {L"V\u00E9xal \u65E5\u672C \U0001F3AE", L"", L"", L""}},
        {"a NUL ends the line",
         {QString::fromUtf8("seen\0unseen", 11), QStringLiteral("next")},
         {L"seen", L"next", L"", L""}},
        // A reader must get these back exactly: a raw CR would come back as LF.
        {"TAB, LF and CR stay", Lines({"a\tb\nc\rd\r\ne", "\r", "\t \n"}), {L"a\tb\nc\rd\r\ne", L"\r", L"\t \n", L""}},
        {"controls that XML cannot hold become U+FFFD",
         Lines({"\x01"
                "a\x08\x0B\x0C\x0E\x1F"
                "b\x7F"}),
         {L"\uFFFD"
          "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"
          "b\x7F",
          L"", L"", L""}},
        {"U+FFFE, U+FFFF and unpaired surrogates become U+FFFD",
         {QString(QChar(0xFFFE)) + QChar(0xFFFF), QString(QChar(0xD800)) + "x" + QChar(0xDC00)},
         {L"\uFFFD\uFFFD", L"\uFFFDx\uFFFD", L"", L""}},
        {"a NUL still ends a line after a replaced character",
         {QString::fromUtf8("\x01"
                            "a\0b",
                            4)},
         {L"\uFFFD"
          "a",
          L"", L"", L""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        standin::Reset();
        ResetLibrary();
        EXPECT_EQ(ShowOnly(row.Lines).Texts, row.Texts);
    }
}

TEST(ReplaceNonXmlCharacters, KeepsExactlyTheCharactersOfXml10) {
    // These include the edges of the permitted ranges: 0xD7FF and 0xE000 lie on either side of the
    // surrogates, and 0xFFFD is the last value before the two that are refused.
    std::wstring kept = L"\t\n\r \x7F\x9F\xD7FF\xE000\xFFFD";
    std::wstring replaced;
    // The loop starts at 1 because NUL ends a line instead of being replaced; it collects 31 - 3 =
    // 28 controls.
    for (wchar_t c = 1; c < 0x20; ++c)
        if (c != L'\t' && c != L'\n' && c != L'\r') replaced.push_back(c);
    replaced += L"\xFFFE\xFFFF";
    // wchar_t is 32 bits wide on some platforms and 16 on others, and surrogates mean something
    // different in each. This is no template, so the branch not taken must still compile.
    if constexpr (sizeof(wchar_t) == 4) {
        kept += L"\U00010000\U0010FFFF";
        // In 32-bit text a surrogate is never part of a pair, and nothing lies beyond U+10FFFF.
        replaced.push_back(static_cast<wchar_t>(0xD800));
        replaced.push_back(static_cast<wchar_t>(0xDFFF));
        replaced.push_back(static_cast<wchar_t>(0x110000));
        // Where wchar_t is signed, this value is negative, so a check against the upper limit
        // alone would let it through.
        replaced.push_back(static_cast<wchar_t>(-1));
    } else {
        // Together these two units are U+1F3AE: 0x3C * 0x400 + 0x3AE + 0x10000.
        kept.push_back(static_cast<wchar_t>(0xD83C));  // a pair stays
        kept.push_back(static_cast<wchar_t>(0xDFAE));
        replaced.push_back(static_cast<wchar_t>(0xDFAE));  // low before high: two lone halves
        replaced.push_back(static_cast<wchar_t>(0xD83C));
    }
    EXPECT_EQ(notifications::ReplaceNonXmlCharacters(kept), kept);
    EXPECT_EQ(notifications::ReplaceNonXmlCharacters(replaced), std::wstring(replaced.size(), L'\xFFFD'));
    EXPECT_EQ(notifications::ReplaceNonXmlCharacters(L"a" + replaced.substr(0, 1) + L"b"),
              L"a\xFFFD"
              L"b");
}

TEST_F(Document, ManyLinesStopAtTheFirstLineWithoutAnElement) {
    QStringList lines;
    for (int i = 0; i < 1000; ++i) lines << QString::number(i);
    EXPECT_EQ(ShowOnly(lines).Texts, (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
    // Four selections find an element and the fifth finds none, which ends the loop; the other 995
    // lines cost no selection.
    EXPECT_EQ(standin::CallCount(Call::SelectSingleNode), 5);
}

// --- The order of the steps ----------------------------------------------------------------------

using Steps = Notifications;

TEST_F(Steps, PlatformCallsOfARequestComeInTheirOrder) {
    // Two lines give two pairs of SelectSingleNode and put_InnerText, and no third selection,
    // because the lines run out before the elements do.
    Request(Lines({"one", "two"}));
    const std::vector<Call> expected = {
        Call::GetPackageFamilyName,
        // Registration: the class object, the pin it calls for, then the registry values.
        Call::CLSIDFromString,
        Call::CoCreateFreeThreadedMarshaler,
        Call::CoRegisterClassObject,
        Call::GetModuleHandleExW,
        Call::GetModuleFileNameW,
        Call::RegSetKeyValueW,
        Call::RegSetKeyValueW,
        Call::RegDeleteKeyValueW,
        Call::RegSetKeyValueW,
        Call::RegSetKeyValueW,
        Call::get_History,
        Call::ClearWithId,
        Call::XmlDocument,
        Call::LoadXml,
        Call::get_DocumentElement,
        Call::SetAttribute,
        Call::SelectSingleNode,
        Call::put_InnerText,
        Call::SelectSingleNode,
        Call::put_InnerText,
        // The notifier comes before the notification.
        Call::CreateToastNotifierWithId,
        Call::CreateToastNotification,
        Call::Show,
    };
    // Comparing the whole log makes a missing, extra, repeated or swapped call fail, so a new
    // platform call on this path has to be added to the list above.
    EXPECT_EQ(standin::CallLog(), expected);
}

TEST_F(Steps, TheHandlerIsReplacedBeforeTheRegistrationThatFails) {
    int first = 0;
    int second = 0;
    Request({}, [&](DesktopNotificationActivatedEventArgsCompat) { ++first; });
    // The failure strikes in the registration of the second request, yet its handler is the one
    // the click reaches. A handler stored only after a successful registration would leave first
    // at 1 and second at 0.
    standin::InjectFailure(Call::CLSIDFromString, static_cast<std::int32_t>(0x800401F3u), 0, 1);
    EXPECT_THROW(Request({}, [&](DesktopNotificationActivatedEventArgsCompat) { ++second; }), HresultError);
    // The first request's class object and forwarder are still in place.
    EXPECT_EQ(standin::Click(kAppId, kLaunch), S_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

using History = Notifications;

// The old notification leaves the history before the new one is shown. Both were shown, so that
// count is 2, while the history lists 1. The clearing call runs in each request, even the first,
// when there is nothing to remove.
TEST_F(History, EachRequestLeavesOnlyItsOwnNotification) {
    Request(Lines({"first"}));
    Request(Lines({"second"}));
    const std::vector<standin::Notification> listed = standin::NotificationHistory(kAppId);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Parse(listed[0]).Texts[0], L"second");
    EXPECT_EQ(standin::ShownNotifications().size(), 2u);
    EXPECT_EQ(standin::CallCount(Call::ClearWithId), 2);
    EXPECT_EQ(standin::CallCount(Call::Clear), 0);
    EXPECT_EQ(standin::CallCount(Call::CreateToastNotifier), 0);
}

TEST_F(History, PackagedProcessClearsItsOwnAndShowsWithoutAnId) {
    // The identity has to be set before the first request, as it decides which calls are used: the
    // forms without an id, and no registration at all, hence the empty registry and class object
    // list.
    standin::SetPackageIdentity(true);
    Request(Lines({"first"}));
    Request(Lines({"second"}));
    const std::vector<standin::Notification> listed = standin::NotificationHistory(standin::kPackagedApplicationId);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Parse(listed[0]).Texts[0], L"second");
    EXPECT_EQ(standin::CallCount(Call::Clear), 2);
    EXPECT_EQ(standin::CallCount(Call::ClearWithId), 0);
    EXPECT_EQ(standin::CallCount(Call::CreateToastNotifier), 2);
    EXPECT_EQ(standin::CallCount(Call::CreateToastNotifierWithId), 0);
    EXPECT_TRUE(standin::Registry().empty());
    EXPECT_TRUE(standin::ClassObjects().empty());
}

// --- Failures ----------------------------------------------------------------------------------

using RequestFailure = Notifications;

TEST_F(RequestFailure, EachFailedPlatformCallRaisesItsHresultAndShowsNothing) {
    struct Row {
        standin::Call Call;
        bool Forwarding;  // whether the forwarder was installed before the failure
    };
    // The flag turns from false to true between ClearWithId and XmlDocument, because the forwarder
    // is installed after the history is cleared and before the document is built.
    const Row rows[] = {
        {Call::get_History, false},
        {Call::ClearWithId, false},
        {Call::XmlDocument, true},
        {Call::LoadXml, true},
        {Call::get_DocumentElement, true},
        {Call::SetAttribute, true},
        {Call::SelectSingleNode, true},
        {Call::put_InnerText, true},
        {Call::CreateToastNotifierWithId, true},
        {Call::CreateToastNotification, true},
        {Call::Show, true},
    };
    const std::int32_t code = static_cast<std::int32_t>(0x80070005u);  // access denied
    for (const Row& row : rows) {
        SCOPED_TRACE(standin::Name(row.Call));
        standin::Reset();
        ResetLibrary();
        int handled = 0;
        standin::InjectFailure(row.Call, code);
        try {
            // One line is needed, as a request without lines would have no text to set and the
            // put_InnerText failure would never fire.
            Request(Lines({"line"}), [&](DesktopNotificationActivatedEventArgsCompat) { ++handled; });
            ADD_FAILURE() << "no exception";
        } catch (const HresultError& error) {
            EXPECT_EQ(Hex(error.code()), Hex(code));
        }
        EXPECT_TRUE(standin::ShownNotifications().empty());
        // What came before the failure stays done: the registration, and the new host handler,
        // reached once the forwarder is in place.
        EXPECT_EQ(standin::Registry().size(), 2u);
        // The click itself succeeds in each row, since the class object is registered before the
        // first of these calls; only the count tells whether it reached the host handler.
        EXPECT_EQ(standin::ClickBody({kAppId, L"<toast launch=\"x\"/>"}), S_OK);
        EXPECT_EQ(handled, row.Forwarding ? 1 : 0);
    }
}

TEST_F(RequestFailure, OutOfMemoryIsTheStandardAllocationFailure) {
    standin::InjectFailure(Call::XmlDocument, static_cast<std::int32_t>(0x8007000Eu));
    EXPECT_THROW(Request({}), std::bad_alloc);
}

TEST_F(RequestFailure, PackagedCallsFailTheSameWay) {
    standin::SetPackageIdentity(true);
    for (Call call : {Call::Clear, Call::CreateToastNotifier}) {
        SCOPED_TRACE(standin::Name(call));
        standin::InjectFailure(call, E_FAIL, 0, 1);
        EXPECT_THROW(Request({}), HresultError);
    }
    EXPECT_TRUE(standin::ShownNotifications().empty());
}

// The host's recipe, on every platform: HresultError first, since like the projection's
// hresult_error it is no std::exception; then std::exception; then anything.
static_assert(!std::is_base_of_v<std::exception, HresultError>,
              "a host's catch of std::exception must not take HresultError on one platform only");

template <class Action>
std::string CaughtBy(Action&& action) {
    try {
        action();
        return "returned";
    } catch (const std::exception&) {
        return "std::exception";
    } catch (const HresultError& error) {
        return "HresultError " + Hex(error.code());
    } catch (const char* text) {
        return text;
    } catch (...) {
        return "...";
    }
}

TEST_F(RequestFailure, EachErrorReachesItsOwnClauseOfTheHostsRecipe) {
    // The clause for std::exception comes first here, so that it would take HresultError if it could.
    EXPECT_EQ(CaughtBy([] { throw HresultError(E_FAIL); }), "HresultError 0x80004005");
    EXPECT_EQ(HresultError(E_FAIL).message(), L"platform call failed: HRESULT 0x80004005");

    standin::InjectFailure(Call::Show, E_FAIL, 0, 1);
    EXPECT_EQ(CaughtBy([] { Request({}); }), "HresultError 0x80004005");
    standin::InjectFailure(Call::XmlDocument, E_OUTOFMEMORY, 0, 1);
    // Out of memory surfaces as std::bad_alloc and an empty provider as std::bad_function_call,
    // both of which derive from std::exception. The int thrown by the last provider passes through
    // SetupJumpList unchanged and is left to the final clause.
    EXPECT_EQ(CaughtBy([] { Request({}); }), "std::exception");
    EXPECT_EQ(CaughtBy([] { SetupJumpList(QStringLiteral("C:/vexal.exe"), WindowListProvider()); }), "std::exception");
    EXPECT_EQ(
        CaughtBy([] { SetupJumpList(QStringLiteral("C:/vexal.exe"), []() -> QVector<QJsonObject>& { throw 7; }); }),
        "...");
}

TEST_F(RequestFailure, TheNextRequestWorksAgain) {
    // Only the first request fails. The second must succeed without any reset, and a history of
    // one entry shows that "lost" left nothing behind.
    standin::InjectFailure(Call::Show, E_FAIL, 0, 1);
    EXPECT_THROW(Request(Lines({"lost"})), HresultError);
    Request(Lines({"shown"}));
    ASSERT_EQ(standin::NotificationHistory(kAppId).size(), 1u);
    EXPECT_EQ(Parse(standin::NotificationHistory(kAppId)[0]).Texts[0], L"shown");
}

}  // namespace
}  // namespace vexal::testing
