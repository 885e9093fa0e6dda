// Windows side: process, package identity, the current user's registry and COM registration.
// Needs only the Win32 headers (no Qt, no Windows Runtime).
#include <windows.h>
#include <objbase.h>

#include <cstring>

#include "Platform.h"

namespace vexal::platform {
namespace {

// Same value as ERROR_CALL_NOT_IMPLEMENTED, so callers of PackageFamilyName can treat a missing
// export like a system error code.
constexpr Status kErrorCallNotImplemented = 120;

// GetPackageFamilyName exists from Windows 8 on, and not every SDK declares it: look it up.
using PackageFamilyNameFunction = LONG(WINAPI*)(HANDLE, UINT32*, PWSTR);

// Takes no module reference, so there is nothing to free: kernel32 stays loaded for the life of
// the process. The result is null where the export is absent.
PackageFamilyNameFunction FindPackageFamilyName() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel ? ::GetProcAddress(kernel, "GetPackageFamilyName") : nullptr;
    return reinterpret_cast<PackageFamilyNameFunction>(reinterpret_cast<void (*)()>(found));
}

CLSID ToClsid(const Guid& guid) {
    CLSID clsid;
    // Checks the size only; a reordered field in Guid would still compile and yield a wrong CLSID.
    static_assert(sizeof clsid == sizeof guid, "Guid has GUID's layout");
    std::memcpy(&clsid, &guid, sizeof clsid);
    return clsid;
}

}  // namespace

std::uint32_t ModuleFileName(wchar_t* buffer, std::uint32_t capacity) {
    // A return of 0 means failure, and a return equal to capacity means the path was cut off, so
    // callers must check for both.
    return ::GetModuleFileNameW(nullptr, buffer, capacity);
}

Status PackageFamilyName(std::uint32_t* length, wchar_t* buffer) {
    // Looked up once, on the first call; the initialisation of a local static is thread-safe.
    static const PackageFamilyNameFunction function = FindPackageFamilyName();
    if (!function) return kErrorCallNotImplemented;
    // Counts characters with the terminator. A too small buffer gives ERROR_INSUFFICIENT_BUFFER
    // and the needed length, so a caller can ask with 0 first and then call again. The early
    // return above leaves *length untouched.
    UINT32 capacity = *length;
    const LONG status = function(::GetCurrentProcess(), &capacity, buffer);
    *length = capacity;
    return status;
}

Status PinModule(const void* address) {
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the second argument any address inside the module instead of a name. A
    // pinned module stays loaded until the process ends, whatever FreeLibrary calls follow.
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             static_cast<LPCWSTR>(address), &module))
        return kErrorSuccess;
    return static_cast<Status>(::GetLastError());
}

Status SetUserRegistryValue(const std::wstring& subKey, const std::wstring* valueName, std::uint32_t type,
                            const void* data, std::uint32_t bytes) {
    // Creates the subkey when it is missing. A null valueName writes the key's default value, and
    // for strings bytes must include the terminator.
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName ? valueName->c_str() : nullptr, type, data,
                             bytes);
}

Status DeleteUserRegistryValue(const std::wstring& subKey, const std::wstring& valueName) {
    // A value that does not exist comes back as ERROR_FILE_NOT_FOUND, not as success.
    return ::RegDeleteKeyValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName.c_str());
}

HResult ParseClsid(const std::wstring& text, Guid* clsid) {
    CLSID parsed;
    const HRESULT hr = ::CLSIDFromString(text.c_str(), &parsed);
    // On failure *clsid keeps its old content, so callers must test the result before using it.
    if (SUCCEEDED(hr)) std::memcpy(clsid, &parsed, sizeof parsed);
    return hr;
}

HResult RegisterClassObject(const Guid& clsid, IUnknown* object, std::uint32_t context, std::uint32_t flags,
                            std::uint32_t* cookie) {
    // Starts at 0 so that a failed registration hands out 0, not garbage. CoRevokeClassObject
    // needs this cookie later.
    DWORD registration = 0;
    const HRESULT hr = ::CoRegisterClassObject(ToClsid(clsid), object, context, flags, &registration);
    *cookie = registration;
    return hr;
}

HResult CreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) {
    return ::CoCreateFreeThreadedMarshaler(outer, marshaler);
}

}  // namespace vexal::platform
