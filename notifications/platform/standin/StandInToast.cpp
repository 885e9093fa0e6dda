// Stand-in: the XML document (on pugixml) and the notification centre.
#include <pugixml.hpp>

#include <sstream>

#include "ComTypes.h"
#include "StandInState.h"

namespace vexal::platform {

// Plays the platform's toast services in memory: a document is parsed and edited with pugixml,
// frozen to text as a notification, then recorded under a notifier's application id. A caller
// creates and loads the document, edits it through element and node handles, makes the
// notification and passes it to Show. Show appends to two records in State(), the list of shown
// notifications and the history per id, under Lock(); clearing touches only the history. The
// standin functions read those records back and replay a click from the stored XML.
struct XmlDocument : standin::Object {
  pugi::xml_document Document;
};

// Element and node handles keep their document alive, as the runtime's do.
struct XmlElement : standin::Object {
  XmlElement(XmlDocument* owner, pugi::xml_node node) : Owner(owner), Node(node) { Owner->AddRef(); }
  ~XmlElement() override { Owner->Drop(); }
  XmlDocument* Owner;
  // Only a pointer into Owner's tree, so it is valid no longer than that tree; the reference taken
  // on Owner is what keeps it usable.
  pugi::xml_node Node;
};

struct XmlNode : standin::Object {
  XmlNode(XmlDocument* owner, pugi::xml_node node) : Owner(owner), Node(node) { Owner->AddRef(); }
  ~XmlNode() override { Owner->Drop(); }
  XmlDocument* Owner;
  pugi::xml_node Node;
};

// Holds no data: the history itself lives in State(), so a new handle sees the same entries as an
// old one.
struct ToastHistory : standin::Object {};

struct ToastNotifier : standin::Object {
  explicit ToastNotifier(std::wstring id) : ApplicationId(std::move(id)) {}
  std::wstring ApplicationId;
};

// The notification takes the document as it is when the notification is made.
struct ToastNotification : standin::Object {
  // Text, not a reference to the document, so the document may be edited or released before Show.
  std::wstring Xml;
};

}  // namespace vexal::platform

namespace vexal::standin {
namespace {

// What the runtime answers for text that is not well-formed XML.
constexpr HResult kXmlParseError = static_cast<HResult>(0xC00CE556u);
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): a process without package identity asked for its own
// package's notifier or history.
constexpr HResult kNoPackageApplication = static_cast<HResult>(0x80070490u);

std::wstring Serialise(const pugi::xml_document& document) {
  std::ostringstream out;
  // Raw format adds no indentation or line breaks, and the output must be UTF-8 because Wide
  // decodes it as such.
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return Wide(out.str());
}

}  // namespace

std::string Utf8(const std::wstring& text) { return pugi::as_utf8(text); }
std::wstring Wide(const std::string& text) { return pugi::as_wide(text); }

std::vector<Notification> ShownNotifications() {
  std::lock_guard<std::mutex> hold(Lock());
  return State().Shown;
}

std::vector<Notification> NotificationHistory(const std::wstring& applicationId) {
  std::lock_guard<std::mutex> hold(Lock());
  // Looks up with find, since operator[] would add an empty history for an id that was merely
  // asked about.
  auto found = State().History.find(applicationId);
  return found == State().History.end() ? std::vector<Notification>() : found->second;
}

HResult ClickBody(const Notification& notification, const UserInputs& inputs) {
  pugi::xml_document document;
  if (!document.load_string(Utf8(notification.Xml).c_str())) return kXmlParseError;
  // Parsing undoes the escaping done on saving: a launch of a&b is stored as a&amp;b and reaches
  // Click as a&b. Without the attribute, launch is empty.
  const std::wstring launch = Wide(document.document_element().attribute("launch").value());
  return Click(notification.ApplicationId, launch, inputs);
}

}  // namespace vexal::standin

