// The Windows side's low seam: one call per Windows service call that the side makes, and
// nothing else. Two implementations, chosen at build time: win/ (the real services) and
// standin/ (a working stand-in that tests can look into). No Windows header here.
//
// Rules for every call:
// - Calls that the platform answers with an HRESULT return it unchanged; the library decides
//   whether to raise (ThrowHresult) or to ignore it.
// - An object handed out through an `out` pointer carries one reference for the caller, who
//   gives it back with the matching Release overload (or holds it in a Ref).
// - Texts are standard wide strings; on Windows they are the platform's UTF-16.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_PLATFORM_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_PLATFORM_H

#include <cstdint>
#include <string>

struct IUnknown;

namespace vexal::platform {

using HResult = std::int32_t;
using Status = std::int32_t;  // a Win32 error code; 0 is success

constexpr Status kErrorSuccess = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kClsctxLocalServer = 0x4;
constexpr std::uint32_t kRegclsMultipleUse = 1;

inline bool Failed(HResult hr) { return hr < 0; }

// Same layout as the platform's GUID.
struct Guid {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// Raises the platform's HRESULT error for `hr`; E_OUTOFMEMORY raises std::bad_alloc.
[[noreturn]] void ThrowHresult(HResult hr);
// Raises the platform's HRESULT error when `hr` is a failure.
inline void Check(HResult hr) {
    if (Failed(hr)) ThrowHresult(hr);
}
// The HRESULT that stands for the exception being handled; call only inside a catch block.
HResult CurrentExceptionHresult() noexcept;

// --- Process ---------------------------------------------------------------------------------
// GetModuleFileNameW of the executable: the characters written without the terminator; when the
// path is cut it returns `capacity`; 0 when the call fails.
std::uint32_t ModuleFileName(wchar_t* buffer, std::uint32_t capacity);
// GetPackageFamilyName of the current process; `length` is the buffer's capacity in characters.
Status PackageFamilyName(std::uint32_t* length, wchar_t* buffer);
// GetModuleHandleExW with the pin and from-address flags: the module that holds `address` stays
// loaded until the process ends, whatever its host unloads.
Status PinModule(const void* address);

// --- Current user's registry (HKEY_CURRENT_USER) ---------------------------------------------
// RegSetKeyValueW; a null `valueName` addresses the key's default value.
Status SetUserRegistryValue(const std::wstring& subKey, const std::wstring* valueName, std::uint32_t type,
                            const void* data, std::uint32_t bytes);
// RegDeleteKeyValueW.
Status DeleteUserRegistryValue(const std::wstring& subKey, const std::wstring& valueName);

// --- COM ---------------------------------------------------------------------------------------
HResult ParseClsid(const std::wstring& text, Guid* clsid);  // CLSIDFromString
// CoRegisterClassObject; the registration takes its own reference to `object`.
HResult RegisterClassObject(const Guid& clsid, IUnknown* object, std::uint32_t context, std::uint32_t flags,
                            std::uint32_t* cookie);
// CoCreateFreeThreadedMarshaler aggregated into `outer`.
HResult CreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);

// --- Windows Runtime XML document and toast notifications ------------------------------------
struct XmlDocument;
struct XmlElement;
struct XmlNode;
struct ToastHistory;
struct ToastNotifier;
struct ToastNotification;

HResult CreateXmlDocument(XmlDocument** document);
HResult LoadXml(XmlDocument* document, const std::wstring& xml);
HResult GetDocumentElement(XmlDocument* document, XmlElement** element);
HResult SetAttribute(XmlElement* element, const std::wstring& name, const std::wstring& value);
// Null in `node` with success when nothing matches.
HResult SelectSingleNode(XmlDocument* document, const std::wstring& xpath, XmlNode** node);
HResult SetInnerText(XmlNode* node, const std::wstring& text);

HResult GetToastHistory(ToastHistory** history);
HResult ClearHistory(ToastHistory* history);  // the calling package's notifications
HResult ClearHistoryWithId(ToastHistory* history, const std::wstring& applicationId);
HResult CreateToastNotifier(ToastNotifier** notifier);  // for the calling package
HResult CreateToastNotifierWithId(const std::wstring& applicationId, ToastNotifier** notifier);
HResult CreateToastNotification(XmlDocument* document, ToastNotification** notification);
HResult Show(ToastNotifier* notifier, ToastNotification* notification);

// --- Shell: the jump list --------------------------------------------------------------------
struct DestinationList;   // ICustomDestinationList
struct ObjectCollection;  // IObjectCollection with its IObjectArray
struct ShellLink;         // IShellLinkW
struct PropertyStore;     // IPropertyStore of a shell link

HResult CreateDestinationList(DestinationList** list);
// BeginList; the slot count and the removed destinations are not wanted and are dropped.
HResult BeginList(DestinationList* list);
HResult AddUserTasks(DestinationList* list, ObjectCollection* tasks);
HResult CommitList(DestinationList* list);
HResult CreateObjectCollection(ObjectCollection** collection);
HResult AddObject(ObjectCollection* collection, ShellLink* link);  // the collection keeps a reference
HResult CreateShellLink(ShellLink** link);
HResult SetWorkingDirectory(ShellLink* link, const std::wstring& directory);
HResult SetPath(ShellLink* link, const std::wstring& path);
HResult SetArguments(ShellLink* link, const std::wstring& arguments);
HResult SetDescription(ShellLink* link, const std::wstring& description);
HResult GetPropertyStore(ShellLink* link, PropertyStore** store);
// PKEY_Title as VT_LPWSTR, duplicated with SHStrDupW and cleared again; a failed duplication
// sets nothing and returns its HRESULT.
HResult SetTitle(PropertyStore* store, const std::wstring& title);
HResult SetSeparator(PropertyStore* store);  // PKEY_AppUserModel_IsDestListSeparator = true
HResult CommitProperties(PropertyStore* store);

void Release(XmlDocument* object) noexcept;
void Release(XmlElement* object) noexcept;
void Release(XmlNode* object) noexcept;
void Release(ToastHistory* object) noexcept;
void Release(ToastNotifier* object) noexcept;
void Release(ToastNotification* object) noexcept;
void Release(DestinationList* object) noexcept;
void Release(ObjectCollection* object) noexcept;
void Release(ShellLink* object) noexcept;
void Release(PropertyStore* object) noexcept;

// Holds one reference to a platform object and gives it back when it goes.
template <class T>
class Ref {
   public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            Reset();
            m_Object = other.m_Object;
            other.m_Object = nullptr;
        }
        return *this;
    }
    ~Ref() { Reset(); }

    T* Get() const noexcept { return m_Object; }
    // The slot for an `out` argument; whatever was held before is released first.
    T** Put() noexcept {
        Reset();
        return &m_Object;
    }
    explicit operator bool() const noexcept { return m_Object != nullptr; }
    void Reset() noexcept {
        if (m_Object) Release(m_Object);
        m_Object = nullptr;
    }

   private:
    T* m_Object = nullptr;
};

}  // namespace vexal::platform

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_PLATFORM_H
