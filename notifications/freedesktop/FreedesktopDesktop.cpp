// The desktop seam on a freedesktop desktop: the identity and the tasks are one desktop entry,
// notifications go over the session bus (NotificationBus), clicks reach the host's handler on
// the delivery thread (ClickDelivery).
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "ClickDelivery.h"
#include "Desktop.h"
#include "DesktopEntry.h"
#include "FreedesktopSide.h"
#include "NotificationBus.h"
#include "Utf8.h"
#include "VexalNotifications.h"

namespace vexal::desktop {
namespace freedesktop {
namespace {

struct Side;
Side& TheSide();

struct Side {
    // Guards the members, never held across a bus call or host code: a click handler may make
    // a request while the host's thread waits for the bus.
    std::mutex Lock;
    std::shared_ptr<ClickDelivery> Clicks;
    std::shared_ptr<NotificationBus> Bus;  // posts to Clicks
    std::wstring AppId;
    std::wstring DisplayName;
    bool Registered = false;

    Side() {
        // A fork while another thread holds the lock would leave the child's copy held.
        pthread_atfork([] { TheSide().Lock.lock(); }, [] { TheSide().Lock.unlock(); }, [] { TheSide().Lock.unlock(); });
    }
    // The handlers first, while everything they may use still stands: a handler's request.
    ~Side() {
        if (Clicks) Clicks->Stop();
    }
};

Side& TheSide() {
    // Destroyed at unload, which stops the delivery thread, then the bus thread.
    static Side side;
    return side;
}

std::shared_ptr<NotificationBus> CurrentBus() {
    std::lock_guard<std::mutex> hold(TheSide().Lock);
    return TheSide().Bus;
}

// The connection, made afresh when there is none, when it broke, and in a forked child, whose
// inherited one belongs to the parent.
std::shared_ptr<NotificationBus> ConnectedBus() {
    Side& side = TheSide();
    std::shared_ptr<ClickDelivery> clicks;
    {
        std::lock_guard<std::mutex> hold(side.Lock);
        if (side.Bus && side.Bus->Alive()) return side.Bus;
        if (!side.Clicks || !side.Clicks->InThisProcess()) side.Clicks = std::make_shared<ClickDelivery>();
        clicks = side.Clicks;
    }
    std::shared_ptr<NotificationBus> bus =
        NotificationBus::Connect([clicks](std::wstring launch) { clicks->Post(std::move(launch)); });
    std::shared_ptr<NotificationBus> dropped;
    std::lock_guard<std::mutex> hold(side.Lock);
    dropped = std::move(side.Bus);
    side.Bus = bus;
    return bus;
}

// The process's executable as the program of an Exec value; nothing when an entry cannot name it.
std::optional<std::string> OwnExecutable() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    return ExecProgram(path);
}

bool IsFileName(const std::wstring& name) {
    return !name.empty() && name[0] != L'.' && name.find(L'/') == std::wstring::npos && ToUtf8Path(name).has_value();
}

std::int32_t WriteFault(int error) {
    return error == EACCES || error == EPERM || error == EROFS ? fault::kEntryAccess : fault::kEntryWrite;
}

// The entry's Name: the display name, or the application id while there is none.
std::string EntryName(const std::wstring& displayName, const std::wstring& appId) {
    std::string name = NameValue(displayName);
    return name.empty() ? NameValue(appId) : name;
}

// The entry to write over `current`: ours as it stands, or a new one, starting `exec`.
Entry EntryOver(const ReadEntry& current, const std::string& exec) {
    Entry entry;
    if (current.State == EntryFile::Own) entry = *ParseOwnEntry(current.Text);
    entry.Exec = exec;
    return entry;
}

// Writes `entry` unless the file holds it already: 0, or the write's errno.
int Rewrite(const std::string& path, const ReadEntry& current, const Entry& entry) {
    const std::string text = ComposeEntry(entry);
    return text == current.Text ? 0 : WriteEntryFile(path, text);
}

}  // namespace

std::string EntryPath(const std::wstring& appId) {
    const std::string folder = ApplicationsFolder();
    if (folder.empty() || !IsFileName(appId)) return {};
    return folder + "/" + *ToUtf8Path(appId) + ".desktop";
}

void ResetSide() {
    std::shared_ptr<ClickDelivery> droppedClicks;
    {
        std::lock_guard<std::mutex> hold(TheSide().Lock);
        droppedClicks = TheSide().Clicks;
    }
    // As at unload: the handlers first, while the side still stands for their requests.
    if (droppedClicks) droppedClicks->Stop();
    std::shared_ptr<NotificationBus> dropped;
    std::lock_guard<std::mutex> hold(TheSide().Lock);
    dropped = std::move(TheSide().Bus);
    droppedClicks = std::move(TheSide().Clicks);
    TheSide().AppId.clear();
    TheSide().DisplayName.clear();
    TheSide().Registered = false;
}

std::vector<std::uint32_t> OpenNotifications() {
    const std::shared_ptr<NotificationBus> bus = CurrentBus();
    return bus && bus->Alive() ? bus->OpenIds() : std::vector<std::uint32_t>{};
}

}  // namespace freedesktop

