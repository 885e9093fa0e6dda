// The stand-in platform as tests see it: a small machine with a current-user registry, a COM
// class-object table, a notification centre, a taskbar jump list, a package identity and an
// executable path. Tests set it up, make the library run on it, and read back what it holds.
// Every platform call can be told to fail with a chosen code.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform.h"

namespace vexal::standin {

using platform::HResult;

// --- The machine -------------------------------------------------------------------------------
// A fresh machine: empty registry, no class objects (those held are released), empty notification
// centre, no jump list, no package identity, executable path kDefaultExecutablePath, no failures,
// all call counts 0.
void Reset();
inline const wchar_t* const kDefaultExecutablePath = L"/opt/vexal/Vexal Client/vexal.exe";
inline const wchar_t* const kPackageFamilyName = L"Vexal.Client_8wekyb3d8bbwe";
// The application id the platform gives a packaged process's own notifications.
inline const wchar_t* const kPackagedApplicationId = L"Vexal.Client_8wekyb3d8bbwe!App";
void SetPackageIdentity(bool packaged);
void SetExecutablePath(const std::wstring& path);

// --- Calls and failures --------------------------------------------------------------------------
// Every platform call the stand-in answers, once: the platform's names (a class's CoCreateInstance
// and QueryInterface take the class or interface after them).
// clang-format off
#define VEXAL_STANDIN_CALLS(X)                                                                   \
  X(GetModuleFileNameW) X(GetPackageFamilyName) X(GetModuleHandleExW) X(RegSetKeyValueW)          \
  X(RegDeleteKeyValueW) X(CLSIDFromString) X(CoRegisterClassObject)                               \
  X(CoCreateFreeThreadedMarshaler) X(XmlDocument) X(LoadXml) X(get_DocumentElement)               \
  X(SetAttribute) X(SelectSingleNode) X(put_InnerText) X(get_History) X(Clear) X(ClearWithId)     \
  X(CreateToastNotifier) X(CreateToastNotifierWithId) X(CreateToastNotification) X(Show)          \
  X(StringMap) X(Insert) X(CoCreateInstanceDestinationList) X(BeginList) X(AddUserTasks)          \
  X(CommitList) X(CoCreateInstanceEnumerableObjectCollection) X(AddObject)                        \
  X(CoCreateInstanceShellLink) X(SetWorkingDirectory) X(SetPath) X(SetArguments)                  \
  X(SetDescription) X(QueryInterfaceIPropertyStore) X(SHStrDupW) X(SetValue) X(Commit)
// clang-format on

// A platform call, so that a misspelt name does not compile.
enum class Call {
#define VEXAL_STANDIN_ENUMERATOR(name) name,
    VEXAL_STANDIN_CALLS(VEXAL_STANDIN_ENUMERATOR)
#undef VEXAL_STANDIN_ENUMERATOR
};
// The call's name as written above.
const char* Name(Call call);

// Makes `call` fail with `code` (an HRESULT; for the registry and package calls a Win32 error
// code; for GetModuleFileNameW any code makes it return 0). The first `skip` calls still succeed,
// then `times` calls fail (-1: every later call).
void InjectFailure(Call call, std::int32_t code, int skip = 0, int times = -1);
// How often `call` was made since Reset.
int CallCount(Call call);
// Every call made since Reset, in the order made (failed ones too).
std::vector<Call> CallLog();
// The buffer capacity of each GetModuleFileNameW call, in order.
std::vector<std::uint32_t> ModuleFileNameCapacities();

// --- Modules ---------------------------------------------------------------------------------
// The base address of the module pinned by each successful GetModuleHandleExW, in order. An
// address that lies in no loaded module fails with ERROR_MOD_NOT_FOUND and pins nothing.
std::vector<const void*> PinnedModules();

// --- Registry of the current user --------------------------------------------------------------
struct RegistryValue {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Bytes;
    // The data read as UTF-16LE code units, terminator included.
    std::u16string Units() const;
    bool operator==(const RegistryValue& other) const { return Type == other.Type && Bytes == other.Bytes; }
};
struct RegistryEvent {
    bool Deleted = false;  // a deletion, else a write
    std::wstring Key;
    std::wstring Name;  // empty for the key's default value
    bool operator==(const RegistryEvent& other) const {
        return Deleted == other.Deleted && Key == other.Key && Name == other.Name;
    }
};
using RegistryKeys = std::map<std::wstring, std::map<std::wstring, RegistryValue>>;
RegistryKeys Registry();
std::vector<RegistryEvent> RegistryLog();  // every write and deletion that reached the registry
void PutRegistryValue(const std::wstring& key, const std::wstring& name, const RegistryValue& value);
// UTF-16LE bytes of `text` and a terminator: what a REG_SZ value holds.
std::vector<std::uint8_t> RegSzBytes(const std::u16string& text);

// --- COM class objects ------------------------------------------------------------------------
struct ClassObject {
    platform::Guid Clsid;
    IUnknown* Object;  // the table holds one reference
    std::uint32_t Context;
    std::uint32_t Flags;
};
std::vector<ClassObject> ClassObjects();
// A click on a notification of `applicationId`: on a thread of its own, the platform reads the
// id's CustomActivator from the registry, takes the class object last registered under it, asks
// it for an INotificationActivationCallback and calls Activate with `arguments` and `inputs`.
// Returns the first failure on the way, else Activate's answer.
using UserInputs = std::vector<std::pair<std::wstring, std::wstring>>;
HResult Click(const std::wstring& applicationId, const std::wstring& arguments, const UserInputs& inputs = {});

// --- Notification centre -----------------------------------------------------------------------
// The document's setters refuse, with E_INVALIDARG, text holding a character that XML 1.0 does
// not allow, and LoadXml refuses such a document; Show refuses, with E_INVALIDARG, a document
// whose root is not "toast" or whose binding template is not "ToastGeneric".
struct Notification {
    std::wstring ApplicationId;  // the notifier's
    // The document as shown, serialised: well-formed XML 1.0 from which a reader gets every text
    // back exactly as it was set (a CR is written as a character reference).
    std::wstring Xml;
};
std::vector<Notification> ShownNotifications();  // every Show since Reset, in order
std::vector<Notification> NotificationHistory(const std::wstring& applicationId);
// A click on the body of `notification`: its root's "launch" value is the argument.
HResult ClickBody(const Notification& notification, const UserInputs& inputs = {});

// --- Jump list ---------------------------------------------------------------------------------
struct Task {
    bool Separator = false;
    std::optional<std::wstring> Title;
    std::optional<std::wstring> Description;
    std::optional<std::wstring> Path;
    std::optional<std::wstring> Arguments;
    std::optional<std::wstring> WorkingDirectory;
};
// AddUserTasks refuses, with E_INVALIDARG and adding nothing, a collection holding a link that
// is neither titled nor a separator.
// The tasks of the last committed list; nullopt when no list was ever committed.
std::optional<std::vector<Task>> CommittedJumpList();

// Platform objects handed out and not yet released (class objects in the table not counted).
int LiveObjects();

}  // namespace vexal::standin

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_H
