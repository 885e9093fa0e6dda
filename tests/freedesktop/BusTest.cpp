// The freedesktop side on a private session bus. The suite's name is the bus set-up that
// run_bus.py gives it: mock (python3-dbusmock's notification server; forked too), noserver,
// silent (a server that never answers), hungbus (a bus that never answers), spawnfail (a
// server the bus fails to start), handover (two servers of the tests' own, one after the
// other), nobus, and the real servers on a virtual display, whose bubbles are clicked with
// xdotool: dunst, dunstdefault, notificationdaemon, matenotificationdaemon, xfce4notifyd,
// lxqtnotificationd.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include "FreedesktopSide.h"
#include "LibraryState.h"
#include "TestBus.h"
#include "VexalNotifications.h"

namespace vexal::desktop::freedesktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fdtest::TestBus;
namespace clicks = fdtest::clicks;

const wchar_t kLaunch[] = L"action=viewConversation&conversationId=9813";
// Slack on top of the bound for a loaded, sanitized machine: the point is that nothing hangs. A
// call left to sd-bus's own 25 s timeout, or a stop that waits for one, still fails.
constexpr auto kSlack = 10s;

// A notification request from the host, whose handler records the clicks.
void Request(const std::vector<std::wstring>& lines) {
    QStringList text;
    for (const std::wstring& line : lines) text.push_back(QString::fromStdWString(line));
    ProcessDesktopNotification(QStringLiteral("Vexal"), text, &clicks::Record);
}

std::int32_t FaultOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const HresultError& error) {
        return error.code();
    }
    return 0;
}

std::size_t ThreadCount() {
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* each = readdir(tasks)) count += each->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The thread count before the side starts one; a first thread has the thread sanitizer start
// its own helper, so one is started and joined first.
std::size_t ThreadsBefore() {
    std::thread([] {}).join();
    return ThreadCount();
}

std::size_t OpenFileCount() {
    std::size_t count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* each = readdir(fds)) count += each->d_name[0] != '.';
        closedir(fds);
    }
    return count;
}

// Waits until `done` holds, at most `bound`: it returns as soon as it holds, and the bound only
// ends a wait that would hang.
template <class Done>
bool Eventually(Done done, std::chrono::milliseconds bound = 30s) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class BusFixture : public ::testing::Test {
   protected:
    void SetUp() override {
        ResetSide();
        notifications::ResetLibraryState();
        clicks::Clear();
    }
    void TearDown() override {
        ResetSide();
        notifications::ResetLibraryState();
        clicks::Clear();
    }
    fdtest::DataHome m_Data;
};

// --- mock ------------------------------------------------------------------------------------

class mock : public BusFixture {
   protected:
    void SetUp() override {
        BusFixture::SetUp();
        m_Bus.ClearCalls();
    }
    std::vector<std::vector<std::string>> Notified() { return m_Bus.MethodCalls("Notify"); }
    // A click on a notification of ours that must arrive, so that every signal sent before it
    // has been seen too: the server's signals reach us in order.
    void ClickAndWait(std::uint32_t id, std::size_t count) {
        m_Bus.MockActionInvoked(id, "default");
        ASSERT_TRUE(clicks::WaitFor(count)) << "click " << count << " did not arrive";
    }
    TestBus m_Bus;
};

TEST_F(mock, NotifyCarriesTheLinesAsTheProtocolWants) {
    struct Case {
        const char* what;
        std::vector<std::wstring> lines;
        std::string summary;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"no lines", {}, "''", "''"},
        {"one line", {L"Your turn"}, "'Your turn'", "''"},
        {"four lines, an empty one inside",
         {L"Your turn", L"line 2", L"", L"line 4"},
         "'Your turn'",
         "'line 2\n\nline 4'"},
        {"a fifth line is ignored", {L"1", L"2", L"3", L"4", L"5"}, "'1'", "'2\n3\n4'"},
        {"markup is escaped in the body only", {L"<b>&", L"a < b & c > d"}, "'<b>&'", "'a &lt; b &amp; c &gt; d'"},
        {"controls become U+FFFD, TAB/LF/CR stay",
         {std::wstring(L"a\x01") + L"b", std::wstring(L"t\tl\nc\r") + static_cast<wchar_t>(0xFFFF)},
         "'a\xEF\xBF\xBD"
         "b'",
         "'t\tl\nc\r\xEF\xBF\xBD'"},
    };
    for (const Case& c : cases) {
        ResetSide();  // each the first of its connection: nothing of ours to replace
        m_Bus.ClearCalls();
        Request(c.lines);
        const auto calls = Notified();
        ASSERT_EQ(calls.size(), 1u) << c.what;
        const std::vector<std::string> expected = {
            "'Vexal'",
            "u 0",
            "''",
            c.summary,
            c.body,
            "['default', 'Open']",
            "{'desktop-entry': <'Microsoft.SampleCppWinRtApp'>, 'urgency': <y 1>}",
            "i -1"};
        EXPECT_EQ(calls[0], expected) << c.what;
    }
}