namespace fd = freedesktop;

void RegisterApp(const std::wstring& appId, const std::wstring& displayName) {
    {
        std::lock_guard<std::mutex> hold(fd::TheSide().Lock);
        fd::TheSide().AppId = appId;
        fd::TheSide().DisplayName = displayName;
        fd::TheSide().Registered = true;
    }
    // Like the registry writes on Windows, a failure here is not reported: the notification is
    // still shown, only without the entry's name for it.
    const std::string path = fd::EntryPath(appId);
    const std::optional<std::string> exec = fd::OwnExecutable();
    if (path.empty() || !exec) return;
    const fd::ReadEntry current = fd::ReadEntryFile(path);
    if (current.State == fd::EntryFile::Foreign) return;
    fd::Entry entry = fd::EntryOver(current, *exec);
    entry.Name = fd::EntryName(displayName, appId);
    static_cast<void>(fd::Rewrite(path, current, entry));
}

void ClearNotifications() {
    // Without a connection nothing of ours can be open: those of an earlier process or an
    // earlier connection cannot be listed, so they cannot be closed.
    const std::shared_ptr<fd::NotificationBus> bus = fd::CurrentBus();
    if (bus && bus->Alive()) bus->Retire();
}

void ShowNotification(const Notification& notification) {
    fd::Notification shown;
    shown.AppName = fd::ToUtf8(notification.DisplayName);
    // The first line is the summary, the rest the body.
    const std::size_t lines = std::min(notification.Lines.size(), kShownLines);
    if (lines > 0) shown.Summary = fd::ToUtf8(notification.Lines[0]);
    for (std::size_t i = 1; i < lines; ++i) shown.BodyLines.push_back(fd::ToUtf8(notification.Lines[i]));
    shown.DesktopEntry = fd::ToUtf8(notification.AppId);
    shown.Launch = notification.Launch;
    fd::ConnectedBus()->Show(shown);
}

void ReplaceTasks(const TaskSource& source) {
    std::wstring appId;
    std::wstring displayName;
    bool registered = false;
    {
        std::lock_guard<std::mutex> hold(fd::TheSide().Lock);
        appId = fd::TheSide().AppId;
        displayName = fd::TheSide().DisplayName;
        registered = fd::TheSide().Registered;
    }
    if (!registered) appId = kApplicationId;

    // Everything that can refuse the list is checked before the host's provider runs, so that a
    // refused list leaves the previous one, as on Windows.
    const std::string path = fd::EntryPath(appId);
    const std::optional<std::string> exec = fd::OwnExecutable();
    if (path.empty() || !exec) throw HresultError(fd::fault::kEntryPath);
    const fd::ReadEntry current = fd::ReadEntryFile(path);
    if (current.State == fd::EntryFile::Foreign) throw HresultError(fd::fault::kForeignEntry);

    const std::vector<Task> tasks = source();

    fd::Entry entry = fd::EntryOver(current, *exec);
    if (registered || entry.Name.empty()) entry.Name = fd::EntryName(displayName, appId);
    entry.Actions.clear();
    for (const Task& task : tasks) {
        // Separators and untitled tasks are left out, as is a task whose path an entry cannot
        // name, an empty one included (like a link that cannot be made on Windows).
        if (task.Separator || task.Path.empty() || task.Title.empty()) continue;
        const std::optional<std::string> program = fd::ToUtf8Path(task.Path);
        const std::optional<std::string> command = program ? fd::ExecValue(*program, task.Arguments) : std::nullopt;
        const std::string name = fd::NameValue(task.Title);
        if (!command || name.empty()) continue;
        entry.Actions.push_back({"window-" + std::to_string(entry.Actions.size() + 1), name, *command});
    }
    if (const int error = fd::Rewrite(path, current, entry)) throw HresultError(fd::WriteFault(error));
}

}  // namespace vexal::desktop
