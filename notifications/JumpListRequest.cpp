// The jump-list request: the stored path and provider, and the tasks made from the host's windows.
#include "JumpListRequest.h"

#include <QFileInfo>
#include <QJsonValue>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "LibraryState.h"
#include "Text.h"

namespace vexal::notifications {

const wchar_t kTaskDescription[] = L"Move Vexal and Vexal Assistant windows to the current display";

namespace {

const char kTaskTitle[] = "Move to current display %1";
const char kTaskArguments[] = "-movewinonly 0x%08X";

// The handle's 32 bits read as signed or as unsigned; a negative value keeps its bits.
constexpr double kLowestHandle = -2147483648.0;
constexpr double kHighestHandle = 4294967295.0;

// "hwnd" as a whole number in the handle's range, else as text in decimal, else in
// hexadecimal, else 0. A Qt host has its handle (WId) as a number.
unsigned WindowHandle(const QJsonObject& window) {
    const QJsonValue hwnd = window.value(QLatin1String("hwnd"));
    if (hwnd.isDouble()) {
        const double number = hwnd.toDouble();
        // False for NaN too, so the cast below always has a value it can represent.
        const bool handle = number >= kLowestHandle && number <= kHighestHandle && std::trunc(number) == number;
        return handle ? static_cast<unsigned>(static_cast<std::int64_t>(number)) : 0u;
    }
    const QString text = hwnd.toString();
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