TEST_F(mock, OddFilesAtTheEntrysPathStillLetTheNotificationShow) {
    const std::string path = m_Data.EntryPath();
    std::filesystem::create_directories(m_Data.Path() + "/applications");
    for (const char* what : {"fifo", "/dev/zero"}) {
        std::filesystem::remove(path);
        if (std::string(what) == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink(what, path.c_str()), 0);
        m_Bus.ClearCalls();
        Request({L"Your turn"});
        EXPECT_EQ(Notified().size(), 1u) << what;
        QVector<QJsonObject> windows = {QJsonObject{{"name", "Main"}, {"hwnd", "1"}}};
        EXPECT_EQ(FaultOf([&] {
                      SetupJumpList(QStringLiteral("/opt/vexal"), [&]() -> QVector<QJsonObject>& { return windows; });
                  }),
                  fault::kForeignEntry)
            << what;
    }
}

// A server that only closes the old one may leave its bubble up and send that bubble's click
// for the old id; replaced in place, the id on screen is the one we listen for.
TEST_F(mock, ASecondRequestReplacesTheFirstInPlace) {
    Request({L"request 1 of 3"});
    const std::vector<std::uint32_t> first = OpenNotifications();
    ASSERT_EQ(first.size(), 1u);
    m_Bus.ClearCalls();
    Request({L"request 2 of 3"});
    Request({L"request 3 of 3"});
    EXPECT_TRUE(m_Bus.MethodCalls("CloseNotification").empty());
    const auto calls = Notified();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) EXPECT_EQ(call.at(1), "u " + std::to_string(first[0]));
    EXPECT_EQ(OpenNotifications(), first);
    ClickAndWait(first[0], 1);
    EXPECT_EQ(clicks::Seen().at(0).Argument, kLaunch);
}

TEST_F(mock, AClickReachesTheHandlerOnceOnTheLibrarysThread) {
    Request({L"Your turn"});
    const std::uint32_t id = OpenNotifications().at(0);
    ClickAndWait(id, 1);
    const fdtest::Click click = clicks::Seen().at(0);
    EXPECT_EQ(click.Argument, kLaunch);
    EXPECT_TRUE(click.MapNotNull);
    EXPECT_EQ(click.Inputs, 0u);
    EXPECT_NE(click.Thread, std::this_thread::get_id());
    // A later click on a later notification: had the first been delivered twice, it would be in
    // before this one.
    Request({L"Again"});
    ClickAndWait(OpenNotifications().at(0), 2);
    EXPECT_EQ(clicks::Seen().size(), 2u);
}

// The handler runs away from the bus: while it takes its time, requests keep their bound and
// further clicks wait their turn, to run one at a time, in order, on the same thread.
TEST_F(mock, ASlowHandlerHoldsUpNoRequestAndClicksWaitTheirTurn) {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> finished{0};
    const clicks::Reaction reaction([&] {
        const int now = ++running;
        most = std::max(most.load(), now);
        {
            std::unique_lock<std::mutex> hold(lock);
            threads.push_back(std::this_thread::get_id());
            if (threads.size() == 1) released.wait_for(hold, 60s, [&] { return release; });
        }
        --running;
        ++finished;
    });
    Request({L"Your turn"});
    const std::uint32_t id = OpenNotifications().at(0);
    ClickAndWait(id, 1);                     // its handler now holds on
    m_Bus.MockActionInvoked(id, "default");  // and this click waits behind it
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(FaultOf([i] { Request({L"request " + std::to_wstring(i)}); }), 0) << i;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kCallBoundMs) + kSlack) << i;
    }
    EXPECT_EQ(clicks::Seen().size(), 1u) << "a second handler ran beside the first";
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(clicks::WaitFor(2));
    ASSERT_TRUE(Eventually([&] { return finished == 2; }));
    EXPECT_EQ(most, 1);
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(threads.at(0), threads.at(1));
    EXPECT_NE(threads.at(0), std::this_thread::get_id());
}

