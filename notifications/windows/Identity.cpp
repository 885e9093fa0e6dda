// Package identity, the registration guard, and the registration of the application id and its
// activator for the current user.
#include "Identity.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Text.h"
#include "WindowsState.h"
#include "platform/ComTypes.h"
#include "platform/Platform.h"

namespace vexal::windows {

using notifications::ToUtf16;
using notifications::Widen;
using platform::Check;

namespace {

// The longest package family name has 64 characters; one more for the terminator.
constexpr std::uint32_t kPackageFamilyNameCapacity = 64 + 1;
constexpr std::uint32_t kFirstPathCapacity = 100;
// Beyond the platform's longest path (32767 characters), so a platform that keeps answering
// "cut" cannot make the buffer grow without end.
constexpr std::uint32_t kLastPathCapacity = 65536;
constexpr std::uint32_t kClsidTextLength = 36;

struct ReleaseCom {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
};

}  // namespace

bool HasPackageIdentity() {
    WindowsState& state = State();
    if (!state.PackageIdentityKnown) {
        wchar_t name[kPackageFamilyNameCapacity] = {};
        std::uint32_t length = kPackageFamilyNameCapacity;
        state.PackageIdentity = platform::PackageFamilyName(&length, name) == platform::kErrorSuccess;
        state.PackageIdentityKnown = true;
    }
    return state.PackageIdentity;
}

void RequireRegistration() {
    if (!HasPackageIdentity() && State().ApplicationId.empty()) throw "Must call Register first.";
}

void Register(const std::wstring& applicationId, const std::wstring& displayName, ClassObjectMaker makeClassObject) {
    if (HasPackageIdentity()) return;
    State().ApplicationId = applicationId;
    const std::wstring clsid = RegisterActivator(makeClassObject);
    const std::wstring key = L"SOFTWARE\\Classes\\AppUserModelId\\" + State().ApplicationId;
    WriteRegistryString(key, L"DisplayName", displayName);
    platform::DeleteUserRegistryValue(key, L"IconUri");  // a value that is not there is fine
    WriteRegistryString(key, L"IconBackgroundColor", L"");
    WriteRegistryString(key, L"CustomActivator", L"{" + clsid + L"}");
}

std::wstring RegisterActivator(ClassObjectMaker makeClassObject) {
    const std::wstring clsid = DeriveActivatorClsid(State().ApplicationId);
    platform::Guid guid{};
    Check(platform::ParseClsid(L"{" + clsid + L"}", &guid));

    // Never revoked: the registration lasts as long as the process and holds the only reference.
    std::unique_ptr<IUnknown, ReleaseCom> factory(makeClassObject());
    std::uint32_t cookie = 0;
    const platform::HResult registered = platform::RegisterClassObject(
        guid, factory.get(), platform::kClsctxLocalServer, platform::kRegclsMultipleUse, &cookie);
    factory.reset();
    // COM now holds code of this library past any unload by the host: keep it mapped. A pin that
    // fails is tried again at the next registration.
    if (!platform::Failed(registered) && !State().ModulePinned)
        State().ModulePinned = platform::PinModule(&State()) == platform::kErrorSuccess;

    const std::wstring command = L"\"" + GetExecutablePath() + L"\" " + Widen("-BarActivated");
    WriteRegistryString(L"SOFTWARE\\Classes\\CLSID\\{" + clsid + L"}\\LocalServer32", L"", command);
    return clsid;
}

std::wstring DeriveActivatorClsid(const std::wstring& applicationId) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char16_t unit : ToUtf16(applicationId)) {
        for (unsigned byte : {unit & 0xFFu, static_cast<unsigned>(unit) >> 8}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    const std::wstring digits = std::to_wstring(hash);
    std::wstring text;
    std::size_t next = 0;
    for (std::uint32_t at = 0; at < kClsidTextLength; ++at) {
        if (at == 8 || at == 13 || at == 18 || at == 23)
            text.push_back(L'-');
        else
            text.push_back(next < digits.size() ? digits[next++] : L'0');
    }
    return text;
}

std::wstring GetExecutablePath() {
    std::vector<wchar_t> buffer(kFirstPathCapacity);
    auto read = [&] {
        const auto capacity = static_cast<std::uint32_t>(buffer.size());
        return std::min(platform::ModuleFileName(buffer.data(), capacity), capacity);
    };
    std::uint32_t length = read();
    while (length + 1 > buffer.size() && buffer.size() < kLastPathCapacity) {
        buffer.resize(buffer.size() * 2);
        length = read();
    }
    // Still cut at the last size: keep what precedes the terminator.
    length = std::min(length, static_cast<std::uint32_t>(buffer.size() - 1));
    return std::wstring(buffer.data(), length);
}

void WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& data) {
    const std::u16string units = ToUtf16(data);
    const auto bytes = static_cast<std::uint32_t>(2 * (units.size() + 1));
    platform::SetUserRegistryValue(subKey, valueName.empty() ? nullptr : &valueName, platform::kRegSz, units.c_str(),
                                   bytes);
}

}  // namespace vexal::windows