namespace vexal::platform {

using standin::Guarded;
using standin::Injected;
using standin::Lock;
using standin::State;
using standin::Utf8;

HResult CreateXmlDocument(XmlDocument** document) {
  *document = nullptr;
  // The out pointer is nulled before this check, so a caller that gets an injected failure has
  // nothing to release.
  if (HResult injected = Injected("XmlDocument")) return injected;
  return Guarded([&]() -> HResult {
    *document = new XmlDocument();
    return S_OK;
  });
}

HResult LoadXml(XmlDocument* document, const std::wstring& xml) {
  if (HResult injected = Injected("LoadXml")) return injected;
  if (!document) return E_POINTER;
  return Guarded([&]() -> HResult {
    // load_string discards the old tree first, even when parsing then fails, so take element and
    // node handles only after loading. It copies the text, so the temporary need not outlive the
    // call.
    return document->Document.load_string(Utf8(xml).c_str()) ? S_OK : standin::kXmlParseError;
  });
}

HResult GetDocumentElement(XmlDocument* document, XmlElement** element) {
  *element = nullptr;
  if (HResult injected = Injected("get_DocumentElement")) return injected;
  if (!document) return E_POINTER;
  return Guarded([&]() -> HResult {
    pugi::xml_node root = document->Document.document_element();
    // A document with no root, such as one not loaded yet, gives S_OK and a null element.
    if (root) *element = new XmlElement(document, root);
    return S_OK;
  });
}

HResult SetAttribute(XmlElement* element, const std::wstring& name, const std::wstring& value) {
  if (HResult injected = Injected("SetAttribute")) return injected;
  if (!element) return E_POINTER;
  return Guarded([&]() -> HResult {
    const std::string key = Utf8(name);
    pugi::xml_attribute attribute = element->Node.attribute(key.c_str());
    // Appends only when the name is missing; setting launch twice leaves one attribute with the
    // second value.
    if (!attribute) attribute = element->Node.append_attribute(key.c_str());
    attribute.set_value(Utf8(value).c_str());
    return S_OK;
  });
}

HResult SelectSingleNode(XmlDocument* document, const std::wstring& xpath, XmlNode** node) {
  *node = nullptr;
  if (HResult injected = Injected("SelectSingleNode")) return injected;
  if (!document) return E_POINTER;
  return Guarded([&]() -> HResult {
    try {
      pugi::xpath_node found = document->Document.select_node(Utf8(xpath).c_str());
      // No match is S_OK with a null node. With four text elements in the template, //text[5]
      // finds nothing, and that null ends the caller's loop over the lines.
      if (found.node()) *node = new XmlNode(document, found.node());
      return S_OK;
    } catch (const pugi::xpath_exception&) {
      // A malformed expression, or one that does not yield nodes, is the caller's mistake and is
      // told apart from no match.
      return E_INVALIDARG;
    }
  });
}

// Inner text replaces every child with one text node; markup characters stay characters.
HResult SetInnerText(XmlNode* node, const std::wstring& text) {
  if (HResult injected = Injected("put_InnerText")) return injected;
  if (!node) return E_POINTER;
  return Guarded([&]() -> HResult {
    pugi::xml_node target = node->Node;
    // Nodes such as text have no children to replace, so their own value is set.
    if (target.type() != pugi::node_element) {
      target.set_value(Utf8(text).c_str());
      return S_OK;
    }
    while (pugi::xml_node child = target.first_child()) target.remove_child(child);
    // Empty text leaves the element with no children at all.
    if (!text.empty()) target.append_child(pugi::node_pcdata).set_value(Utf8(text).c_str());
    return S_OK;
  });
}

HResult GetToastHistory(ToastHistory** history) {
  *history = nullptr;
  if (HResult injected = Injected("get_History")) return injected;
  return Guarded([&]() -> HResult {
    *history = new ToastHistory();
    return S_OK;
  });
}

HResult ClearHistory(ToastHistory* history) {
  if (HResult injected = Injected("Clear")) return injected;
  if (!history) return E_POINTER;
  std::lock_guard<std::mutex> hold(Lock());
  // Only a packaged process has an id of its own to clear; others must name one through
  // ClearHistoryWithId.
  if (!State().Packaged) return standin::kNoPackageApplication;
  State().History.erase(standin::kPackagedApplicationId);
  return S_OK;
}

HResult ClearHistoryWithId(ToastHistory* history, const std::wstring& applicationId) {
  if (HResult injected = Injected("ClearWithId")) return injected;
  if (!history) return E_POINTER;
  std::lock_guard<std::mutex> hold(Lock());
  // An id without history is no error: erase does nothing and the call still succeeds.
  State().History.erase(applicationId);
  return S_OK;
}

HResult CreateToastNotifier(ToastNotifier** notifier) {
  *notifier = nullptr;
  if (HResult injected = Injected("CreateToastNotifier")) return injected;
  {
    // The block ends the lock before the notifier is allocated; only the read of Packaged needs
    // it.
    std::lock_guard<std::mutex> hold(Lock());
    if (!State().Packaged) return standin::kNoPackageApplication;
  }
  return Guarded([&]() -> HResult {
    *notifier = new ToastNotifier(standin::kPackagedApplicationId);
    return S_OK;
  });
}

HResult CreateToastNotifierWithId(const std::wstring& applicationId, ToastNotifier** notifier) {
  *notifier = nullptr;
  if (HResult injected = Injected("CreateToastNotifierWithId")) return injected;
  return Guarded([&]() -> HResult {
    *notifier = new ToastNotifier(applicationId);
    return S_OK;
  });
}

HResult CreateToastNotification(XmlDocument* document, ToastNotification** notification) {
  *notification = nullptr;
  if (HResult injected = Injected("CreateToastNotification")) return injected;
  if (!document) return E_POINTER;
  return Guarded([&]() -> HResult {
    auto* made = new ToastNotification();
    try {
      made->Xml = standin::Serialise(document->Document);
    } catch (...) {
      // The object has not reached the caller yet, so its reference is dropped here before the
      // exception goes on to Guarded.
      made->Drop();
      throw;
    }
    *notification = made;
    return S_OK;
  });
}

HResult Show(ToastNotifier* notifier, ToastNotification* notification) {
  if (HResult injected = Injected("Show")) return injected;
  if (!notifier || !notification) return E_POINTER;
  return Guarded([&]() -> HResult {
    const standin::Notification shown{notifier->ApplicationId, notification->Xml};
    // One lock covers both appends, so no reader that takes Lock() sees the notification in one
    // record and not the other.
    std::lock_guard<std::mutex> hold(Lock());
    State().Shown.push_back(shown);
    // The first notification for an id creates its entry; later ones follow in the order shown.
    State().History[shown.ApplicationId].push_back(shown);
    return S_OK;
  });
}

// Gives up the caller's reference only: a document that an element or node handle still refers to
// lives on.
void Release(XmlDocument* object) noexcept { object->Drop(); }
void Release(XmlElement* object) noexcept { object->Drop(); }
void Release(XmlNode* object) noexcept { object->Drop(); }
void Release(ToastHistory* object) noexcept { object->Drop(); }
void Release(ToastNotifier* object) noexcept { object->Drop(); }
void Release(ToastNotification* object) noexcept { object->Drop(); }

}  // namespace vexal::platform
