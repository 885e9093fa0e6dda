// Clicks, which arrive on the platform's own threads: end to end, and while requests on the
// host's thread replace the handlers.
#include <atomic>
#include <thread>

#include "Fixture.h"

namespace vexal::testing {
namespace {

// What the host's handler saw.
struct Received {
    // A plain int is enough where clicks do not overlap; the concurrency test below uses atomic
    // counters instead.
    int Calls = 0;
    std::wstring Argument;
    // Starts as a null map, so a non-null one shows that a handler really stored the map from a
    // record.
    vexal::StringMap UserInput{nullptr};
};

// The handler keeps a reference to `into`, which must therefore outlive every click that can still
// reach it.
DesktopNotificationHandler Recorder(Received& into) {
    return [&into](DesktopNotificationActivatedEventArgsCompat args) {
        ++into.Calls;
        into.Argument = args.Argument;
        into.UserInput = args.UserInput;
    };
}

// --- A click, end to end, on the platform's own thread --------------------------------------------

using Click = Notifications;

TEST_F(Click, ReachesOnlyTheLatestHandlerWhicheverNotificationIsClicked) {
    Received first;
    Received second;
    ProcessDesktopNotification(QStringLiteral("Vexal"), {QStringLiteral("one")}, Recorder(first));
    ProcessDesktopNotification(QStringLiteral("Vexal"), {QStringLiteral("two")}, Recorder(second));
    const std::vector<standin::Notification> shown = standin::ShownNotifications();
    // Stops the test here if a notification is missing, since both elements are indexed below.
    ASSERT_EQ(shown.size(), 2u);

    // Clicks the older notification, yet the second handler must get it. The repeated key keeps
    // its later value, so the map has one entry, "b".
    EXPECT_EQ(standin::ClickBody(shown[0], {{L"reply", L"a"}, {L"reply", L"b"}}), S_OK);
    EXPECT_EQ(second.Calls, 1);
    EXPECT_EQ(second.Argument, kLaunch);
    ASSERT_TRUE(second.UserInput);
    EXPECT_EQ(second.UserInput.Size(), 1u);
    EXPECT_EQ(second.UserInput.Lookup(L"reply"), L"b");

    EXPECT_EQ(standin::ClickBody(shown[1]), S_OK);
    EXPECT_EQ(second.Calls, 2);
    // The second click had no input. It must replace the earlier map with an empty one, not with
    // null and not with the old entry.
    ASSERT_TRUE(second.UserInput);
    EXPECT_EQ(second.UserInput.Size(), 0u);
    EXPECT_EQ(first.Calls, 0);
}

TEST_F(Click, AnActionButtonBringsItsOwnArguments) {
    Received host;
    ProcessDesktopNotification(QStringLiteral("Vexal"), {}, Recorder(host));
    // Passes the button's arguments directly, so the handler must see these and not the launch
    // text of the notification's body.
    EXPECT_EQ(standin::Click(kAppId, L"action=reply", {{L"tbReply", L"on my way"}}), S_OK);
    EXPECT_EQ(host.Calls, 1);
    EXPECT_EQ(host.Argument, L"action=reply");
    EXPECT_EQ(host.UserInput.Lookup(L"tbReply"), L"on my way");
}

TEST_F(Click, WithAnEmptyHostHandlerDoesNothing) {
    ProcessDesktopNotification(QStringLiteral("Vexal"), {}, DesktopNotificationHandler());
    EXPECT_EQ(standin::ClickBody(standin::ShownNotifications().at(0)), S_OK);
}

// Every click must reach a whole handler, and the last one after the requests end.
using Concurrency = Notifications;

TEST_F(Concurrency, ActivationsWhileRequestsReplaceTheHandlers) {
    constexpr int kRequests = 150;
    // One counter for each request from 0 to 150, hence the extra element. They are atomic because
    // the clicker thread raises them while this thread may read them.
    std::atomic<int> calls[kRequests + 1] = {};
    auto handlerFor = [&calls](int request) -> DesktopNotificationHandler {
        return [&calls, request](DesktopNotificationActivatedEventArgsCompat args) {
            // Counts only a record that arrived complete. A damaged one would be missing from the
            // total compared with the clicks below.
            if (args.Argument == L"tap" && args.UserInput.Lookup(L"k") == L"v") ++calls[request];
        };
    };
    // Made before the clicker starts, so that even the first click finds a registered class object
    // and a handler.
    ProcessDesktopNotification(QStringLiteral("Vexal"), {QStringLiteral("0")}, handlerFor(0));

    std::atomic<bool> requesting{true};
    std::atomic<int> clicks{0};
    std::atomic<int> failedClicks{0};
    std::thread clicker([&] {
        while (requesting.load()) {
            if (standin::Click(kAppId, L"tap", {{L"k", L"v"}}) != S_OK) ++failedClicks;
            ++clicks;
        }
    });
    // Clicks must really overlap the requests, however the threads are scheduled.
    while (clicks.load() == 0) std::this_thread::yield();
    // The wait inside keeps the two threads in step: request 30 is not left before 10 clicks are
    // done, and request 150 not before 50.
    for (int request = 1; request <= kRequests; ++request) {
        ProcessDesktopNotification(QStringLiteral("Vexal"), {QString::number(request)}, handlerFor(request));
        while (clicks.load() < request / 3) std::this_thread::yield();
    }
    requesting = false;
    // The counters may be compared only after the join, when no click is still on its way.
    clicker.join();

    EXPECT_EQ(failedClicks.load(), 0);
    int delivered = 0;
    for (const auto& count : calls) delivered += count.load();
    // Equal sums mean that no click was lost or delivered twice, whichever handler was current at
    // the time.
    EXPECT_EQ(delivered, clicks.load());

    // The clicker may already have reached the last handler, so the test looks for one call more,
    // not for a total of 1.
    const int beforeLast = calls[kRequests].load();
    EXPECT_EQ(standin::Click(kAppId, L"tap", {{L"k", L"v"}}), S_OK);
    EXPECT_EQ(calls[kRequests].load(), beforeLast + 1);
    // One entry is left after 151 requests, because each request clears the history before it
    // shows its own notification.
    EXPECT_EQ(standin::NotificationHistory(kAppId).size(), 1u);
}

}  // namespace
}  // namespace vexal::testing
