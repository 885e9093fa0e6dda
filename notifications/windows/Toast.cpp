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
const wchar_t kNotificationTemplate[] =
    L"<toast>\t<visual>\t\t<binding template=\"ToastGeneric\">"
    L"\t\t\t<text></text>\t\t\t<text></text>\t\t\t<text></text>\t\t\t<text></text>"
    L"\t\t</binding>\t</visual>\t<actions/></toast>";

namespace {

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

// The notifier is the one of the id Register stored (in a request the toast's AppId); a
// packaged process stores none and takes its package's.
void ShowNotificationDocument(const desktop::Toast& toast) {
    Ref<platform::XmlDocument> document;
    Check(platform::CreateXmlDocument(document.Put()));
    Check(platform::LoadXml(document.Get(), kNotificationTemplate));
    {
        Ref<platform::XmlElement> root;
        Check(platform::GetDocumentElement(document.Get(), root.Put()));
        Check(platform::SetAttribute(root.Get(), L"launch", toast.Launch));
    }
    for (std::size_t i = 0; i < toast.Lines.size(); ++i) {
        const std::wstring selector = ToText(QString::fromLatin1(kTextSelector).arg(static_cast<qulonglong>(i + 1)));
        Ref<platform::XmlNode> node;
        Check(platform::SelectSingleNode(document.Get(), selector, node.Put()));
        // The template has four text elements: a line without one is not shown, nor any after it.
        if (!node) break;
        Check(platform::SetInnerText(node.Get(), ReplaceNonXmlCharacters(toast.Lines[i])));
    }

    const Ref<platform::ToastNotifier> notifier = CreateNotifier();
    Ref<platform::ToastNotification> notification;
    Check(platform::CreateToastNotification(document.Get(), notification.Put()));
    Check(platform::Show(notifier.Get(), notification.Get()));
}

}  // namespace vexal::windows
