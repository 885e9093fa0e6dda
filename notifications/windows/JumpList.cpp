// The jump list: destination list, task collection and shell links with their property store.
#include "JumpList.h"

namespace vexal::windows {

using platform::Check;
using platform::Ref;

void ReplaceJumpList(const desktop::TaskSource& source) {
    Ref<platform::DestinationList> list;
    Check(platform::CreateDestinationList(list.Put()));
    platform::BeginList(list.Get());
    AddWindowTasks(list.Get(), source);
    platform::CommitList(list.Get());
}

void AddWindowTasks(platform::DestinationList* list, const desktop::TaskSource& source) {
    Ref<platform::ObjectCollection> tasks;
    Check(platform::CreateObjectCollection(tasks.Put()));
    for (const desktop::Task& task : source()) {
        const Ref<platform::ShellLink> link = CreateTaskLink(task);
        if (link) platform::AddObject(tasks.Get(), link.Get());
    }
    platform::AddUserTasks(list, tasks.Get());
}

Ref<platform::ShellLink> CreateTaskLink(const desktop::Task& task) {
    Ref<platform::ShellLink> link;
    if (platform::Failed(platform::CreateShellLink(link.Put()))) return {};

    const bool hasPath = !task.Separator;
    if (hasPath) {
        platform::SetWorkingDirectory(link.Get(), task.WorkingDirectory);
        platform::SetPath(link.Get(), task.Path);
        platform::SetArguments(link.Get(), task.Arguments);
        platform::SetDescription(link.Get(), task.Description);
    }

    // The shell takes a task only with its title, or as a separator, and refuses the whole list
    // for one link that is neither: such a link is left out.
    Ref<platform::PropertyStore> store;
    if (platform::Failed(platform::GetPropertyStore(link.Get(), store.Put()))) return {};
    const platform::HResult set =
        hasPath ? platform::SetTitle(store.Get(), task.Title) : platform::SetSeparator(store.Get());
    if (platform::Failed(set) || platform::Failed(platform::CommitProperties(store.Get()))) return {};
    return link;
}

}  // namespace vexal::windows
