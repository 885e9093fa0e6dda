// The activator's COM classes: reference counting and agility, the factory, and Activate.
#include "Activation.h"

#include <utility>

#include "Desktop.h"
#include "platform/PlatformMap.h"

namespace vexal::windows {

template <class Interface>
AgileObject<Interface>::AgileObject(const IID& ownInterface) : m_OwnInterface(ownInterface) {
    // The marshaler only remembers us; on failure the object is merely not agile through IMarshal.
    if (platform::Failed(platform::CreateFreeThreadedMarshaler(static_cast<IUnknown*>(this), &m_Marshaler)))
        m_Marshaler = nullptr;
}

template <class Interface>
AgileObject<Interface>::~AgileObject() {
    if (m_Marshaler) m_Marshaler->Release();
}

template <class Interface>
HRESULT AgileObject<Interface>::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (com::SameGuid(iid, m_OwnInterface) || com::SameGuid(iid, com::kIidUnknown) ||
        com::SameGuid(iid, com::kIidAgileObject)) {
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    if (com::SameGuid(iid, com::kIidMarshal) && m_Marshaler) return m_Marshaler->QueryInterface(iid, object);
    return E_NOINTERFACE;
}

template class AgileObject<INotificationActivationCallback>;
template class AgileObject<IClassFactory>;

callback::callback() : AgileObject(com::kIidNotificationActivationCallback) {}

HRESULT callback::Activate(LPCWSTR, LPCWSTR invokedArgs, const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) {
    try {
        // Before a request installed its forwarder a click goes nowhere: not even a map is made.
        if (!desktop::ClicksWanted()) return S_OK;
        if (count != 0 && !data) return E_POINTER;

        DesktopNotificationActivatedEventArgsCompat args{invokedArgs ? invokedArgs : L"", nullptr};
        HRESULT hr = platform::CreateStringMap(&args.UserInput);
        if (platform::Failed(hr)) return hr;
        for (ULONG i = 0; i < count; ++i) {
            hr = platform::InsertIntoMap(args.UserInput, data[i].Key ? data[i].Key : L"",
                                         data[i].Value ? data[i].Value : L"");
            if (platform::Failed(hr)) return hr;
        }
        desktop::DeliverClick(std::move(args));
        return S_OK;
    } catch (...) {
        // Nothing may leave a COM method; the platform gets the failure instead.
        return platform::CurrentExceptionHresult();
    }
}

callback_factory::callback_factory() : AgileObject(com::kIidClassFactory) {}

HRESULT callback_factory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
        callback* instance = new callback();
        const HRESULT hr = instance->QueryInterface(iid, object);
        instance->Release();
        return hr;
    } catch (...) {
        return platform::CurrentExceptionHresult();
    }
}

HRESULT callback_factory::LockServer(BOOL) { return S_OK; }

IUnknown* NewCallbackFactory() { return static_cast<IClassFactory*>(new callback_factory()); }

}  // namespace vexal::windows
