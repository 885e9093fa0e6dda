// Stand-in: the XML document (on pugixml) and the notification centre.
#include <pugixml.hpp>

#include <cstring>

#include "StandInComTypes.h"
#include "StandInState.h"

namespace vexal::platform {

// Keeps toast XML in pugixml trees and records what is shown in the shared `Machine`. A document
// is created, loaded and edited through element and node handles; creating a notification then
// freezes it as text and notes whether it fits the schema, and `Show` files that text under the
// notifier's application id. Platform calls go through `Injected` before they take `Lock`, since
// it uses the same mutex. Objects are counted, and each one handed out has to go back through
// `Release`. `ClickBody` closes the circle by reading the launch text from a shown notification
// and passing it to `Click`.
struct XmlDocument : standin::Object {
    pugi::xml_document Document;
};

// Element and node handles keep their document alive, as the runtime's do.
struct XmlElement : standin::Object {
    // The pugixml node is a bare pointer into the document's memory. The reference taken here, and
    // dropped in the destructor, keeps that memory from going first.
    XmlElement(XmlDocument* owner, pugi::xml_node node) : Owner(owner), Node(node) { Owner->AddRef(); }
    ~XmlElement() override { Owner->Drop(); }
    XmlDocument* Owner;
    pugi::xml_node Node;
};

struct XmlNode : standin::Object {
    XmlNode(XmlDocument* owner, pugi::xml_node node) : Owner(owner), Node(node) { Owner->AddRef(); }
    ~XmlNode() override { Owner->Drop(); }
    XmlDocument* Owner;
    pugi::xml_node Node;
};

// Has no state of its own: the entries live in the `Machine`, so every handle sees the same
// history.
struct ToastHistory : standin::Object {};

// Carries the id under which `Show` files a notification.
struct ToastNotifier : standin::Object {
    explicit ToastNotifier(std::wstring id) : ApplicationId(std::move(id)) {}
    std::wstring ApplicationId;
};

// The notification takes the document as it is when the notification is made.
struct ToastNotification : standin::Object {
    std::wstring Xml;
    bool Showable = false;  // whether the document fits the platform's notification schema
};

}  // namespace vexal::platform

namespace vexal::standin {
namespace {

// What the runtime answers for text that is not well-formed XML.
constexpr HResult kXmlParseError = static_cast<HResult>(0xC00CE556u);
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): a process without package identity asked for its own
// package's notifier or history.
constexpr HResult kNoPackageApplication = static_cast<HResult>(0x80070490u);

// The library's Text.cpp holds the same rule; it stays written twice on purpose: the stand-in
// plays the platform, and its refusals must not follow a fault in the library's own copy.
bool IsXmlCharacter(std::uint32_t code) {
    // The gaps shut out most control characters, the surrogate range D800 to DFFF, and FFFE and
    // FFFF. So 0x9 passes and 0x1 does not.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Whether `text` holds only characters that XML 1.0 allows; a DOM refuses any other.
bool XmlText(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<std::uint32_t>(text[i]);
        // Pairs exist only where wchar_t has 16 bits; there a high and a low half are accepted
        // together. A lone half, or any surrogate value in a 32-bit wchar_t, goes on to the check
        // below and is refused.
        if (sizeof(wchar_t) == sizeof(char16_t) && code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() &&
            static_cast<std::uint32_t>(text[i + 1]) >= 0xDC00 && static_cast<std::uint32_t>(text[i + 1]) <= 0xDFFF) {
            ++i;
            continue;
        }
        if (!IsXmlCharacter(code)) return false;
    }
    return true;
}

bool XmlText(const char* utf8) { return XmlText(Wide(utf8)); }

// Character references in loaded text can name what the raw text may not hold.
bool XmlTree(const pugi::xml_node& node) {
    // For example, `&#1;` is four harmless characters in the raw text, but the parser turns it
    // into U+0001, which only this walk over names, values and attributes can find.
    if (!XmlText(node.name()) || !XmlText(node.value())) return false;
    for (const pugi::xml_attribute& attribute : node.attributes())
        if (!XmlText(attribute.name()) || !XmlText(attribute.value())) return false;
    for (const pugi::xml_node& child : node.children())
        if (!XmlTree(child)) return false;
    return true;
}

// Appends to `out` in a single pass, so the ampersands it writes are not escaped again: `a<b&c`
// becomes `a&lt;b&amp;c`. Working byte by byte suits UTF-8, whose multi-byte characters contain no
// ASCII bytes.
void Escape(std::string& out, const char* text, bool attribute) {
    for (; *text; ++text) {
        switch (*text) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // A reader turns a raw CR into LF, and in an attribute also TAB and LF into spaces.
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            case '"':
                // `Write` puts attribute values in double quotes, so a raw quote would end the
                // value early. In element text it is harmless.
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += *text;
        }
    }
}

