#include "JumpList.h"

#include <QFileInfo>

#include <functional>
#include <utility>

#include "LibraryState.h"
#include "Text.h"

namespace vexal::notifications {

using platform::Ref;

const wchar_t kTaskDescription[] = L"Move Vexal and Vexal Assistant windows to the current display";

namespace {

const char kTaskTitle[] = "Move to current display %1";
const char kTaskArguments[] = "-movewinonly 0x%08X";

// "hwnd" in decimal, else in hexadecimal, else 0; a negative decimal keeps its bits.
unsigned WindowHandle(const QJsonObject& window) {
  const QString text = window.value(QLatin1String("hwnd")).toString();
  bool decimal = false;
  const int value = text.toInt(&decimal, 10);
  return decimal ? static_cast<unsigned>(value) : text.toUInt(nullptr, 16);
}

}  // namespace

void FillJumpList(QString executablePath, WindowListProvider provider) {
  State().ExecutablePath = executablePath;
  State().WindowProvider = provider;

  Ref<platform::DestinationList> list;
  Check(platform::CreateDestinationList(list.Put()));
  platform::BeginList(list.Get());
  AddWindowTasks(list.Get());
  platform::CommitList(list.Get());
}

void AddWindowTasks(platform::DestinationList* list) {
  Ref<platform::ObjectCollection> tasks;
  Check(platform::CreateObjectCollection(tasks.Put()));

  // Copies, so a provider that sets up the jump list again cannot pull them from under us.
  const WindowListProvider provider = State().WindowProvider;
  const QString executablePath = State().ExecutablePath;
  if (!provider) throw std::bad_function_call();

  const QString description = QString::fromWCharArray(kTaskDescription);
  const QVector<QJsonObject>& windows = provider();
  for (const QJsonObject& window : windows) {
    const QString title =
        QString::fromLatin1(kTaskTitle).arg(window.value(QLatin1String("name")).toString());
    const QString arguments = QString::asprintf(kTaskArguments, WindowHandle(window));
    const Ref<platform::ShellLink> link = CreateTaskLink(title, description, executablePath, arguments);
    if (link) platform::AddObject(tasks.Get(), link.Get());
  }
  platform::AddUserTasks(list, tasks.Get());
}

Ref<platform::ShellLink> CreateTaskLink(const QString& title, const QString& description,
                                        const QString& executablePath, const QString& arguments) {
  Ref<platform::ShellLink> link;
  if (platform::Failed(platform::CreateShellLink(link.Put()))) return {};

  const bool hasPath = !executablePath.isEmpty();
  if (hasPath) {
    platform::SetWorkingDirectory(link.Get(), ToText(QFileInfo(executablePath).absolutePath()));
    platform::SetPath(link.Get(), ToText(executablePath));
    platform::SetArguments(link.Get(), ToText(arguments));
    platform::SetDescription(link.Get(), ToText(description));
  }

  // The shell takes a task only with its title, or as a separator, and refuses the whole list
  // for one link that is neither: such a link is left out.
  Ref<platform::PropertyStore> store;
  if (platform::Failed(platform::GetPropertyStore(link.Get(), store.Put()))) return {};
  const platform::HResult set = hasPath ? platform::SetTitle(store.Get(), ToText(title))
                                        : platform::SetSeparator(store.Get());
  if (platform::Failed(set) || platform::Failed(platform::CommitProperties(store.Get()))) return {};
  return link;
}

}  // namespace vexal::notifications
