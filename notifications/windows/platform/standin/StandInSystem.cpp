// Stand-in: the machine itself, calls and failures, process, registry, COM and the user-input map.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>
#include <thread>

#include "PlatformMap.h"
#include "StandInComTypes.h"
#include "StandInState.h"

namespace vexal::standin {
namespace {

// Plays the machine in memory, so that the platform calls can run and fail on demand. The platform
// functions pass through `Injected`, which logs the call and may answer with a planned failure;
// after that they read or change the one shared `Machine` under `Lock`. `Injected` takes that same
// mutex itself, so it has to run before the caller locks. `Click` goes the opposite way: on a
// second thread it follows the registry to a CLSID, the CLSID to a registered class object, and
// that object's factory to the activation callback. `Reset` returns the machine to its starting
// state between runs.
std::atomic<int> g_LiveObjects{0};

// Plain Win32 codes, returned as `Status`. They are positive, so a test such as `hr < 0` does not
// see them as failures.
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorModNotFound = 126;
constexpr std::int32_t kErrorInsufficientBuffer = 122;
constexpr std::int32_t kAppModelErrorNoPackage = 15700;

// The platform's free-threaded marshaler, aggregated: its IMarshal hands every IUnknown call to
// the outer object; the non-delegating unknown keeps the marshaler's own count.
class FreeThreadedMarshaler final : public IUnknown {
   public:
    // The count starts at 1, and that first reference belongs to whoever asked for the marshaler.
    // `outer` is stored without AddRef.
    explicit FreeThreadedMarshaler(IUnknown* outer) : m_Marshal(outer) { ++g_LiveObjects; }
    FreeThreadedMarshaler(const FreeThreadedMarshaler&) = delete;
    FreeThreadedMarshaler& operator=(const FreeThreadedMarshaler&) = delete;
    virtual ~FreeThreadedMarshaler() { --g_LiveObjects; }

    // Answers for the marshaler itself, not for the outer object: IUnknown gives this object's own
    // identity, IMarshal the inner part. Any other interface leaves `*object` null.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (com::SameGuid(iid, com::kIidUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (com::SameGuid(iid, com::kIidMarshal)) {
            *object = static_cast<IMarshal*>(&m_Marshal);
            // This call is forwarded to the outer object, so an IMarshal pointer keeps the outer
            // object alive. Its later Release goes the same way, which keeps both counts balanced.
            m_Marshal.AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_References; }
    ULONG Release() override {
        // Tests the value that the atomic decrement returned. Reading the counter again could let
        // two threads both see zero and delete twice.
        const ULONG left = --m_References;
        if (left == 0) delete this;
        return left;
    }

   private:
    class Marshal final : public IMarshal {
       public:
        explicit Marshal(IUnknown* outer) : m_Outer(outer) {}
        virtual ~Marshal() = default;
        // Asking the IMarshal part for IUnknown yields the outer object's identity, as COM
        // aggregation requires.
        HRESULT QueryInterface(REFIID iid, void** object) override { return m_Outer->QueryInterface(iid, object); }
        ULONG AddRef() override { return m_Outer->AddRef(); }
        ULONG Release() override { return m_Outer->Release(); }

       private:
        // Not counted: the outer object normally holds the marshaler, and a reference back would
        // form a cycle in which neither is ever freed.
        IUnknown* m_Outer;
    };

    Marshal m_Marshal;
    std::atomic<ULONG> m_References{1};
};

// Returns 0 to 15, or -1 for a character that is no hexadecimal digit.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the only form CLSIDFromString takes without a lookup.
bool ParseGuidText(const std::wstring& text, platform::Guid& guid) {
    // 38 is 32 digits, 4 hyphens and 2 braces. With the length fixed here, the loop can index
    // without further checks: its last pair sits at 35 and 36, just before the closing brace.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    std::uint8_t bytes[16];
    std::size_t at = 1;
    for (int i = 0; i < 16; ++i) {
        // Positions count the opening brace as 0, so the first eight digits fill 1 to 8 and the
        // first hyphen is at 9.
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != L'-') return false;
            ++at;
        }
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) return false;
        // Two digits make one byte: "1F" gives 1 * 16 + 15 = 31.
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        at += 2;
    }
    // The first three fields are built by value, highest byte first, so 12 34 56 78 becomes
    // 0x12345678 whatever the host's byte order. The casts come before the shifts because a byte
    // of 0x80 or more, shifted by 24 as an int, would reach the sign bit. `guid` is first written
    // here, so text that fails leaves it untouched.
    guid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    // The last field is a byte array and keeps the order of the text.
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

