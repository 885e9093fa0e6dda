// Runs VexalNotifications64.dll the way the host does, under Wine, which lacks the toast
// notification manager, the XML document, StringMap and the jump list's task collection.
//   notifications_host plain    nothing in their place: requests fail at the first of them
//   notifications_host standin  our test classes registered for the toast manager and StringMap
// Both passes check what works there: the registry values, the activator's class object and
// the delivery of a click. Exit code 0 when every check held.
#include "ComTypes.h"  // the library's own COM declarations, for the activation callback

#include <VexalNotifications.h>

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);
const wchar_t kApplicationId[] = L"Microsoft.SampleCppWinRtApp";
const wchar_t kActivatorClsid[] = L"{95393387-6626-8136-4610-000000000000}";
const wchar_t kIdentityKey[] = L"SOFTWARE\\Classes\\AppUserModelId\\Microsoft.SampleCppWinRtApp";
const wchar_t kServerKey[] = L"SOFTWARE\\Classes\\CLSID\\{95393387-6626-8136-4610-000000000000}\\LocalServer32";
const wchar_t kRuntimeClasses[] = L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\";
const wchar_t* const kStandInClasses[] = {L"Windows.UI.Notifications.ToastNotificationManager",
                                          L"Windows.Foundation.Collections.StringMap"};
const wchar_t kStandInDll[] = L"vexal_winrt_standin.dll";

int g_Failures = 0;

void Check(bool holds, const char* what) {
    std::printf("   %s %s\n", holds ? "ok  " : "FAIL", what);
    if (!holds) ++g_Failures;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring ExecutablePath() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), length);
}

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

// A value of HKEY_CURRENT_USER as the registry API reads it back, with its exact byte count.
struct RegistryString {
    bool Found = false;
    DWORD Type = 0;
    DWORD Bytes = 0;
    std::wstring Text;
};

RegistryString ReadUserValue(const wchar_t* key, const wchar_t* name) {
    RegistryString value;
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof buffer;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.Type, buffer, &bytes) !=
        ERROR_SUCCESS)
        return value;
    value.Found = true;
    value.Bytes = bytes;
    value.Text.assign(buffer, bytes / sizeof(wchar_t) - (bytes >= sizeof(wchar_t) ? 1 : 0));
    return value;
}

bool IsString(const RegistryString& value, const std::wstring& text) {
    return value.Found && value.Type == REG_SZ && value.Text == text && value.Bytes == 2 * (text.size() + 1);
}

// A run starts from a registry without the library's values, with an icon value it must delete,
// and with exactly the runtime classes of its pass.
void PrepareRegistry(bool standIn) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kIdentityKey);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\CLSID\\{95393387-6626-8136-4610-000000000000}");
    const wchar_t icon[] = L"C:\\old.png";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kIdentityKey, L"IconUri", REG_SZ, icon, sizeof icon);
    const std::wstring dll = Folder(ExecutablePath()) + kStandInDll;
    for (const wchar_t* name : kStandInClasses) {
        const std::wstring key = std::wstring(kRuntimeClasses) + name;
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        if (standIn)
            ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DllPath", REG_SZ, dll.c_str(),
                              static_cast<DWORD>(2 * (dll.size() + 1)));
    }
}

struct Click {
    std::wstring Argument;
    std::map<std::wstring, std::wstring> Inputs;
};
std::vector<Click> g_Clicks;

void RecordClick(DesktopNotificationActivatedEventArgsCompat args) {
    Click click{args.Argument, {}};
    if (args.UserInput)
        for (const auto& entry : args.UserInput) click.Inputs[std::wstring(entry.Key())] = std::wstring(entry.Value());
    g_Clicks.push_back(click);
}

// As on Linux, a host's catch of std::exception does not take the library's HRESULT error.
static_assert(!std::is_base_of_v<std::exception, vexal::HresultError>,
              "vexal::HresultError is caught by its own name, before std::exception");

// The HRESULT the call raised as vexal::HresultError; 0 when it returned; 1, 2 or 3 for a
// std::exception, a text or anything else. The clauses are the host's recipe, in its order.
template <class Call>
HRESULT Raised(Call&& call) {
    try {
        call();
        return 0;
    } catch (const vexal::HresultError& error) {
        return error.code();
    } catch (const std::exception&) {
        return 1;
    } catch (const char*) {
        return 2;
    } catch (...) {
        return 3;
    }
}

HRESULT RequestNotification() {
    return Raised([] {
        ProcessDesktopNotification(QString::fromWCharArray(L"Vexal \u00e9preuve"),
                                   {QStringLiteral("line one"), QStringLiteral("line two")}, &RecordClick);
    });
}

