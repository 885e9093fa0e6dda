// Windows side: the shell's destination list, object collection, shell links and property
// store. Needs only the Win32 headers (no Qt, no Windows Runtime).
#include <windows.h>
#include <objbase.h>
#include <objectarray.h>
#include <propidl.h>
#include <propsys.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <new>

#include "Platform.h"

namespace vexal::platform {

// Each handle owns one reference to its COM object.
struct DestinationList {
    ICustomDestinationList* Com = nullptr;
    ~DestinationList() {
        // `Com` is still null when creation failed and `HandOut` deletes the handle.
        if (Com) Com->Release();
    }
};
struct ObjectCollection {
    IObjectCollection* Com = nullptr;
    // The same collection seen through IObjectArray, the type that `AddUserTasks` takes. It is a
    // second counted reference and is released separately.
    IObjectArray* Array = nullptr;
    ~ObjectCollection() {
        if (Array) Array->Release();
        if (Com) Com->Release();
    }
};
struct ShellLink {
    IShellLinkW* Com = nullptr;
    ~ShellLink() {
        if (Com) Com->Release();
    }
};
struct PropertyStore {
    IPropertyStore* Com = nullptr;
    ~PropertyStore() {
        if (Com) Com->Release();
    }
};

namespace {

// The identifiers the library holds itself rather than taking them from an import library.
const CLSID kClsidDestinationList = {0x77F10CF0, 0x3DB5, 0x4966, {0xB5, 0x20, 0xB7, 0xC5, 0x4F, 0xD3, 0x5E, 0xD6}};
const IID kIidCustomDestinationList = {0x6332DEBF, 0x87B5, 0x4670, {0x90, 0xC0, 0x5E, 0x57, 0xB4, 0x08, 0xA4, 0x9E}};
const IID kIidObjectArray = {0x92CA9DCD, 0x5622, 0x4BBA, {0xA8, 0x05, 0x5E, 0x9F, 0x54, 0x1B, 0xD8, 0xC9}};
const CLSID kClsidEnumerableObjectCollection = {
    0x2D3468C1, 0x36A7, 0x43B6, {0xAC, 0x24, 0xD3, 0xF0, 0x2F, 0xD9, 0x60, 0x7A}};
const IID kIidObjectCollection = {0x5632B1A4, 0xE38A, 0x400A, {0x92, 0x8A, 0xD4, 0xCD, 0x63, 0x23, 0x02, 0x95}};
const CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
const PROPERTYKEY kTitle = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};
const PROPERTYKEY kIsDestListSeparator = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 6};

// `iid` must name the same interface as `Interface`: the cast to `void**` hides a mismatch from
// the compiler.
template <class Interface>
HResult Create(const CLSID& clsid, DWORD context, const IID& iid, Interface** object) {
    *object = nullptr;
    return ::CoCreateInstance(clsid, nullptr, context, iid, reinterpret_cast<void**>(object));
}

// Runs `make` for a handle that is handed out only when the call succeeded.
template <class Handle, class Make>
HResult HandOut(Handle** out, Make&& make) {
    *out = nullptr;
    // Without `nothrow` a lack of memory would leave as an exception; this way it becomes an
    // HRESULT like other failures.
    Handle* handle = new (std::nothrow) Handle();
    if (!handle) return E_OUTOFMEMORY;
    const HResult hr = make(*handle);
    if (FAILED(hr)) {
        // The handle's destructor releases whatever `make` had obtained before it failed, so the
        // lambdas need no clean-up of their own.
        delete handle;
        return hr;
    }
    *out = handle;
    return hr;
}

}  // namespace

HResult CreateDestinationList(DestinationList** list) {
    return HandOut(list, [](DestinationList& made) {
        return Create(kClsidDestinationList, CLSCTX_INPROC_SERVER, kIidCustomDestinationList, &made.Com);
    });
}

