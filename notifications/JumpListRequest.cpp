// The jump-list request: the stored path and provider, and the tasks made from the host's windows.
#include "JumpListRequest.h"

#include <QFileInfo>

#include <functional>
#include <utility>

#include "LibraryState.h"
#include "Text.h"

namespace vexal::notifications {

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
    desktop::ReplaceTasks(&WindowTasks);
}

std::vector<desktop::Task> WindowTasks() {
    // Copies, so a provider that sets up the jump list again cannot pull them from under us.
    const WindowListProvider provider = State().WindowProvider;
    const QString executablePath = State().ExecutablePath;
    if (!provider) throw std::bad_function_call();

    const QVector<QJsonObject>& windows = provider();
    const bool separators = executablePath.isEmpty();
    const std::wstring path = ToText(executablePath);
    // The folder that holds the executable, as QFileInfo writes it; none for separators.
    const std::wstring directory = separators ? std::wstring() : ToText(QFileInfo(executablePath).absolutePath());
    std::vector<desktop::Task> tasks;
    tasks.reserve(static_cast<std::size_t>(windows.size()));
    for (const QJsonObject& window : windows) {
        const QString title = QString::fromLatin1(kTaskTitle).arg(window.value(QLatin1String("name")).toString());
        const QString arguments = QString::asprintf(kTaskArguments, WindowHandle(window));
        tasks.push_back({ToText(title), path, ToText(arguments), directory, kTaskDescription, separators});
    }
    return tasks;
}

}  // namespace vexal::notifications
