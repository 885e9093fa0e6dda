// Notification activation: the COM classes the platform calls on a click, which hand it on to
// the library's ActivationHandler.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_ACTIVATION_H
#define VEXAL_NOTIFICATIONS_WINDOWS_ACTIVATION_H

#include <atomic>

#include "platform/ComTypes.h"

namespace vexal::windows {

// The platform's COM interfaces have no virtual destructor: a COM object dies through Release,
// never through a base pointer's delete.
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Reference counting, IUnknown, IAgileObject and IMarshal (through the platform's free-threaded
// marshaler) for an object that offers one interface of its own. Starts with one reference.
template <class Interface>
class AgileObject : public Interface {
   public:
    AgileObject(const AgileObject&) = delete;
    AgileObject& operator=(const AgileObject&) = delete;

    HRESULT VEXAL_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG VEXAL_COMCALL AddRef() override { return ++m_References; }
    ULONG VEXAL_COMCALL Release() override {
        const ULONG left = --m_References;
        if (left == 0) delete this;
        return left;
    }

   protected:
    explicit AgileObject(const IID& ownInterface);
    virtual ~AgileObject();

   private:
    const IID& m_OwnInterface;
    std::atomic<ULONG> m_References{1};
    IUnknown* m_Marshaler = nullptr;  // null when the platform could not make one
};

// The activator: turns a click into a DesktopNotificationActivatedEventArgsCompat for the
// library's ActivationHandler.
class callback final : public AgileObject<INotificationActivationCallback> {
   public:
    callback();
    // S_OK, also when no handler is installed. Fails with the platform's HRESULT when the user
    // input map cannot be built, and with the HRESULT of an exception from the handler; no handler
    // is called then.
    HRESULT VEXAL_COMCALL Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                   const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) override;

   private:
    ~callback() override = default;
};

// The activator's class object: makes a new callback per request.
class callback_factory final : public AgileObject<IClassFactory> {
   public:
    callback_factory();
    HRESULT VEXAL_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT VEXAL_COMCALL LockServer(BOOL lock) override;

   private:
    ~callback_factory() override = default;
};

#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif

// A new callback_factory as IUnknown, with one reference for the caller.
IUnknown* NewCallbackFactory();

}  // namespace vexal::windows

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_ACTIVATION_H
