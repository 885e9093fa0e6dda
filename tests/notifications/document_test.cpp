// What the request relies on from the platform's notification document and notifier, shown on
// the stand-in: the payloads it shows, the characters it refuses, and a serialised form that
// gives every text back.
#include "Fixture.h"
#include "Toast.h"

namespace vexal::testing {
namespace {

using platform::HResult;
using platform::Ref;

// Checks the load against the expected code and hands back the document in either case, so callers
// that expect a refusal can ignore the result.
Ref<platform::XmlDocument> Load(const std::wstring& xml, HResult expected = S_OK) {
    Ref<platform::XmlDocument> document;
    EXPECT_EQ(platform::CreateXmlDocument(document.Put()), S_OK);
    EXPECT_EQ(Hex(platform::LoadXml(document.Get(), xml)), Hex(expected));
    return document;
}

// The steps before Show must succeed on their own, so a refusal returned from here can only be
// Show's.
HResult ShowDocument(platform::XmlDocument* document) {
    Ref<platform::ToastNotifier> notifier;
    Ref<platform::ToastNotification> notification;
    EXPECT_EQ(platform::CreateToastNotifierWithId(kAppId, notifier.Put()), S_OK);
    EXPECT_EQ(platform::CreateToastNotification(document, notification.Put()), S_OK);
    return platform::Show(notifier.Get(), notification.Get());
}

// In XPath this path matches the first text child of any parent, and the single selection takes
// the first match in document order. In the template that is the first of the four text elements.
Ref<platform::XmlNode> FirstText(platform::XmlDocument* document) {
    Ref<platform::XmlNode> node;
    EXPECT_EQ(platform::SelectSingleNode(document, L"//text[1]", node.Put()), S_OK);
    EXPECT_TRUE(node);
    return node;
}

using StandInDocument = Notifications;

TEST_F(StandInDocument, ShowTakesOnlyAToastWithGenericBindings) {
    struct Row {
        const char* Case;
        std::wstring Xml;
        HResult Expected;
    };
    // The rows named "another root" and "another template" each change one thing and keep the
    // other right, so each condition is shown to be enough for a refusal by itself.
    const Row rows[] = {
        {"the library's template", windows::kNotificationTemplate, S_OK},
        {"the template with the root and binding first written for it",
         L"<notify>\t<visual>\t\t<binding template=\"Generic\">\t\t\t<text></text>\t\t\t<text></text>"
         L"\t\t\t<text></text>\t\t\t<text></text>\t\t</binding>\t</visual>\t<actions/></notify>",
         E_INVALIDARG},
        {"another root", L"<notify><visual><binding template=\"ToastGeneric\"/></visual></notify>", E_INVALIDARG},
        {"another template", L"<toast><visual><binding template=\"Generic\"/></visual></toast>", E_INVALIDARG},
        {"a second binding of another template",
         L"<toast><visual><binding template=\"ToastGeneric\"/><binding template=\"x\"/></visual>"
         L"</toast>",
         E_INVALIDARG},
        {"no binding", L"<toast><visual/></toast>", E_INVALIDARG},
        {"no visual", L"<toast/>", E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // Clears the notifications shown by earlier rows, so the count below is 1 or 0 for this
        // row alone.
        standin::Reset();
        const Ref<platform::XmlDocument> document = Load(row.Xml);
        EXPECT_EQ(Hex(ShowDocument(document.Get())), Hex(row.Expected));
        EXPECT_EQ(standin::ShownNotifications().size(), row.Expected == S_OK ? 1u : 0u);
    }
}

TEST_F(StandInDocument, RefusesCharactersThatXmlCannotHold) {
    // Below 0x20, XML 1.0 allows only tab, line feed and carriage return. The control characters
    // here lie at the edges of the ranges around those three.
    const std::wstring forbidden[] = {
        L"\x01", L"a\x08",  L"\x0B",   L"\x0C",
        L"\x1F", L"\xFFFE", L"\xFFFF", std::wstring(1, static_cast<wchar_t>(0xD800)),  // a lone surrogate
    };
    for (const std::wstring& text : forbidden) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const Ref<platform::XmlDocument> document = Load(windows::kNotificationTemplate);
        const Ref<platform::XmlNode> node = FirstText(document.Get());
        // Setting a forbidden character is refused at once with E_INVALIDARG, for text here and
        // for an attribute below. Loading it as markup fails with a parse code instead.
        EXPECT_EQ(Hex(platform::SetInnerText(node.Get(), text)), Hex(E_INVALIDARG));
        Ref<platform::XmlElement> root;
        ASSERT_EQ(platform::GetDocumentElement(document.Get(), root.Put()), S_OK);
        EXPECT_EQ(Hex(platform::SetAttribute(root.Get(), L"launch", text)), Hex(E_INVALIDARG));
        // Neither raw nor as a character reference in a loaded document.
        Load(L"<toast>" + text + L"</toast>", static_cast<HResult>(0xC00CE556u));
    }
    Load(L"<toast a=\"&#1;\"/>", static_cast<HResult>(0xC00CE556u));
    Load(L"<toast>&#xFFFE;</toast>", static_cast<HResult>(0xC00CE556u));
    // The three allowed control characters load both raw and as references, so the refusals above
    // are not aimed at control characters as such.
    Load(L"<toast>\t\n\r&#9;&#10;&#13;</toast>");
}

TEST_F(StandInDocument, AReaderGetsEveryTextBackAsItWasSet) {
    // An XML reader turns a raw "\r" or "\r\n" into "\n", and raw tabs and line ends in an
    // attribute into spaces. These texts come back unchanged only if the serialised form writes
    // such characters as references. The last text takes the characters on both sides of the
    // surrogate range and one beyond the BMP.
    const std::wstring texts[] = {
        L"\r",
        L"a\r\nb\rc\nd\te",
        L"\t \n",
        L"<b>&amp;</b> ]]> \"quoted\" 'single'",
        L"\x7F\x85\xA0\xD7FF\xE000\xFFFD \U0001F3AE",
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        // Without this, the first shown notification would still be that of the first text.
        standin::Reset();
        const Ref<platform::XmlDocument> document = Load(windows::kNotificationTemplate);
        ASSERT_EQ(platform::SetInnerText(FirstText(document.Get()).Get(), text), S_OK);
        Ref<platform::XmlElement> root;
        ASSERT_EQ(platform::GetDocumentElement(document.Get(), root.Put()), S_OK);
        // The same text also goes into an attribute, where quotes and white space follow other
        // rules than in character data.
        ASSERT_EQ(platform::SetAttribute(root.Get(), L"launch", text), S_OK);
        ASSERT_EQ(ShowDocument(document.Get()), S_OK);
        const ShownDocument shown = Parse(standin::ShownNotifications().at(0));
        EXPECT_EQ(shown.Launch, text);
        // The three untouched text elements must still be read as empty strings, so the new text
        // landed in the first one and nowhere else.
        EXPECT_EQ(shown.Texts, (std::vector<std::wstring>{text, L"", L"", L""}));
    }
}

}  // namespace
}  // namespace vexal::testing