// Turns UTF-16 units into wide text, ending at the first zero unit, so the terminator stored with
// a registry string does not become part of the result.
std::wstring FromUnits(const std::u16string& units) {
    std::wstring text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
            const char32_t low = units[++i];
            // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
    return text;
}

// Finds the activator registered for `applicationId` and calls it, returning the code of the first
// step that fails. A missing key, value or class object gives REGDB_E_CLASSNOTREG, and a value
// that is no GUID gives CO_E_CLASSSTRING.
HResult Activate(const std::wstring& applicationId, const std::wstring& arguments, const UserInputs& inputs) {
    IUnknown* object = nullptr;
    {
        // Held for the lookup only. The COM calls below run the application's code, which may call
        // platform functions that take this mutex, and it is not recursive.
        std::lock_guard<std::mutex> hold(Lock());
        auto key = State().Registry.find(L"SOFTWARE\\Classes\\AppUserModelId\\" + applicationId);
        if (key == State().Registry.end()) return REGDB_E_CLASSNOTREG;
        auto activator = key->second.find(L"CustomActivator");
        if (activator == key->second.end()) return REGDB_E_CLASSNOTREG;
        platform::Guid clsid{};
        if (!ParseGuidText(FromUnits(activator->second.Units()), clsid)) return CO_E_CLASSSTRING;
        const auto& table = State().ClassObjects;
        // Searches from the newest entry back, so when a CLSID was registered twice the later
        // registration wins. Entries without the local-server bit are passed over.
        auto found = std::find_if(table.rbegin(), table.rend(), [&](const ClassObject& entry) {
            return std::memcmp(&entry.Clsid, &clsid, sizeof clsid) == 0 &&
                   (entry.Context & platform::kClsctxLocalServer) != 0;
        });
        if (found == table.rend()) return REGDB_E_CLASSNOTREG;
        object = found->Object;
        // Keeps the object alive once the lock is gone, since `Reset` may drop the table's own
        // reference at any moment after that.
        object->AddRef();
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = object->QueryInterface(com::kIidClassFactory, reinterpret_cast<void**>(&factory));
    // Released before `hr` is examined, so the failing path gives back the reference too. The
    // factory below is treated alike.
    object->Release();
    if (hr < 0) return hr;
    INotificationActivationCallback* callback = nullptr;
    hr = factory->CreateInstance(nullptr, com::kIidNotificationActivationCallback, reinterpret_cast<void**>(&callback));
    factory->Release();
    if (hr < 0) return hr;
    // The entries only point into the strings of `inputs`; they are valid for the length of the
    // call and no longer.
    std::vector<NOTIFICATION_USER_INPUT_DATA> data;
    for (const auto& [key, value] : inputs) data.push_back({key.c_str(), value.c_str()});
    // Without inputs the callback receives a null pointer and a count of 0.
    hr = callback->Activate(applicationId.c_str(), arguments.c_str(), data.empty() ? nullptr : data.data(),
                            static_cast<ULONG>(data.size()));
    callback->Release();
    return hr;
}

}  // namespace

// A local static is built on first use, even when several threads arrive together. The mutex is
// not recursive, so a holder must not call anything that locks again.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Use the reference only while holding `Lock`. `Reset` assigns over the object, so iterators into
// its containers do not survive that either.
Machine& State() {
    static Machine machine;
    return machine;
}

// The call list expands to one case per entry: an entry `Show` becomes `case Call::Show: return
// "Show";`.
const char* Name(Call call) {
    switch (call) {
#define VEXAL_STANDIN_NAME(name) \
  case Call::name:               \
    return #name;
        VEXAL_STANDIN_CALLS(VEXAL_STANDIN_NAME)
#undef VEXAL_STANDIN_NAME
    }
    return "(not a call)";
}

// Counts and logs the call, then returns the planned code or 0. With Skip 1 and Times 2 the first
// call passes, the second and third fail, and later ones pass again.
std::int32_t Injected(Call call) {
    std::lock_guard<std::mutex> hold(Lock());
    ++State().Calls[call];
    State().CallLog.push_back(call);
    auto found = State().Failures.find(call);
    if (found == State().Failures.end()) return 0;
    Failure& failure = found->second;
    if (failure.Skip > 0) {
        --failure.Skip;
        return 0;
    }
    if (failure.Times == 0) return 0;
    // A negative `Times` is never counted down, so that failure lasts until it is replaced or the
    // machine is reset.
    if (failure.Times > 0) --failure.Times;
    return failure.Code;
}

// Shares its counter with the marshaler above, so both kinds of object show up in `LiveObjects`.
Object::Object() { ++g_LiveObjects; }
Object::~Object() { --g_LiveObjects; }