// The document as the platform hands it on: every character a reader gets back as it was set.
void Write(std::string& out, const pugi::xml_node& node) {
    // Appends the node and everything below it to `out`, depth first and in document order.
    switch (node.type()) {
        case pugi::node_document:
            for (const pugi::xml_node& child : node.children()) Write(out, child);
            break;
        case pugi::node_element:
            out += '<';
            out += node.name();
            for (const pugi::xml_attribute& attribute : node.attributes()) {
                out += ' ';
                out += attribute.name();
                out += "=\"";
                Escape(out, attribute.value(), true);
                out += '"';
            }
            // An element without children takes the short form, so `<text></text>` and `<text/>`
            // are written alike.
            if (!node.first_child()) {
                out += "/>";
                break;
            }
            out += '>';
            for (const pugi::xml_node& child : node.children()) Write(out, child);
            out += "</";
            out += node.name();
            out += '>';
            break;
        case pugi::node_pcdata:
        // CDATA comes out as ordinary escaped text. The form changes but the content does not: a
        // section holding `a<b` is written as `a&lt;b`.
        case pugi::node_cdata:
            Escape(out, node.value(), false);
            break;
        default:  // comments, instructions and declarations are not part of what is shown
            break;
    }
}

std::wstring Serialise(const pugi::xml_document& document) {
    std::string out;
    Write(out, document);
    return Wide(out);
}

// The platform's schema: a "toast" root whose visual has bindings, each of the ToastGeneric
// template.
bool Showable(const pugi::xml_document& document) {
    // pugixml answers a missing node with an empty one whose name is "", so a document without a
    // root fails the comparison instead of crashing.
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "toast") != 0) return false;
    bool bindings = false;
    // A missing `visual` gives an empty range, which leaves `bindings` false. A binding without a
    // template attribute compares as "" and is refused.
    for (const pugi::xml_node& binding : root.child("visual").children("binding")) {
        if (std::strcmp(binding.attribute("template").value(), "ToastGeneric") != 0) return false;
        bindings = true;
    }
    return bindings;
}

}  // namespace

std::string Utf8(const std::wstring& text) { return pugi::as_utf8(text); }
std::wstring Wide(const std::string& text) { return pugi::as_wide(text); }

// Everything shown since the last reset, for all application ids. Clearing a history does not
// shorten this list.
std::vector<Notification> ShownNotifications() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().Shown;
}

// Holds only what has not been cleared for this id; an id without entries gives an empty list.
std::vector<Notification> NotificationHistory(const std::wstring& applicationId) {
    std::lock_guard<std::mutex> hold(Lock());
    auto found = State().History.find(applicationId);
    return found == State().History.end() ? std::vector<Notification>() : found->second;
}

// Parses the stored text again, so the launch value has been through escaping and back, as it
// would be for a real reader. Without a launch attribute the arguments are empty. Otherwise the
// result is that of the activation.
HResult ClickBody(const Notification& notification, const UserInputs& inputs) {
    pugi::xml_document document;
    if (!document.load_string(Utf8(notification.Xml).c_str())) return kXmlParseError;
    const std::wstring launch = Wide(document.document_element().attribute("launch").value());
    return Click(notification.ApplicationId, launch, inputs);
}

}  // namespace vexal::standin

