// The COM types that the activation classes implement, Windows side: the platform's own.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_WIN_WIN_COM_TYPES_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_WIN_WIN_COM_TYPES_H

#ifndef NOMINMAX
#  define NOMINMAX  // the library uses std::min and std::max
#endif
#include <windows.h>
#include <unknwn.h>

#include <cstring>

#if VEXAL_HAVE_NOTIFICATION_ACTIVATION_CALLBACK_H
#  include <notificationactivationcallback.h>
#else
// Older SDKs (mingw-w64 10) lack the activation callback header; these are the platform's
// documented names, layout and interface id.
typedef struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
} NOTIFICATION_USER_INPUT_DATA;

// Like every COM interface it has no virtual destructor: objects die through Release.
#  if defined(__GNUC__)
#    pragma GCC diagnostic push
#    pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#  endif
struct INotificationActivationCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                               const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) = 0;
};
#  if defined(__GNUC__)
#    pragma GCC diagnostic pop
#  endif
#endif

#define VEXAL_COMCALL STDMETHODCALLTYPE

namespace vexal::com {

inline const IID kIidUnknown = __uuidof(IUnknown);
inline const IID kIidClassFactory = __uuidof(IClassFactory);
inline const IID kIidMarshal = __uuidof(IMarshal);
inline const IID kIidAgileObject = __uuidof(IAgileObject);
inline const IID kIidNotificationActivationCallback = {
    0x53E31837, 0x6600, 0x4A81, {0x93, 0x95, 0x75, 0xCF, 0xFE, 0x74, 0x6F, 0x94}};

inline bool SameGuid(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace vexal::com

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_WIN_WIN_COM_TYPES_H
