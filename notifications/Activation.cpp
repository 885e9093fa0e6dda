/*
 * Turns a COM activation of a notification into a call of a stored handler. The class factory
 * creates callback objects, and their Activate packs the launch arguments and user input into one
 * value for the activation handler; forwarder passes such a value on to the host handler. Both
 * handlers sit in the shared State() and are copied or swapped under HandlerLock, but they run
 * with the lock released, so a handler may install another without deadlocking on it.
 */
#include "Activation.h"

#include <utility>

#include "Identity.h"
#include "platform/PlatformMap.h"

namespace vexal::notifications {
namespace {

template <class Handler>
Handler CopyUnderLock(const Handler& slot) {
  // The returned copy is made before `hold` is destroyed, so a concurrent swap can't disturb it.
  std::lock_guard<std::mutex> hold(State().HandlerLock);
  return slot;
}

// The old handler is destroyed after the lock is let go: its destructor is host code.
template <class Handler>
void ReplaceUnderLock(Handler& slot, Handler replacement) {
  {
    std::lock_guard<std::mutex> hold(State().HandlerLock);
    slot.swap(replacement);
  }
}

}  // namespace

template <class Interface>
AgileObject<Interface>::AgileObject(const IID& ownInterface) : m_OwnInterface(ownInterface) {
  // The marshaler only remembers us; on failure the object is merely not agile through IMarshal.
  if (platform::Failed(platform::CreateFreeThreadedMarshaler(static_cast<IUnknown*>(this),
                                                             &m_Marshaler)))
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
  // All three ids get the same pointer, which keeps COM identity stable; IAgileObject is a marker
  // that adds no methods.
  if (com::SameGuid(iid, m_OwnInterface) || com::SameGuid(iid, com::kIidUnknown) ||
      com::SameGuid(iid, com::kIidAgileObject)) {
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  // No AddRef here: the marshaler's QueryInterface counts the reference it hands out.
  if (com::SameGuid(iid, com::kIidMarshal) && m_Marshaler)
    return m_Marshaler->QueryInterface(iid, object);
  return E_NOINTERFACE;
}

template class AgileObject<INotificationActivationCallback>;
template class AgileObject<IClassFactory>;

callback::callback() : AgileObject(com::kIidNotificationActivationCallback) {}

HRESULT callback::Activate(LPCWSTR, LPCWSTR invokedArgs, const NOTIFICATION_USER_INPUT_DATA* data,
                           ULONG count) {
  try {
    const ActivationHandlerFunction handler = CopyUnderLock(State().ActivationHandler);
    // Checked before the input, so without a handler even a null `data` with a nonzero count
    // succeeds.
    if (!handler) return S_OK;
    if (count != 0 && !data) return E_POINTER;

    DesktopNotificationActivatedEventArgsCompat args{invokedArgs ? invokedArgs : L"", nullptr};
    HRESULT hr = platform::CreateStringMap(&args.UserInput);
    if (platform::Failed(hr)) return hr;
    for (ULONG i = 0; i < count; ++i) {
      // Null keys and values become empty strings. A failed insert returns before the handler
      // runs, so it never sees a partly filled map.
      hr = platform::InsertIntoMap(args.UserInput, data[i].Key ? data[i].Key : L"",
                                   data[i].Value ? data[i].Value : L"");
      if (platform::Failed(hr)) return hr;
    }
    handler(args);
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
    // Drops the creation reference: on success the count goes 1, 2, 1 and the caller owns the
    // object; for an unsupported iid it goes 1, 0 and the object is gone.
    instance->Release();
    return hr;
  } catch (...) {
    return platform::CurrentExceptionHresult();
  }
}

HRESULT callback_factory::LockServer(BOOL) { return S_OK; }

IUnknown* NewCallbackFactory() { return static_cast<IClassFactory*>(new callback_factory()); }

void SetActivationHandler(ActivationHandlerFunction handler) {
  // Comes before the swap, so if it throws, the previous handler stays installed.
  RequireRegistration();
  ReplaceUnderLock(State().ActivationHandler, std::move(handler));
}

void SetHostHandler(DesktopNotificationHandler handler) {
  ReplaceUnderLock(State().HostHandler, std::move(handler));
}

void forwarder(DesktopNotificationActivatedEventArgsCompat args) {
  const DesktopNotificationHandler host = CopyUnderLock(State().HostHandler);
  // With no host handler stored, the activation is dropped silently.
  if (host) host(std::move(args));
}

}  // namespace vexal::notifications