// Opens the list for building, and has to come before `AddUserTasks` and `CommitList`. The slot
// count and the array of removed items are required by the interface but not used, so the array is
// released at once; after a failure it may be null.
HResult BeginList(DestinationList* list) {
    UINT minimumSlots = 0;
    IObjectArray* removed = nullptr;
    const HRESULT hr = list->Com->BeginList(&minimumSlots, kIidObjectArray, reinterpret_cast<void**>(&removed));
    if (removed) removed->Release();
    return hr;
}

HResult AddUserTasks(DestinationList* list, ObjectCollection* tasks) { return list->Com->AddUserTasks(tasks->Array); }

HResult CommitList(DestinationList* list) { return list->Com->CommitList(); }

HResult CreateObjectCollection(ObjectCollection** collection) {
    return HandOut(collection, [](ObjectCollection& made) {
        HRESULT hr = Create(kClsidEnumerableObjectCollection, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                            kIidObjectCollection, &made.Com);
        // If this second step fails, `Com` is already set, and `HandOut` releases it along with
        // the handle.
        if (SUCCEEDED(hr)) hr = made.Com->QueryInterface(kIidObjectArray, reinterpret_cast<void**>(&made.Array));
        return hr;
    });
}

HResult AddObject(ObjectCollection* collection, ShellLink* link) { return collection->Com->AddObject(link->Com); }

HResult CreateShellLink(ShellLink** link) {
    return HandOut(
        link, [](ShellLink& made) { return Create(kClsidShellLink, CLSCTX_INPROC_SERVER, kIidShellLinkW, &made.Com); });
}

HResult SetWorkingDirectory(ShellLink* link, const std::wstring& directory) {
    return link->Com->SetWorkingDirectory(directory.c_str());
}
HResult SetPath(ShellLink* link, const std::wstring& path) { return link->Com->SetPath(path.c_str()); }
HResult SetArguments(ShellLink* link, const std::wstring& arguments) {
    return link->Com->SetArguments(arguments.c_str());
}
HResult SetDescription(ShellLink* link, const std::wstring& description) {
    return link->Com->SetDescription(description.c_str());
}

// The store is another interface of the link object itself, so properties set through it belong to
// that link. Its reference also keeps the link's COM object alive after the `ShellLink` handle is
// released.
HResult GetPropertyStore(ShellLink* link, PropertyStore** store) {
    return HandOut(store, [link](PropertyStore& made) {
        return link->Com->QueryInterface(kIidPropertyStore, reinterpret_cast<void**>(&made.Com));
    });
}

HResult SetTitle(PropertyStore* store, const std::wstring& title) {
    PROPVARIANT value;
    PropVariantInit(&value);
    // PropVariantClear frees the string with the COM task allocator, so the copy has to come from
    // that allocator too, as SHStrDupW's does.
    HRESULT hr = ::SHStrDupW(title.c_str(), &value.pwszVal);
    if (SUCCEEDED(hr)) {
        // The type is set only once the copy exists. If copying fails, the variant is still empty
        // and clearing it frees nothing.
        value.vt = VT_LPWSTR;
        hr = store->Com->SetValue(kTitle, value);
    }
    ::PropVariantClear(&value);
    return hr;
}

HResult SetSeparator(PropertyStore* store) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a plain `true` would not be the same value.
    value.boolVal = VARIANT_TRUE;
    const HRESULT hr = store->Com->SetValue(kIsDestListSeparator, value);
    ::PropVariantClear(&value);
    return hr;
}

// Values set on the store are kept only after this call, so it comes after `SetTitle` or
// `SetSeparator`.
HResult CommitProperties(PropertyStore* store) { return store->Com->Commit(); }

// Deleting the handle gives up only its own references; the COM object stays while others hold it.
// A null handle is accepted, since `delete` ignores it.
void Release(DestinationList* object) noexcept { delete object; }
void Release(ObjectCollection* object) noexcept { delete object; }
void Release(ShellLink* object) noexcept { delete object; }
void Release(PropertyStore* object) noexcept { delete object; }

}  // namespace vexal::platform
