// The COM types that the activation classes implement, chosen here: the platform's own on
// Windows, our definitions with the platform's names, layouts and values elsewhere, so the same
// class code builds over the real platform and over the stand-in.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_COM_TYPES_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_COM_TYPES_H

#if defined(_WIN32)
#  include "win/WinComTypes.h"
#else
#  include "standin/StandInComTypes.h"
#endif

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_COM_TYPES_H