TEST_F(mock, SignalsForOthersAreIgnored) {
    Request({L"Your turn"});
    const std::uint32_t id = OpenNotifications().at(0);
    m_Bus.MockActionInvoked(id + 1000, "default");  // an id that is not ours
    m_Bus.MockActionInvoked(id, "reply");           // an action we did not offer
    m_Bus.ForgedActionInvoked(id, "default");       // our id, from someone who is not the server
    m_Bus.MockClosed(id + 1000, 2);                 // another's notification closing
    ClickAndWait(id, 1);
    EXPECT_EQ(clicks::Seen().size(), 1u);
    EXPECT_EQ(OpenNotifications(), std::vector<std::uint32_t>{id});
}

TEST_F(mock, NotificationClosedForgetsTheId) {
    Request({L"Your turn"});
    const std::uint32_t id = OpenNotifications().at(0);
    m_Bus.MockClosed(id, 2);
    ASSERT_TRUE(Eventually([] { return OpenNotifications().empty(); }));
    m_Bus.MockActionInvoked(id, "default");
    m_Bus.ClearCalls();
    Request({L"Next"});
    EXPECT_TRUE(m_Bus.MethodCalls("CloseNotification").empty()) << "nothing of ours was open";
    ClickAndWait(OpenNotifications().at(0), 1);
    EXPECT_EQ(clicks::Seen().size(), 1u) << "the click on the closed one was ignored";
}

TEST_F(mock, AHandlerMayMakeARequestAndMayThrow) {
    std::atomic<int> reactions{0};
    std::atomic<std::int32_t> fault{-1};
    const clicks::Reaction reaction([&] {
        if (reactions++ == 0) {
            // On the delivery thread, while the bus thread serves the request.
            fault = FaultOf([] { Request({L"from the handler"}); });
            return;
        }
        throw HresultError(static_cast<std::int32_t>(0x80004005));
    });
    Request({L"Your turn"});
    ClickAndWait(OpenNotifications().at(0), 1);
    ASSERT_TRUE(Eventually([&] { return fault != -1; }));
    EXPECT_EQ(fault, 0);
    ASSERT_EQ(Notified().size(), 2u);
    const std::uint32_t fromHandler = OpenNotifications().at(0);
    // The second click's handler throws; the bus thread lives on and delivers the next one.
    ClickAndWait(fromHandler, 2);
    ClickAndWait(fromHandler, 3);
    // The click is counted before its handler runs, so the third reaction may still be on its way.
    EXPECT_TRUE(Eventually([&] { return reactions == 3; }));
}

TEST_F(mock, ClicksWhileTheHostMakesRequests) {
    Request({L"start"});
    std::atomic<bool> done{false};
    std::thread clicker([&] {
        TestBus bus;  // a connection of the thread's own
        for (std::uint32_t round = 0; !done && round < 200; ++round) {
            const std::vector<std::uint32_t> open = OpenNotifications();
            if (!open.empty()) bus.MockActionInvoked(open[0], "default");
        }
    });
    for (int i = 0; i < 20; ++i) Request({L"request " + std::to_wstring(i)});
    done = true;
    clicker.join();
    for (const fdtest::Click& click : clicks::Seen()) EXPECT_EQ(click.Argument, kLaunch);
}

TEST_F(mock, ResetStopsTheThreadAndClosesTheConnection) {
    const std::size_t threads = ThreadsBefore();
    const std::size_t files = OpenFileCount();
    for (int i = 0; i < 5; ++i) {
        Request({L"cycle"});
        EXPECT_EQ(ThreadCount(), threads + 1);
        ResetSide();
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_EQ(OpenFileCount(), files);
    }
}

// --- forked: the mock, and a child of the test's process -------------------------------------

class forked : public mock {};

