// Test-only Windows Runtime classes for Wine, which has neither a toast notification manager nor
// a StringMap. Registered by the notifications host under the classes' own names, so the
// library's ordinary activation reaches them. Holds only what clearing the history and the
// user-input map need, and records what the library asked of it.
#include <windows.h>
#include <unknwn.h>

#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.UI.Notifications.h>

#include <mutex>
#include <string>

namespace {

namespace wf = winrt::Windows::Foundation;
namespace toast = winrt::Windows::UI::Notifications;

std::mutex g_LogLock;
std::wstring g_Log;

void Record(const std::wstring& entry) {
    std::lock_guard<std::mutex> hold(g_LogLock);
    g_Log += entry;
    g_Log += L';';
}

struct History : winrt::implements<History, toast::IToastNotificationHistory> {
    void Clear() { Record(L"Clear()"); }
    void Clear(const winrt::hstring& applicationId) { Record(L"Clear(" + std::wstring(applicationId) + L")"); }
    void RemoveGroup(const winrt::hstring&) { Unexpected(); }
    void RemoveGroup(const winrt::hstring&, const winrt::hstring&) { Unexpected(); }
    void Remove(const winrt::hstring&, const winrt::hstring&, const winrt::hstring&) { Unexpected(); }
    void Remove(const winrt::hstring&, const winrt::hstring&) { Unexpected(); }
    void Remove(const winrt::hstring&) { Unexpected(); }

   private:
    static void Unexpected() {
        Record(L"unexpected history call");
        throw winrt::hresult_not_implemented();
    }
};

struct ToastManager
    : winrt::implements<ToastManager, wf::IActivationFactory, toast::IToastNotificationManagerStatics2> {
    wf::IInspectable ActivateInstance() { throw winrt::hresult_not_implemented(); }
    toast::ToastNotificationHistory History() {
        Record(L"History");
        return winrt::make<::History>().as<toast::ToastNotificationHistory>();
    }
};

// The projection's own map, as the platform's StringMap is an IMap of strings.
struct StringMapFactory : winrt::implements<StringMapFactory, wf::IActivationFactory> {
    wf::IInspectable ActivateInstance() {
        Record(L"StringMap");
        return winrt::single_threaded_map<winrt::hstring, winrt::hstring>();
    }
};

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT __stdcall DllGetActivationFactory(void* classId, void** factory) noexcept try {
    *factory = nullptr;
    const auto& name = *reinterpret_cast<const winrt::hstring*>(&classId);
    if (name == L"Windows.UI.Notifications.ToastNotificationManager")
        *factory = winrt::detach_abi(winrt::make<ToastManager>().as<wf::IActivationFactory>());
    else if (name == L"Windows.Foundation.Collections.StringMap")
        *factory = winrt::detach_abi(winrt::make<StringMapFactory>().as<wf::IActivationFactory>());
    else
        return REGDB_E_CLASSNOTREG;
    return S_OK;
} catch (...) {
    return winrt::to_hresult();
}

// What the library asked for so far, each entry followed by ';'. Valid until the next call.
__declspec(dllexport) const wchar_t* VexalStandInLog() noexcept {
    static std::wstring copy;
    std::lock_guard<std::mutex> hold(g_LogLock);
    copy = g_Log;
    return copy.c_str();
}

}  // extern "C"
