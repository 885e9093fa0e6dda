// The taskbar jump list: the destination list, its task collection and one shell link per task.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_JUMP_LIST_H
#define VEXAL_NOTIFICATIONS_WINDOWS_JUMP_LIST_H

#include "Desktop.h"
#include "platform/Platform.h"

namespace vexal::windows {

// Builds a new list with the tasks `source` makes and commits it. A list or collection that
// cannot be created raises the HRESULT error, and whatever `source` raises passes through; the
// previous list then stays.
void ReplaceJumpList(const desktop::TaskSource& source);

// Calls `source` once and adds one link per task to `list` as user tasks.
void AddWindowTasks(platform::DestinationList* list, const desktop::TaskSource& source);

// A shell link for one task, or null when the platform cannot make it or cannot give it its
// title (or, with an empty path, its separator flag). With an empty path the link is a separator.
platform::Ref<platform::ShellLink> CreateTaskLink(const desktop::Task& task);

}  // namespace vexal::windows

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_JUMP_LIST_H