// The child's exit status, or -1 when it had not ended within `bound` (it is killed then).
int EndOf(pid_t child, std::chrono::milliseconds bound) {
    int status = 0;
    const auto deadline = Clock::now() + bound;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

// The child inherits a connection whose thread exists only in the parent. Its requests make a
// connection of its own; the parent's requests and clicks go on meanwhile.
TEST_F(forked, AChildConnectsAfreshAndTheParentGoesOn) {
    std::atomic<int> handled{0};
    const clicks::Reaction reaction([&] { ++handled; });
    Request({L"parent"});
    ClickAndWait(OpenNotifications().at(0), 1);
    // Once the handler is past its signalling: a fork in the midst of it would leave the child's
    // copy of the test's condition variable in a state the child cannot wait on.
    ASSERT_TRUE(Eventually([&] { return handled == 1; }));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        for (int i = 0; i < 5; ++i)
            if (FaultOf([] { Request({L"child"}); }) != 0) status |= 1;
        try {
            TestBus bus;  // the inherited one is the parent's
            const std::vector<std::uint32_t> open = OpenNotifications();
            if (open.size() != 1) status |= 2;
            if (!open.empty()) bus.MockActionInvoked(open[0], "default");
            if (!clicks::WaitFor(2, 10s)) status |= 4;
        } catch (...) {
            status |= 8;
        }
        ResetSide();  // what an exiting child's unload does: must not wait for the parent's thread
        _exit(status);
    }
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(FaultOf([] { Request({L"parent, meanwhile"}); }), 0) << i;
        ClickAndWait(OpenNotifications().at(0), 2 + i);
    }
    const int status = EndOf(child, 60s);
    ASSERT_NE(status, -1) << "the child hung";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a request failed, 2: not one open, 4: no click, 8: no bus";
    EXPECT_EQ(clicks::Seen().size(), 11u);
}

// A handler that forks, on its first click only, and returns in the child too: the child's copy
// of the delivery thread ends the child instead of waiting for clicks that never come. The fork
// comes as soon as the click is recorded, while the test's thread may still be waiting for it,
// so the child holds a copy of a condition variable with a waiter that does not exist there.
// A child that made a request of its own has a bus thread of its own, and ends all the same.
TEST_F(forked, AChildThatReturnsFromTheHandlerEnds) {
    for (const bool request : {false, true}) {
        SCOPED_TRACE(request ? "the child makes a request first" : "the child returns at once");
        ResetSide();
        clicks::Clear();
        int report[2] = {-1, -1};  // the child's request's fault, written by the child
        ASSERT_EQ(pipe(report), 0);
        std::atomic<pid_t> child{-1};
        std::atomic<bool> forkedOnce{false};
        const clicks::Reaction reaction([&] {
            if (forkedOnce.exchange(true)) return;
            const pid_t pid = fork();
            if (pid == 0) {
                close(report[0]);
                if (request) {
                    const std::int32_t fault = FaultOf([] { Request({L"from the child"}); });
                    [[maybe_unused]] const ssize_t written = write(report[1], &fault, sizeof fault);
                }
                close(report[1]);
                return;  // into the library's delivery thread, which exists only in the parent
            }
            child = pid;
        });
        Request({L"Your turn"});
        ClickAndWait(OpenNotifications().at(0), 1);
        ASSERT_TRUE(Eventually([&] { return child != -1; }));
        close(report[1]);
        const int status = EndOf(child, 30s);
        ASSERT_NE(status, -1) << "the child hung";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::int32_t fault = -1;
        const ssize_t got = read(report[0], &fault, sizeof fault);
        close(report[0]);
        if (request) {
            ASSERT_EQ(got, static_cast<ssize_t>(sizeof fault));
            EXPECT_EQ(fault, 0);
        } else {
            EXPECT_EQ(got, 0);
        }
        // The parent goes on.
        EXPECT_EQ(FaultOf([] { Request({L"after the fork"}); }), 0);
        ClickAndWait(OpenNotifications().at(0), 2);
    }
}

// --- noserver, silent, hungbus, spawnfail, nobus ---------------------------------------------

using noserver = BusFixture;
using silent = BusFixture;
using hungbus = BusFixture;
using spawnfail = BusFixture;
using nobus = BusFixture;

// Raises `expected` within the bound (plus slack); the entry is written all the same.
void ExpectFault(std::int32_t expected, const std::string& entryPath) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto start = Clock::now();
        EXPECT_EQ(FaultOf([] { Request({L"Your turn"}); }), expected) << "attempt " << attempt;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kCallBoundMs) + kSlack);
    }
    EXPECT_FALSE(fdtest::ReadFile(entryPath).empty());
}

