// The COM types that the activation classes implement, Windows side: the platform's own.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // the library uses std::min and std::max
#endif
#include <windows.h>
#include <unknwn.h>
#include <notificationactivationcallback.h>

#include <cstring>

#define VEXAL_COMCALL STDMETHODCALLTYPE

namespace vexal::com {

inline const IID kIidUnknown = __uuidof(IUnknown);
inline const IID kIidClassFactory = __uuidof(IClassFactory);
inline const IID kIidMarshal = __uuidof(IMarshal);
inline const IID kIidAgileObject = __uuidof(IAgileObject);
inline const IID kIidNotificationActivationCallback = __uuidof(INotificationActivationCallback);

inline bool SameGuid(const GUID& a, const GUID& b) noexcept {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace vexal::com