namespace vexal::platform {

using standin::Call;
using standin::Guarded;
using standin::Injected;
using standin::Lock;
using standin::State;
using standin::Utf8;

HResult CreateXmlDocument(XmlDocument** document) {
    *document = nullptr;
    if (HResult injected = Injected(Call::XmlDocument)) return injected;
    return Guarded([&]() -> HResult {
        *document = new XmlDocument();
        return S_OK;
    });
}

HResult LoadXml(XmlDocument* document, const std::wstring& xml) {
    if (HResult injected = Injected(Call::LoadXml)) return injected;
    if (!document) return E_POINTER;
    // Checked before parsing because pugixml is lenient about such characters. A refusal at this
    // point leaves the document's earlier content in place.
    if (!standin::XmlText(xml)) return standin::kXmlParseError;
    return Guarded([&]() -> HResult {
        pugi::xml_document& loaded = document->Document;
        if (!loaded.load_string(Utf8(xml).c_str()) || !standin::XmlTree(loaded)) {
            // Parsing has already destroyed the old tree, and this clears what was read of the new
            // one, so a failed parse leaves an empty document. Nodes taken from the document
            // before a load must not be used after it.
            loaded.reset();
            return standin::kXmlParseError;
        }
        return S_OK;
    });
}

HResult GetDocumentElement(XmlDocument* document, XmlElement** element) {
    *element = nullptr;
    if (HResult injected = Injected(Call::get_DocumentElement)) return injected;
    if (!document) return E_POINTER;
    return Guarded([&]() -> HResult {
        pugi::xml_node root = document->Document.document_element();
        // A document without a root is no error: the call succeeds and `*element` stays null, so
        // callers have to test both.
        if (root) *element = new XmlElement(document, root);
        return S_OK;
    });
}

HResult SetAttribute(XmlElement* element, const std::wstring& name, const std::wstring& value) {
    if (HResult injected = Injected(Call::SetAttribute)) return injected;
    if (!element) return E_POINTER;
    if (name.empty() || !standin::XmlText(name) || !standin::XmlText(value)) return E_INVALIDARG;
    return Guarded([&]() -> HResult {
        const std::string key = Utf8(name);
        // Looks for the attribute first, so setting a name twice changes its value instead of
        // adding a duplicate.
        pugi::xml_attribute attribute = element->Node.attribute(key.c_str());
        if (!attribute) attribute = element->Node.append_attribute(key.c_str());
        attribute.set_value(Utf8(value).c_str());
        return S_OK;
    });
}

HResult SelectSingleNode(XmlDocument* document, const std::wstring& xpath, XmlNode** node) {
    *node = nullptr;
    if (HResult injected = Injected(Call::SelectSingleNode)) return injected;
    if (!document) return E_POINTER;
    return Guarded([&]() -> HResult {
        // pugixml reports a malformed XPath by throwing; here that becomes E_INVALIDARG.
        try {
            pugi::xpath_node found = document->Document.select_node(Utf8(xpath).c_str());
            // Takes the first match. No match, or a match that is an attribute and not a node,
            // still succeeds with `*node` null.
            if (found.node()) *node = new XmlNode(document, found.node());
            return S_OK;
        } catch (const pugi::xpath_exception&) {
            return E_INVALIDARG;
        }
    });
}

// Inner text replaces every child with one text node; markup characters stay characters.
HResult SetInnerText(XmlNode* node, const std::wstring& text) {
    if (HResult injected = Injected(Call::put_InnerText)) return injected;
    if (!node) return E_POINTER;
    if (!standin::XmlText(text)) return E_INVALIDARG;
    return Guarded([&]() -> HResult {
        pugi::xml_node target = node->Node;
        // A text node has no children to replace, so its own value is set.
        if (target.type() != pugi::node_element) {
            target.set_value(Utf8(text).c_str());
            return S_OK;
        }
        while (pugi::xml_node child = target.first_child()) target.remove_child(child);
        // With empty text no child is added, and the element is later written in its short form.
        if (!text.empty()) target.append_child(pugi::node_pcdata).set_value(Utf8(text).c_str());
        return S_OK;
    });
}

HResult GetToastHistory(ToastHistory** history) {
    *history = nullptr;
    if (HResult injected = Injected(Call::get_History)) return injected;
    return Guarded([&]() -> HResult {
        *history = new ToastHistory();
        return S_OK;
    });
}

// Clears only the packaged application's entries, and only for a packaged process. `history` is
// checked for null but otherwise not used.
HResult ClearHistory(ToastHistory* history) {
    if (HResult injected = Injected(Call::Clear)) return injected;
    if (!history) return E_POINTER;
    std::lock_guard<std::mutex> hold(Lock());
    if (!State().Packaged) return standin::kNoPackageApplication;
    State().History.erase(standin::kPackagedApplicationId);
    return S_OK;
}

HResult ClearHistoryWithId(ToastHistory* history, const std::wstring& applicationId) {
    if (HResult injected = Injected(Call::ClearWithId)) return injected;
    if (!history) return E_POINTER;
    std::lock_guard<std::mutex> hold(Lock());
    // Succeeds even when nothing was stored for the id.
    State().History.erase(applicationId);
    return S_OK;
}

HResult CreateToastNotifier(ToastNotifier** notifier) {
    *notifier = nullptr;
    if (HResult injected = Injected(Call::CreateToastNotifier)) return injected;
    {
        // The block ends the lock before the notifier is created; only the identity check needs
        // it.
        std::lock_guard<std::mutex> hold(Lock());
        if (!State().Packaged) return standin::kNoPackageApplication;
    }
    return Guarded([&]() -> HResult {
        *notifier = new ToastNotifier(standin::kPackagedApplicationId);
        return S_OK;
    });
}

// Naming the id makes package identity unnecessary, and the id is not checked against the
// registry.
HResult CreateToastNotifierWithId(const std::wstring& applicationId, ToastNotifier** notifier) {
    *notifier = nullptr;
    if (HResult injected = Injected(Call::CreateToastNotifierWithId)) return injected;
    return Guarded([&]() -> HResult {
        *notifier = new ToastNotifier(applicationId);
        return S_OK;
    });
}

HResult CreateToastNotification(XmlDocument* document, ToastNotification** notification) {
    *notification = nullptr;
    if (HResult injected = Injected(Call::CreateToastNotification)) return injected;
    if (!document) return E_POINTER;
    return Guarded([&]() -> HResult {
        auto* made = new ToastNotification();
        // Nobody else knows the new object yet, so if copying the document throws it has to be
        // dropped here or it would leak. The caller's pointer is set only once both fields are
        // filled.
        try {
            made->Xml = standin::Serialise(document->Document);
            made->Showable = standin::Showable(document->Document);
        } catch (...) {
            made->Drop();
            throw;
        }
        *notification = made;
        return S_OK;
    });
}

HResult Show(ToastNotifier* notifier, ToastNotification* notification) {
    if (HResult injected = Injected(Call::Show)) return injected;
    if (!notifier || !notification) return E_POINTER;
    // A document that does not fit the schema can still be made into a notification; the refusal
    // comes here.
    if (!notification->Showable) return E_INVALIDARG;
    return Guarded([&]() -> HResult {
        // The copy is made before locking, which keeps the locked part short. The same record then
        // goes into the full list and into the history of its id.
        const standin::Notification shown{notifier->ApplicationId, notification->Xml};
        std::lock_guard<std::mutex> hold(Lock());
        State().Shown.push_back(shown);
        State().History[shown.ApplicationId].push_back(shown);
        return S_OK;
    });
}

// Gives up one reference; the pointer must not be null. A document released while an element or
// node handle still exists lives on until that handle goes as well.
void Release(XmlDocument* object) noexcept { object->Drop(); }
void Release(XmlElement* object) noexcept { object->Drop(); }
void Release(XmlNode* object) noexcept { object->Drop(); }
void Release(ToastHistory* object) noexcept { object->Drop(); }
void Release(ToastNotifier* object) noexcept { object->Drop(); }
void Release(ToastNotification* object) noexcept { object->Drop(); }

}  // namespace vexal::platform