// `Reset` does not zero this number; it falls only as objects are destroyed.
int LiveObjects() { return g_LiveObjects.load(); }

void Reset() {
    // The table is swapped out under the lock and its references are given up after it. A final
    // Release runs a destructor, which must be free to use the platform functions.
    std::vector<ClassObject> held;
    {
        std::lock_guard<std::mutex> hold(Lock());
        held.swap(State().ClassObjects);
        State() = Machine{};
    }
    for (const ClassObject& entry : held) entry.Object->Release();
}

void SetPackageIdentity(bool packaged) {
    std::lock_guard<std::mutex> hold(Lock());
    State().Packaged = packaged;
}

void SetExecutablePath(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(Lock());
    State().ExecutablePath = path;
}

// Replaces an earlier plan for the same call, including whatever was left of its counts.
void InjectFailure(Call call, std::int32_t code, int skip, int times) {
    std::lock_guard<std::mutex> hold(Lock());
    State().Failures[call] = Failure{code, skip, times};
}

// Uses `find` because indexing would add an entry for a call that was never made.
int CallCount(Call call) {
    std::lock_guard<std::mutex> hold(Lock());
    auto found = State().Calls.find(call);
    return found == State().Calls.end() ? 0 : found->second;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<Call> CallLog() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().CallLog;
}

std::vector<const void*> PinnedModules() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().PinnedModules;
}

std::vector<std::uint32_t> ModuleFileNameCapacities() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().ModuleFileNameCapacities;
}

// Reads little-endian pairs and drops an odd last byte. The bytes 41 00 00 00 give 'A' and a zero
// unit: the terminator is kept.
std::u16string RegistryValue::Units() const {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(Bytes[i] | Bytes[i + 1] << 8));
    return units;
}

// The inverse of `Units`, with a zero unit added: "A" becomes 41 00 00 00.
std::vector<std::uint8_t> RegSzBytes(const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

RegistryKeys Registry() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().Registry;
}

std::vector<RegistryEvent> RegistryLog() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().RegistryLog;
}

// Skips `Injected` and the registry log, so values prepared this way are not mistaken for writes
// by the code under test.
void PutRegistryValue(const std::wstring& key, const std::wstring& name, const RegistryValue& value) {
    std::lock_guard<std::mutex> hold(Lock());
    State().Registry[key][name] = value;
}

std::vector<ClassObject> ClassObjects() {
    std::lock_guard<std::mutex> hold(Lock());
    return State().ClassObjects;
}

// The callback runs on a thread other than the caller's. `join` has to come before `result` is
// read and keeps the captured references valid, but it also blocks the caller, so a callback must
// not wait for this thread.
HResult Click(const std::wstring& applicationId, const std::wstring& arguments, const UserInputs& inputs) {
    HResult result = S_OK;
    std::thread platformThread([&] { result = Activate(applicationId, arguments, inputs); });
    platformThread.join();
    return result;
}

}  // namespace vexal::standin

