// The jump-list request behind SetupJumpList, above the desktop seam.
#ifndef VEXAL_NOTIFICATIONS_JUMP_LIST_REQUEST_H
#define VEXAL_NOTIFICATIONS_JUMP_LIST_REQUEST_H

#include <vector>

#include "Desktop.h"
#include "VexalNotifications.h"

namespace vexal::notifications {

extern const wchar_t kTaskDescription[];

// Stores the path and the provider, then has the desktop replace its tasks with WindowTasks.
void FillJumpList(QString executablePath, WindowListProvider provider);

// One task per record of the stored provider's vector, in order; calls the provider once.
// Throws std::bad_function_call when no provider is stored.
std::vector<desktop::Task> WindowTasks();

}  // namespace vexal::notifications

#endif  // VEXAL_NOTIFICATIONS_JUMP_LIST_REQUEST_H