TEST_F(noserver, NoServerOnTheBus) { ExpectFault(fault::kNoServer, m_Data.EntryPath()); }

TEST_F(silent, AServerThatNeverAnswers) {
    const std::size_t threads = ThreadsBefore();
    ExpectFault(fault::kNoAnswer, m_Data.EntryPath());
    const auto start = Clock::now();
    ResetSide();  // stops the thread at once, with calls still out
    EXPECT_LT(Clock::now() - start, kSlack);
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(hungbus, ABusThatNeverAnswers) {
    const std::size_t threads = ThreadsBefore();
    ExpectFault(fault::kNoAnswer, m_Data.EntryPath());
    const auto start = Clock::now();
    ResetSide();
    EXPECT_LT(Clock::now() - start, kSlack);
    EXPECT_EQ(ThreadCount(), threads);
}

// The bus's own answer when the server it starts for the name fails: there is none.
TEST_F(spawnfail, AServerTheBusCannotStartIsNoServer) { ExpectFault(fault::kNoServer, m_Data.EntryPath()); }

TEST_F(nobus, NoSessionBus) {
    const std::size_t threads = ThreadsBefore();
    ExpectFault(fault::kNoSessionBus, m_Data.EntryPath());
    EXPECT_EQ(ThreadCount(), threads);
}

// --- handover: the name passes to another server; the first never answers a close -----------

using handover = BusFixture;

TEST_F(handover, ACloseThatIsNeverAnsweredCostsNoNotification) {
    TestBus bus;
    Request({L"request 1 of 3"});
    ASSERT_EQ(OpenNotifications(), std::vector<std::uint32_t>{1});
    bus.Control("HandOver");
    for (int i = 2; i <= 3; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(FaultOf([i] { Request({L"request " + std::to_wstring(i) + L" of 3"}); }), 0) << i;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kCallBoundMs) + kSlack) << i;
    }
    // The second server's first, replaced in place; the first's closed where it is shown.
    EXPECT_EQ(OpenNotifications(), std::vector<std::uint32_t>{101});
    EXPECT_TRUE(Eventually([&] { return bus.Control("Closes") == std::vector<std::uint32_t>{1}; }));
}

// --- real servers: dunst, notificationdaemon ------------------------------------------------

// A real server draws and answers on a loaded machine too: its bound is generous.
constexpr auto kServerBound = 30s;

// The first visible window that `xdotool search --onlyvisible` finds by `search` (a title or a
// class name), as xdotool names it; waits for it at most kServerBound, "" when there is none.
std::string BubbleWindow(const std::string& search) {
    std::string window;
    Eventually(
        [&] {
            window = TestBus::CommandOutput("xdotool search --onlyvisible " + search + " 2>/dev/null");
            return !window.empty();
        },
        kServerBound);
    return window;
}

// A click of `button` (1 the left) on the bubble, the way a user makes it: near its top left
// corner (the body), or at `fromRight`, `fromBottom` pixels from its bottom right one.
void ClickBubble(const std::string& search, int fromRight = 0, int fromBottom = 0, int button = 1) {
    const std::string window = BubbleWindow(search);
    ASSERT_FALSE(window.empty()) << "no bubble (" << search << ") on the display";
    int x = 30;
    int y = 30;
    if (fromRight > 0) {
        int width = 0;
        int height = 0;
        const std::string size = TestBus::CommandOutput("xwininfo -id " + window +
                                                        " | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'");
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
        x = width - fromRight;
        y = height - fromBottom;
    }
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                           " click " + std::to_string(button))
                              .c_str()),
              0);
}

void TakeScreenshot() {
    if (const char* screenshot = std::getenv("VEXAL_SCREENSHOT")) {
        std::this_thread::sleep_for(700ms);  // drawn within a second
        ASSERT_EQ(std::system(("import -window root '" + std::string(screenshot) + "'").c_str()), 0);
    }
}

// The click arrives, with the launch value, and no second one follows it.
void ExpectOneClick() {
    ASSERT_TRUE(clicks::WaitFor(1, kServerBound)) << "the click did not reach the handler";
    EXPECT_EQ(clicks::Seen().at(0).Argument, kLaunch);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(clicks::Seen().size(), 1u);
}

