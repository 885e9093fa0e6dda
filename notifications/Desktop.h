// The desktop seam: what the notification and jump-list requests ask of the desktop, in the
// library's own words. The shipped library takes exactly one side, chosen by the CMake option
// VEXAL_NOTIFICATIONS_DESKTOP in notifications/CMakeLists.txt:
//   windows      identity and COM activator, toast history and notifier, jump list; over its
//                own low seam of one call per platform call (real on Windows, a stand-in
//                elsewhere, so every Windows step can be checked on Linux)
//   freedesktop  a desktop entry for identity and tasks, org.freedesktop.Notifications on the
//                session bus, clicks from the bus on the side's own thread
// Every function runs on the host's thread, inside an export. Failures raise vexal::HresultError
// (or std::bad_alloc); no error is returned as a value.
#ifndef VEXAL_NOTIFICATIONS_DESKTOP_H
#define VEXAL_NOTIFICATIONS_DESKTOP_H

#include <functional>
#include <string>
#include <vector>

#include "VexalNotifications.h"

namespace vexal::desktop {

struct Toast {
    std::wstring AppId;               // the registered application id
    std::wstring DisplayName;         // the host's display name for the application
    std::wstring Launch;              // comes back as the click's Argument
    std::vector<std::wstring> Lines;  // every line the host gave, first first; a side shows four
};

// One jump-list task, or a separator when the host gave no executable path. The flag is its own:
// a path whose text is empty (it began with a NUL) still makes a task.
struct Task {
    std::wstring Title;
    std::wstring Path;
    std::wstring Arguments;
    std::wstring WorkingDirectory;
    std::wstring Description;
    bool Separator;
};

// Makes the tasks. A side calls it exactly once, at the point where it is ready to take them, so
// that the host's window-list provider runs where it always ran.
using TaskSource = std::function<std::vector<Task>()>;

// Makes the application known to the desktop under `appId`, so that its notifications can be
// shown and clicked.
void RegisterApp(const std::wstring& appId, const std::wstring& displayName);
// Removes the application's notifications that the desktop still shows.
void ClearToasts();
// Shows one notification; a click on it reaches DeliverClick with Toast::Launch.
void ShowToast(const Toast& toast);
// Replaces the application's task list with the tasks `source` makes.
void ReplaceTasks(const TaskSource& source);

// Given to the sides by the library: hands a click to the handler the latest request installed;
// before a request has installed one, the click is dropped. Any thread; raises what the handler
// raises.
void DeliverClick(DesktopNotificationActivatedEventArgsCompat args);

}  // namespace vexal::desktop

#endif  // VEXAL_NOTIFICATIONS_DESKTOP_H
