// The seam's user-input map: kept apart from Platform.h because on Windows the map type is a
// Windows Runtime class, and the rest of the seam must build without the runtime's headers.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_PLATFORM_MAP_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_PLATFORM_MAP_H

#include "Platform.h"
#include "VexalPlatformTypes.h"

namespace vexal::platform {

// A new, empty Windows.Foundation.Collections.StringMap.
HResult CreateStringMap(StringMap* map);
// IMap::Insert; an existing key takes the new value.
HResult InsertIntoMap(StringMap& map, const std::wstring& key, const std::wstring& value);

}  // namespace vexal::platform

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_PLATFORM_MAP_H
