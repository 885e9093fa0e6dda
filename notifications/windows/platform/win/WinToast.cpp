// Windows side: the Windows Runtime XML document, toast notifications and the user-input map,
// through the platform's standard C++ projection. Every projection error becomes an HRESULT.
#include <unknwn.h>  // before the projection, so it can speak classic COM

#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.UI.Notifications.h>

#include <new>
#include <utility>

#include "Platform.h"
#include "PlatformMap.h"

namespace dom = winrt::Windows::Data::Xml::Dom;
namespace toast = winrt::Windows::UI::Notifications;

namespace vexal::platform {

// The handles start out null on purpose: default-constructing a projected class such as
// dom::XmlDocument activates a new runtime object, which HandOut would throw away at once. Each
// handle owns one reference through Value, and the matching Release gives it up.
struct XmlDocument {
    dom::XmlDocument Value{nullptr};
};
struct XmlElement {
    dom::XmlElement Value{nullptr};
};
struct XmlNode {
    dom::IXmlNode Value{nullptr};
};
struct ToastHistory {
    toast::ToastNotificationHistory Value{nullptr};
};
struct ToastNotifier {
    toast::ToastNotifier Value{nullptr};
};
struct ToastNotification {
    toast::ToastNotification Value{nullptr};
};

namespace {

// Runs the call and turns whatever it throws into an HRESULT, so no exception leaves the functions
// below. The result of the call itself is dropped; lambdas pass results out through captured
// pointers.
template <class Call>
HResult Guarded(Call&& call) noexcept {
    try {
        call();
        return S_OK;
    } catch (...) {
        return CurrentExceptionHresult();
    }
}

// Writes *out last: if the allocation throws, the caller still sees the null it stored beforehand.
// A temporary is moved into the handle, while a named object is copied and gains a reference.
template <class Handle, class Value>
void HandOut(Handle** out, Value&& value) {
    auto* handle = new Handle();
    handle->Value = std::forward<Value>(value);
    *out = handle;
}

}  // namespace

// Counterpart of CurrentExceptionHresult: an E_OUTOFMEMORY thrown here travels as std::bad_alloc
// and is turned back into E_OUTOFMEMORY there.
void ThrowHresult(HResult hr) { winrt::throw_hresult(hr); }  // E_OUTOFMEMORY: std::bad_alloc

// Rethrows the exception being handled to sort it by type, so it must be called from within a
// catch block; with no exception in flight, the bare throw ends the process.
HResult CurrentExceptionHresult() noexcept {
    try {
        throw;
    } catch (const winrt::hresult_error& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HResult CreateXmlDocument(XmlDocument** document) {
    *document = nullptr;
    // Here the default constructor is wanted: it activates a new, empty document for LoadXml to
    // fill.
    return Guarded([&] { HandOut(document, dom::XmlDocument()); });
}

HResult LoadXml(XmlDocument* document, const std::wstring& xml) {
    // Malformed XML makes the projection throw, so it arrives here as a failed HRESULT.
    return Guarded([&] { document->Value.LoadXml(xml); });
}

HResult GetDocumentElement(XmlDocument* document, XmlElement** element) {
    *element = nullptr;
    return Guarded([&] {
        // A document without a root element gives S_OK and a null *element, so callers must check
        // both.
        if (auto root = document->Value.DocumentElement()) HandOut(element, root);
    });
}

HResult SetAttribute(XmlElement* element, const std::wstring& name, const std::wstring& value) {
    return Guarded([&] { element->Value.SetAttribute(name, value); });
}

HResult SelectSingleNode(XmlDocument* document, const std::wstring& xpath, XmlNode** node) {
    *node = nullptr;
    return Guarded([&] {
        // No match is not an error either: the result is S_OK with *node null. An invalid XPath
        // expression does fail.
        if (auto found = document->Value.SelectSingleNode(xpath)) HandOut(node, found);
    });
}

HResult SetInnerText(XmlNode* node, const std::wstring& text) {
    // Replaces the node's whole content. The string is taken as text, so a "<" in it does not
    // become markup.
    return Guarded([&] { node->Value.InnerText(text); });
}

HResult GetToastHistory(ToastHistory** history) {
    *history = nullptr;
    return Guarded([&] { HandOut(history, toast::ToastNotificationManager::History()); });
}

HResult ClearHistory(ToastHistory* history) {
    // Without an id the system goes by the caller's package identity; a process without one needs
    // ClearHistoryWithId.
    return Guarded([&] { history->Value.Clear(); });
}

HResult ClearHistoryWithId(ToastHistory* history, const std::wstring& applicationId) {
    return Guarded([&] { history->Value.Clear(applicationId); });
}

HResult CreateToastNotifier(ToastNotifier** notifier) {
    *notifier = nullptr;
    // Also depends on package identity, and fails without it; unpackaged callers use
    // CreateToastNotifierWithId.
    return Guarded([&] { HandOut(notifier, toast::ToastNotificationManager::CreateToastNotifier()); });
}

HResult CreateToastNotifierWithId(const std::wstring& applicationId, ToastNotifier** notifier) {
    *notifier = nullptr;
    return Guarded([&] { HandOut(notifier, toast::ToastNotificationManager::CreateToastNotifier(applicationId)); });
}

HResult CreateToastNotification(XmlDocument* document, ToastNotification** notification) {
    *notification = nullptr;
    return Guarded([&] { HandOut(notification, toast::ToastNotification(document->Value)); });
}

HResult Show(ToastNotifier* notifier, ToastNotification* notification) {
    // Success means only that the toast was handed to the system. Later delivery problems are
    // reported through the notification's Failed event, not here.
    return Guarded([&] { notifier->Value.Show(notification->Value); });
}

HResult CreateStringMap(StringMap* map) {
    // The new map is built before the assignment, so *map keeps its former value if that throws.
    return Guarded([&] { *map = StringMap(); });
}

HResult InsertIntoMap(StringMap& map, const std::wstring& key, const std::wstring& value) {
    return Guarded([&] { map.Insert(key, value); });
}

// Deleting the handle drops its runtime reference; the object itself lives on while others hold
// it. Null is accepted, as delete ignores it.
void Release(XmlDocument* object) noexcept { delete object; }
void Release(XmlElement* object) noexcept { delete object; }
void Release(XmlNode* object) noexcept { delete object; }
void Release(ToastHistory* object) noexcept { delete object; }
void Release(ToastNotifier* object) noexcept { delete object; }
void Release(ToastNotification* object) noexcept { delete object; }

}  // namespace vexal::platform
