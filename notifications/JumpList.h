// The taskbar jump list behind SetupJumpList.
#pragma once

#include "VexalNotifications.h"
#include "platform/Platform.h"

namespace vexal::notifications {

extern const wchar_t kTaskDescription[];

void FillJumpList(QString executablePath, WindowListProvider provider);

// Builds one task per window of the stored provider and adds them to `list` as user tasks.
// Throws std::bad_function_call when no provider is stored.
void AddWindowTasks(platform::DestinationList* list);

// A shell link for one task, or null when the platform cannot make it or cannot give it its
// title (or, with an empty path, its separator flag). With an empty path the link is a separator.
platform::Ref<platform::ShellLink> CreateTaskLink(const QString& title, const QString& description,
                                                  const QString& executablePath,
                                                  const QString& arguments);

}  // namespace vexal::notifications