namespace vexal::platform {

using standin::Call;
using standin::Injected;
using standin::Lock;
using standin::State;

// Memory failure becomes `std::bad_alloc`, which `CurrentExceptionHresult` turns back into
// E_OUTOFMEMORY.
void ThrowHresult(HResult hr) {
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    throw HresultError(hr);
}

HResult CurrentExceptionHresult() noexcept {
    try {
        // Rethrows the exception being handled to sort it by type. Call this from inside a catch
        // block only: with no active exception, `throw;` ends the process.
        throw;
    } catch (const HresultError& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

std::uint32_t ModuleFileName(wchar_t* buffer, std::uint32_t capacity) {
    const bool fails = Injected(Call::GetModuleFileNameW) != 0;
    std::lock_guard<std::mutex> hold(Lock());
    State().ModuleFileNameCapacities.push_back(capacity);
    // A zero capacity must leave here, because `capacity - 1` below would wrap round to the
    // largest value. The capacity has been recorded by then, even for a failing call.
    if (fails || capacity == 0) return 0;
    const std::wstring& path = State().ExecutablePath;
    // Like the platform: a path that does not fit is cut, terminated, and `capacity` returned.
    const std::size_t fits = std::min<std::size_t>(path.size(), capacity - 1);
    std::copy_n(path.begin(), fits, buffer);
    buffer[fits] = L'\0';
    // A result equal to `capacity` means the path was cut. Ten characters fit a capacity of 11 and
    // return 10; with a capacity of 10, nine are copied and 10 is returned.
    return path.size() < capacity ? static_cast<std::uint32_t>(path.size()) : capacity;
}

// `length` counts characters including the terminator, goes in as the buffer's size and comes out
// as the size needed. A caller can ask with no buffer first, then allocate and call again.
Status PackageFamilyName(std::uint32_t* length, wchar_t* buffer) {
    if (Status injected = Injected(Call::GetPackageFamilyName)) return injected;
    std::lock_guard<std::mutex> hold(Lock());
    if (!State().Packaged) return standin::kAppModelErrorNoPackage;
    const std::wstring name = standin::kPackageFamilyName;
    const std::uint32_t needed = static_cast<std::uint32_t>(name.size() + 1);
    // Must be worked out before `*length` is overwritten with the needed size.
    const bool fits = *length >= needed && buffer != nullptr;
    *length = needed;
    if (!fits) return standin::kErrorInsufficientBuffer;
    std::copy(name.c_str(), name.c_str() + needed, buffer);
    return kErrorSuccess;
}

// `dladdr` finds the loaded module that contains `address`. Its base is only noted for
// `PinnedModules`.
Status PinModule(const void* address) {
    if (Status injected = Injected(Call::GetModuleHandleExW)) return injected;
    Dl_info module{};
    if (!address || ::dladdr(address, &module) == 0 || !module.dli_fbase) return standin::kErrorModNotFound;
    std::lock_guard<std::mutex> hold(Lock());
    State().PinnedModules.push_back(module.dli_fbase);
    return kErrorSuccess;
}

Status SetUserRegistryValue(const std::wstring& subKey, const std::wstring* valueName, std::uint32_t type,
                            const void* data, std::uint32_t bytes) {
    if (Status injected = Injected(Call::RegSetKeyValueW)) return injected;
    return standin::Guarded([&]() -> HResult {
        // A null name selects the key's default value, kept here under an empty name.
        const std::wstring name = valueName ? *valueName : std::wstring();
        const auto* first = static_cast<const std::uint8_t*>(data);
        std::lock_guard<std::mutex> hold(Lock());
        // `bytes` is a size in bytes, not characters, and an existing value is replaced together
        // with its type.
        State().Registry[subKey][name] = standin::RegistryValue{type, {first, first + bytes}};
        State().RegistryLog.push_back({false, subKey, name});
        return kErrorSuccess;
    });
}

Status DeleteUserRegistryValue(const std::wstring& subKey, const std::wstring& valueName) {
    if (Status injected = Injected(Call::RegDeleteKeyValueW)) return injected;
    std::lock_guard<std::mutex> hold(Lock());
    auto key = State().Registry.find(subKey);
    // A missing key and a missing value give the same answer, and neither reaches the log.
    // Removing the last value leaves the empty key in place.
    if (key == State().Registry.end() || key->second.erase(valueName) == 0) return standin::kErrorFileNotFound;
    State().RegistryLog.push_back({true, subKey, valueName});
    return kErrorSuccess;
}

HResult ParseClsid(const std::wstring& text, Guid* clsid) {
    if (HResult injected = Injected(Call::CLSIDFromString)) return injected;
    if (!clsid) return E_INVALIDARG;
    return standin::ParseGuidText(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HResult RegisterClassObject(const Guid& clsid, IUnknown* object, std::uint32_t context, std::uint32_t flags,
                            std::uint32_t* cookie) {
    if (HResult injected = Injected(Call::CoRegisterClassObject)) return injected;
    if (!object || !cookie) return E_INVALIDARG;
    return standin::Guarded([&]() -> HResult {
        std::lock_guard<std::mutex> hold(Lock());
        // The table holds its own reference until `Reset`. The cookie is the table's size after
        // the insertion, so the first one is 1 and 0 is not handed out.
        State().ClassObjects.push_back({clsid, object, context, flags});
        object->AddRef();
        *cookie = static_cast<std::uint32_t>(State().ClassObjects.size());
        return S_OK;
    });
}

HResult CreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) {
    if (!marshaler) return E_INVALIDARG;
    *marshaler = nullptr;
    // The out pointer is already null here, so a planned failure cannot leave the caller with a
    // stale one.
    if (HResult injected = Injected(Call::CoCreateFreeThreadedMarshaler)) return injected;
    return standin::Guarded([&]() -> HResult {
        *marshaler = new standin::FreeThreadedMarshaler(outer);
        return S_OK;
    });
}

HResult CreateStringMap(StringMap* map) {
    if (HResult injected = Injected(Call::StringMap)) return injected;
    return standin::Guarded([&]() -> HResult {
        *map = StringMap();
        return S_OK;
    });
}

HResult InsertIntoMap(StringMap& map, const std::wstring& key, const std::wstring& value) {
    if (HResult injected = Injected(Call::Insert)) return injected;
    return standin::Guarded([&]() -> HResult {
        map.Insert(key, value);
        return S_OK;
    });
}

}  // namespace vexal::platform
