// The COM types that the activation classes implement, stand-in side: our own definitions with
// the platform's names, layouts and values, so the same class code builds on both sides.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_COM_TYPES_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_COM_TYPES_H

#include <cstdint>
#include <cstring>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using LPCWSTR = const wchar_t*;

// The 4 + 2 + 2 + 8 bytes leave no padding, so SameGuid can compare two of these as raw memory; a
// field that brought in padding would break that.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;

#define VEXAL_COMCALL

constexpr HRESULT S_OK = 0;
// The codes from here on have the top bit set, so the cast makes them negative (0x80004002 becomes
// -2147467262), and platform::Failed tells failure from success by that sign alone.
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);

// The declaration order of the virtual methods is the order of their table slots, and derived
// interfaces append theirs after these three, so keep it in step with the platform's.
struct IUnknown {
    virtual HRESULT VEXAL_COMCALL QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG VEXAL_COMCALL AddRef() = 0;
    virtual ULONG VEXAL_COMCALL Release() = 0;

   protected:
    // Not virtual, because a virtual destructor would add entries to the method table; protected,
    // so that outside code cannot delete through an interface pointer.
    ~IUnknown() = default;  // objects go through Release
};

struct IClassFactory : IUnknown {
    // A non-null `outer` asks for aggregation; a class that does not support it answers
    // CLASS_E_NOAGGREGATION.
    virtual HRESULT VEXAL_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT VEXAL_COMCALL LockServer(BOOL lock) = 0;

   protected:
    ~IClassFactory() = default;
};

struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
};

struct INotificationActivationCallback : IUnknown {
    // `data` points to `count` consecutive key and value pairs. A click arrives on a thread of its
    // own, so an implementation cannot assume the host's thread.
    virtual HRESULT VEXAL_COMCALL Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                           const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) = 0;

   protected:
    ~INotificationActivationCallback() = default;
};

// The free-threaded marshaler's interface; the stand-in never marshals, so it has no methods.
struct IMarshal : IUnknown {
   protected:
    ~IMarshal() = default;
};

namespace vexal::com {

constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidMarshal = {0x00000003, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// A marker without methods of its own: an object that answers to it declares that it may be called
// directly from any apartment.
constexpr IID kIidAgileObject = {0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
constexpr IID kIidNotificationActivationCallback = {
    0x53E31837, 0x6600, 0x4A81, {0x93, 0x95, 0x75, 0xCF, 0xFE, 0x74, 0x6F, 0x94}};

inline bool SameGuid(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace vexal::com

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_COM_TYPES_H