// Each test starts with no bubble on screen: dunst keeps an earlier test's in its one window.
class dunst : public BusFixture {
   protected:
    void SetUp() override {
        BusFixture::SetUp();
        ASSERT_EQ(std::system("dunstctl close-all"), 0);
    }
};

TEST_F(dunst, ShownByARealDaemonAndActedOnThroughDunstctl) {
    Request({L"Your turn", L"Vexal <Assistant> & friends are waiting", L"Third line"});
    ASSERT_TRUE(Eventually([] { return TestBus::CommandOutput("dunstctl count displayed") == "1"; }, kServerBound))
        << TestBus::CommandOutput("dunstctl count displayed");
    TakeScreenshot();
    ASSERT_EQ(std::system("dunstctl action 0"), 0);
    ExpectOneClick();
}

// The tests' dunstrc sets mouse_left_click = do_action, close_current; dunst's own default
// only closes the bubble.
TEST_F(dunst, ALeftClickOnTheBubbleActsWithTheSettingThatSaysSo) {
    Request({L"Your turn"});
    ClickBubble("--name '^Dunst$'");
    ExpectOneClick();
}

using dunstdefault = dunst;

// dunst as it comes: a left click closes the bubble without acting, a middle click acts.
TEST_F(dunstdefault, ALeftClickDismissesAndAMiddleClickActs) {
    Request({L"Your turn"});
    ClickBubble("--name '^Dunst$'");
    EXPECT_TRUE(Eventually([] { return OpenNotifications().empty(); }, kServerBound)) << "the bubble was not closed";
    EXPECT_TRUE(clicks::Seen().empty());
    Request({L"Your turn"});
    ClickBubble("--name '^Dunst$'", 0, 0, 2);
    ExpectOneClick();
}

using notificationdaemon = BusFixture;

// Shown, on the screenshot, and a left click on its bubble acts.
void ShownAndClickedOnTheBubble(const std::string& search) {
    Request({L"Your turn", L"Vexal <Assistant> & friends are waiting", L"Third line"});
    ASSERT_FALSE(BubbleWindow(search).empty());
    TakeScreenshot();
    ClickBubble(search);
    ExpectOneClick();
}

TEST_F(notificationdaemon, ShownAndClickedOnTheBubble) { ShownAndClickedOnTheBubble("--name '^Notification$'"); }

// This server acknowledges a close but leaves the old bubble up and queues the new one, so
// the bubble on screen must be the current notification itself: each request replaces the
// open one in place.
TEST_F(notificationdaemon, RequestsASecondApartDeliverTheClickForTheCurrentOne) {
    for (int i = 1; i <= 3; ++i) {
        if (i > 1) std::this_thread::sleep_for(1s);
        Request({L"request " + std::to_wstring(i) + L" of 3"});
    }
    ClickBubble("--name '^Notification$'");
    ExpectOneClick();
}

using matenotificationdaemon = BusFixture;
using lxqtnotificationd = BusFixture;
using xfce4notifyd = BusFixture;

TEST_F(matenotificationdaemon, ShownAndClickedOnTheBubble) { ShownAndClickedOnTheBubble("--name '^Notification$'"); }

TEST_F(lxqtnotificationd, ShownAndClickedOnTheBubble) { ShownAndClickedOnTheBubble("--classname lxqt-notificationd"); }

// This server has no setting for it: a left click on the body only closes the bubble; the
// action is a button.
TEST_F(xfce4notifyd, ALeftClickDismissesWithoutActing) {
    Request({L"Your turn", L"Vexal <Assistant> & friends are waiting", L"Third line"});
    ASSERT_FALSE(BubbleWindow("--name '^xfce4-notifyd$'").empty());
    TakeScreenshot();
    ClickBubble("--name '^xfce4-notifyd$'");
    EXPECT_TRUE(Eventually([] { return OpenNotifications().empty(); }, kServerBound)) << "the bubble was not closed";
    EXPECT_TRUE(clicks::Seen().empty());
    // Its "Open" button, at the bubble's bottom right, acts.
    Request({L"Your turn", L"Vexal <Assistant> & friends are waiting", L"Third line"});
    ClickBubble("--name '^xfce4-notifyd$'", 45, 30);
    ExpectOneClick();
}

}  // namespace
}  // namespace vexal::desktop::freedesktop
