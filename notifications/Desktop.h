// The desktop seam: what the notification and jump-list requests ask of the desktop, in the
// library's own words. The shipped library takes exactly one side, chosen by the CMake option
// VEXAL_NOTIFICATIONS_DESKTOP in notifications/CMakeLists.txt:
//   windows      identity and COM activator, toast history and notifier, jump list; over its
//                own low seam of one call per platform call (real on Windows, a stand-in
//                elsewhere, so every Windows step can be checked on Linux)
//   freedesktop  a desktop entry for identity and tasks, org.freedesktop.Notifications on the
//                session bus, clicks handed on from a delivery thread of the side's own
// Every function runs on the host's thread, inside an export. Failures raise vexal::HresultError
// (or std::bad_alloc); no error is returned as a value.
#ifndef VEXAL_NOTIFICATIONS_DESKTOP_H
#define VEXAL_NOTIFICATIONS_DESKTOP_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "VexalNotifications.h"

namespace vexal::desktop {

// The id a request registers the application under (a packaged process on Windows has its
// package's instead).
inline constexpr wchar_t kApplicationId[] = L"Microsoft.SampleCppWinRtApp";
// How many of a notification's lines the desktop shows, first first; later ones are ignored.
inline constexpr std::size_t kShownLines = 4;

struct Notification {
    std::wstring AppId;               // the registered application id
    std::wstring DisplayName;         // the host's display name for the application
    std::wstring Launch;              // comes back as the click's Argument
    std::vector<std::wstring> Lines;  // every line the host gave, first first; kShownLines show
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
// Removes the application's notifications that the desktop still shows. A side whose desktop
// can replace a notification in place may instead leave the latest for the next
// ShowNotification to replace.
void ClearNotifications();
// Shows one notification; a click on it reaches DeliverClick with Notification::Launch.
void ShowNotification(const Notification& notification);
// Replaces the application's task list with the tasks `source` makes.
void ReplaceTasks(const TaskSource& source);

// Given to the sides by the library. False until a request has installed its handler: until
// then a click goes nowhere, and a side need not build its record. Any thread.
bool ClicksWanted();
// Hands a click to the handler the latest request installed; before a request has installed
// one, the click is dropped. Any thread; raises what the handler raises.
void DeliverClick(DesktopNotificationActivatedEventArgsCompat args);

}  // namespace vexal::desktop

#endif  // VEXAL_NOTIFICATIONS_DESKTOP_H
