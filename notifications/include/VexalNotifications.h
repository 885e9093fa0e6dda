// VexalNotifications64: desktop notifications with click delivery, and the taskbar jump list.
//
// Usage:
//   ProcessDesktopNotification(displayName, {"line 1", "line 2"}, [](auto args) { ... });
//   SetupJumpList(executablePath, [&]() -> QVector<QJsonObject>& { return windows; });
//
// Binary rule: both exports are plain, unmangled names whose parameters are Qt, standard-library
// and Windows Runtime projection types. A host must use the same compiler, the same C++ runtime
// and the same Qt 5 build as this DLL; the MinGW build shares libstdc++-6.dll, libgcc_s_seh-1.dll
// and libwinpthread-1.dll with Qt5Core.dll and the host. A host built with MSVC and an MSVC Qt
// needs an MSVC build of this library. The projection's headers are needed to compile a host.
//
// Errors: the exports raise C++ exceptions and catch nothing. What each may raise:
//   ProcessDesktopNotification: vexal::HresultError (a failed platform call; code() is its
//     HRESULT), std::bad_alloc (out of memory).
//   SetupJumpList: vexal::HresultError, std::bad_alloc, std::bad_function_call (an empty
//     provider), and whatever the host's provider raises.
// vexal::HresultError is the one name to catch on every platform. It does not derive from
// std::exception (on Windows it is the projection's hresult_error, and elsewhere it behaves the
// same), so catch it first, then std::exception, then catch (...):
//   try { ProcessDesktopNotification(name, lines, handler); }
//   catch (const vexal::HresultError& e) { /* int32_t(e.code()) is the HRESULT */ }
//   catch (const std::exception& e) { /* bad_alloc, bad_function_call */ }
//   catch (...) { /* anything else, e.g. from Qt or the host's own provider */ }
// Anything else the C++ runtime or Qt raises passes through as well; ending in catch (...)
// keeps it from code that cannot unwind (a window procedure, a COM or Qt callback, a thread's
// entry). An MSVC host compiles its calls with /EHs, not the default /EHsc, which assumes that
// an extern "C" function never throws and may drop the unwinding around the call; the installed
// CMake package adds /EHs for MSVC hosts.
//
// Threads: call each export from one thread at a time, a thread that belongs to a COM apartment.
// The library does not initialise COM itself.
//
// Linux (freedesktop) build: the fixed HRESULTs of vexal::HresultError, each after a bounded
// wait of at most 2 s:
//   0x800706BA  no session bus to connect to
//   0x80070424  no notification server on the bus, nor one the bus could start
//   0x800705B4  the bus or the server did not answer within 2 s
//   0x80004005  the server answered the call with an error
//   SetupJumpList only, about the desktop entry that holds the tasks:
//   0x80070050  a file of the entry's name that this library did not write (left untouched)
//   0x800700A1  no folder for it (no $XDG_DATA_HOME and no home), or an executable path it
//               cannot hold (a control character, not UTF-8)
//   0x80070005  no permission to write it;  0x8007001D  any other failure to write it
// Threads there: no COM, no Qt event loop and no QCoreApplication are needed. The library keeps
// its own connection to the session bus on a thread of its own, and runs the handler on
// another thread of its own: one click at a time, in the order they came. A handler may take
// as long as it likes (open a window, make requests itself); requests keep their bound
// meanwhile. It must not unload the library. Unloading (dlclose, or the process's exit) drops
// the clicks not yet delivered and waits for a running handler to return, since its code
// returns into the library (so a handler must not wait for the thread that unloads); the
// handler's own requests are still served then. It does not wait for the bus. A child process
// after fork() makes a connection of its own at its first request and leaves the parent's
// alone. A handler that forks and returns in the child ends the child there with _exit(0): the
// child's exit handlers do not run, since they would meet the parent's threads' locks as those
// threads left them.
#ifndef VEXAL_NOTIFICATIONS_H
#define VEXAL_NOTIFICATIONS_H

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>

#include "VexalPlatformTypes.h"

#if defined(_WIN32)
#  if defined(VEXAL_NOTIFICATIONS_BUILD)
#    define VEXAL_NOTIFICATIONS_API __declspec(dllexport)
#  else
#    define VEXAL_NOTIFICATIONS_API __declspec(dllimport)
#  endif
#else
#  define VEXAL_NOTIFICATIONS_API __attribute__((visibility("default")))
#endif

// What the host's handler receives when the user clicks one of the notifications.
// A default-constructed record holds empty text and a new, empty map, never a null map; copies
// share the map.
struct DesktopNotificationActivatedEventArgsCompat {
    std::wstring Argument;       // the activation arguments; for a click on the body the
                                 // notification's launch value
    vexal::StringMap UserInput;  // input id -> input value, one entry per reported input
};

using DesktopNotificationHandler = std::function<void(DesktopNotificationActivatedEventArgsCompat)>;
using WindowListProvider = std::function<QVector<QJsonObject>&()>;

extern "C" {

// Shows one notification built from a fixed template, first line first. Only the first four
// lines are shown; further lines are ignored. Text is taken literally (no markup) and ends at a
// NUL character. Earlier notifications of this application are removed first.
// `handler` replaces the handler of every earlier request: a click on any notification of this
// application, also an older one, reaches the most recent handler, possibly on another thread.
// An empty handler makes clicks do nothing. In a process without package identity each call
// registers the application id, its display name and the activator for the current user.
// Errors: vexal::HresultError or std::bad_alloc; what was done before the failure stays done.
VEXAL_NOTIFICATIONS_API void ProcessDesktopNotification(const QString& displayName, const QStringList& lines,
                                                        DesktopNotificationHandler handler);

// Replaces the jump list with one task per record of the provider's vector, in order. Each task
// starts `executablePath` with "-movewinonly 0x%08X" and the record's handle. Of a record two
// keys are read, others are ignored:
//   "name"  a string. The task's title is "Move to current display " followed by it; any other
//           type, or no "name", leaves the title ending in that space.
//   "hwnd"  the window's handle, as one of:
//           - a number: a whole one from -2147483648 to 4294967295 (a Qt host's
//             QJsonValue(qint64(winId())), say), a negative one keeping its 32 bits;
//           - a string: decimal first ("4660" is 0x00001234, "-1" is 0xFFFFFFFF), else
//             hexadecimal ("1A2B", "0x1A2B"); so "1234" is decimal, and 0x000004D2.
//           Anything else is 0: no "hwnd", another type, a fraction, a number out of that range
//           or a string neither base reads.
// With an empty path every record becomes a separator. The provider is called once, on this
// thread; its vector is read in place.
// Errors: an empty provider raises std::bad_function_call; a destination list or task collection
// that cannot be created raises vexal::HresultError. In both cases the previous list stays.
VEXAL_NOTIFICATIONS_API void SetupJumpList(QString executablePath, WindowListProvider provider);

}  // extern "C"

#endif  // VEXAL_NOTIFICATIONS_H