void CheckRegistry() {
    const std::wstring command = L"\"" + ExecutablePath() + L"\" -BarActivated";
    Check(IsString(ReadUserValue(kServerKey, nullptr), command),
          "LocalServer32 default value: quoted executable path, space, -BarActivated");
    Check(IsString(ReadUserValue(kIdentityKey, L"DisplayName"), L"Vexal \u00e9preuve"),
          "DisplayName: the display name, UTF-16 unchanged");
    Check(!ReadUserValue(kIdentityKey, L"IconUri").Found, "IconUri deleted");
    Check(IsString(ReadUserValue(kIdentityKey, L"IconBackgroundColor"), L""),
          "IconBackgroundColor: empty string (terminator only)");
    Check(IsString(ReadUserValue(kIdentityKey, L"CustomActivator"), kActivatorClsid),
          "CustomActivator: the activator class id in braces");
}

// The activator's callback, through COM as the platform reaches it; null on failure.
INotificationActivationCallback* ActivatorCallback() {
    CLSID clsid;
    if (FAILED(::CLSIDFromString(kActivatorClsid, &clsid))) return nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr =
        ::CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    Check(SUCCEEDED(hr) && factory, "CoGetClassObject (local server) finds the registered class object");
    if (FAILED(hr) || !factory) return nullptr;
    INotificationActivationCallback* callback = nullptr;
    hr = factory->CreateInstance(nullptr, vexal::com::kIidNotificationActivationCallback,
                                 reinterpret_cast<void**>(&callback));
    factory->Release();
    Check(SUCCEEDED(hr) && callback, "the class object creates an activation callback");
    return SUCCEEDED(hr) ? callback : nullptr;
}

const NOTIFICATION_USER_INPUT_DATA kInputs[] = {{L"reply", L"<b>fish & chips</b> \"now\""}, {L"choice", L"2"}};
const wchar_t kClickArgument[] = L"action=viewConversation&conversationId=9813";

void PlainPass() {
    const HRESULT hr = RequestNotification();
    Check(hr == kClassNotRegistered, "ProcessDesktopNotification raises 0x80040154 (no toast manager)");
    CheckRegistry();
    if (INotificationActivationCallback* callback = ActivatorCallback()) {
        Check(callback->Activate(kApplicationId, kClickArgument, kInputs, 2) == S_OK, "Activate returns S_OK");
        Check(g_Clicks.empty(), "no handler is called: the forwarder was never installed");
        callback->Release();
    }

    int provided = 0;
    QVector<QJsonObject> windows;
    const HRESULT jump = Raised([&] {
        SetupJumpList(QStringLiteral("C:\\Games\\host.exe"), [&]() -> QVector<QJsonObject>& {
            ++provided;
            return windows;
        });
    });
    Check(jump == kClassNotRegistered, "SetupJumpList raises 0x80040154 (Wine has no task collection)");
    Check(provided == 0, "the window-list provider is not called");
}

std::wstring StandInLog() {
    HMODULE standIn = ::GetModuleHandleW(kStandInDll);
    auto log = reinterpret_cast<const wchar_t* (*)()>(
        reinterpret_cast<void (*)()>(standIn ? ::GetProcAddress(standIn, "VexalStandInLog") : nullptr));
    return log ? log() : L"(stand-in not loaded)";
}

void StandInPass() {
    const HRESULT hr = RequestNotification();
    Check(hr == kClassNotRegistered, "ProcessDesktopNotification raises 0x80040154 (no XML document)");
    const std::wstring log = StandInLog();
    std::printf("   stand-in log: %s\n", Narrow(log).c_str());
    Check(log == L"History;Clear(Microsoft.SampleCppWinRtApp);",
          "the history was cleared once, for the fixed application id");
    CheckRegistry();
    INotificationActivationCallback* callback = ActivatorCallback();
    if (!callback) return;

    Check(callback->Activate(kApplicationId, kClickArgument, kInputs, 2) == S_OK, "Activate returns S_OK");
    Check(g_Clicks.size() == 1, "the host's handler is called once");
    if (g_Clicks.size() == 1) {
        Check(g_Clicks[0].Argument == kClickArgument, "with the activation's argument text");
        const std::map<std::wstring, std::wstring> expected = {{kInputs[0].Key, kInputs[0].Value},
                                                               {kInputs[1].Key, kInputs[1].Value}};
        Check(g_Clicks[0].Inputs == expected, "and exactly its two user inputs, markup as it is");
    }
    Check(StandInLog() == log + L"StringMap;", "the user-input map came from the StringMap class");

    Check(callback->Activate(kApplicationId, kClickArgument, nullptr, 2) == E_POINTER,
          "Activate with null data and a count of 2 returns E_POINTER");
    Check(g_Clicks.size() == 1, "and calls nothing");
    callback->Release();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string pass = argc > 1 ? argv[1] : "";
    if (pass != "plain" && pass != "standin") {
        std::fprintf(stderr, "usage: notifications_host plain|standin\n");
        return 2;
    }
    // A host thread in a single-threaded apartment, as a GUI host has; clicks come through it.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "COM could not be initialised\n");
        return 1;
    }
    PrepareRegistry(pass == "standin");
    if (pass == "plain")
        PlainPass();
    else
        StandInPass();
    std::printf("   %s pass: %d failure(s)\n", pass.c_str(), g_Failures);
    // COM stays initialised: the library's class objects are registered for the process's life.
    return g_Failures == 0 ? 0 : 1;
}
