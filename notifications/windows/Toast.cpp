// The notification history, the notification document built from the template, and the notifier.
#include "Toast.h"

#include <QString>

#include "Identity.h"
#include "Text.h"
#include "WindowsState.h"
#include "platform/Platform.h"

namespace vexal::windows {

using notifications::ReplaceNonXmlCharacters;
using notifications::ToText;
using platform::Check;
using platform::Ref;

// Loaded as written, tabs and all. The platform shows only a "toast" root whose binding uses
// the "ToastGeneric" template and refuses anything else.
constexpr wchar_t kNotificationTemplate[] =
    L"<toast>\t<visual>\t\t<binding template=\"ToastGeneric\">"
    L"\t\t\t<text></text>\t\t\t<text></text>\t\t\t<text></text>\t\t\t<text></text>"
    L"\t\t</binding>\t</visual>\t<actions/></toast>";

namespace {

constexpr std::size_t TextElements(const wchar_t* xml) {
    std::size_t count = 0;
    for (const wchar_t* at = xml; *at; ++at) {
        const wchar_t tag[] = L"<text>";
        std::size_t i = 0;
        while (tag[i] && at[i] == tag[i]) ++i;
        count += tag[i] == 0;
    }
    return count;
}
static_assert(TextElements(kNotificationTemplate) == desktop::kShownLines, "one text element per shown line");

const char kTextSelector[] = "//text[%1]";

Ref<platform::ToastNotifier> CreateNotifier() {
    Ref<platform::ToastNotifier> notifier;
    if (HasPackageIdentity())
        Check(platform::CreateToastNotifier(notifier.Put()));
    else
        Check(platform::CreateToastNotifierWithId(State().ApplicationId, notifier.Put()));
    return notifier;
}

}  // namespace

void ClearNotificationHistory() {
    RequireRegistration();
    const std::wstring applicationId = State().ApplicationId;
    Ref<platform::ToastHistory> history;
    Check(platform::GetToastHistory(history.Put()));
    if (applicationId.empty())
        Check(platform::ClearHistory(history.Get()));
    else
        Check(platform::ClearHistoryWithId(history.Get(), applicationId));
}

// The notifier is the one of the id Register stored (in a request the notification's AppId);
// a packaged process stores none and takes its package's.
void ShowNotificationDocument(const desktop::Notification& notification) {
    Ref<platform::XmlDocument> document;
    Check(platform::CreateXmlDocument(document.Put()));
    Check(platform::LoadXml(document.Get(), kNotificationTemplate));
    {
        Ref<platform::XmlElement> root;
        Check(platform::GetDocumentElement(document.Get(), root.Put()));
        Check(platform::SetAttribute(root.Get(), L"launch", notification.Launch));
    }
    for (std::size_t i = 0; i < notification.Lines.size(); ++i) {
        const std::wstring selector = ToText(QString::fromLatin1(kTextSelector).arg(static_cast<qulonglong>(i + 1)));
        Ref<platform::XmlNode> node;
        Check(platform::SelectSingleNode(document.Get(), selector, node.Put()));
        // A line without a text element is not shown, nor any after it.
        if (!node) break;
        Check(platform::SetInnerText(node.Get(), ReplaceNonXmlCharacters(notification.Lines[i])));
    }

    const Ref<platform::ToastNotifier> notifier = CreateNotifier();
    Ref<platform::ToastNotification> toast;
    Check(platform::CreateToastNotification(document.Get(), toast.Put()));
    Check(platform::Show(notifier.Get(), toast.Get()));
}

}  // namespace vexal::windows
