// What the freedesktop tests share: a connection of their own to the private bus (to read and
// steer the mock server), the clicks the host side received, and a data folder per test.
#ifndef VEXAL_TESTS_FREEDESKTOP_TEST_BUS_H
#define VEXAL_TESTS_FREEDESKTOP_TEST_BUS_H

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VexalNotifications.h"

namespace vexal::fdtest {

class TestBus {
   public:
    TestBus();  // raises std::runtime_error without a bus
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    // Every logged call of `method` to the mock, each as its arguments in a text form:
    // 'text', u 1, y 1, i -1, [a, b], {key: <value>}.
    std::vector<std::vector<std::string>> MethodCalls(const char* method);
    void ClearCalls();
    // Has the mock emit ActionInvoked (us) or NotificationClosed (uu); returns once it did.
    void MockActionInvoked(std::uint32_t id, const char* action);
    void MockClosed(std::uint32_t id, std::uint32_t reason);
    // The same signal from this connection, which is not the server.
    void ForgedActionInvoked(std::uint32_t id, const char* action);
    // Calls `method` of org.vexal.Test on the tests' own server (set-up handover); the ids it
    // answers, if it answers any.
    std::vector<std::uint32_t> Control(const char* method);
    // One line of the given command's standard output, or "" when it fails.
    static std::string CommandOutput(const std::string& command);

   private:
    sd_bus* m_Bus = nullptr;
};

struct Click {
    std::wstring Argument;
    bool MapNotNull = false;
    std::uint32_t Inputs = 0;
    std::thread::id Thread;
};

// The clicks that reached the host's side, in order. Any thread.
namespace clicks {
void Record(const DesktopNotificationActivatedEventArgsCompat& args);
// Waits until at least `count` clicks are in, at most `timeout`.
bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
std::vector<Click> Seen();
void Clear();
// Runs `reaction` inside Record, on the thread that delivers the click, while it lives. Record
// counts the click before the reaction runs, so a test may see its last click while the reaction
// is still on its way: the destructor removes the reaction and waits for a running one to return
// (aborting after 90 s), so that it may use the test's locals declared before it.
class Reaction {
   public:
    explicit Reaction(std::function<void()> reaction);
    ~Reaction();
    Reaction(const Reaction&) = delete;
    Reaction& operator=(const Reaction&) = delete;
};
}  // namespace clicks

// A new folder as $XDG_DATA_HOME for the test's lifetime.
class DataHome {
   public:
    DataHome();
    ~DataHome();
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;
    const std::string& Path() const { return m_Path; }
    // The entry of the library's application id.
    std::string EntryPath() const;

   private:
    std::string m_Path;
};

std::string ReadFile(const std::string& path);
// desktop-file-validate's verdict: true when it finds nothing to say; `report` gets its words.
bool ValidDesktopFile(const std::string& path, std::string* report);
// The application id the library registers under.
std::wstring AppId();
std::string ExecutablePath();

}  // namespace vexal::fdtest

#endif  // VEXAL_TESTS_FREEDESKTOP_TEST_BUS_H
