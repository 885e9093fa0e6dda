// Clicks arrive on the platform's threads while requests on the host's thread replace the
// handlers: every click must reach a whole handler, and the last one after the requests end.
#include <atomic>
#include <thread>

#include "Fixture.h"

namespace vexal::testing {
namespace {

using Concurrency = Notifications;

TEST_F(Concurrency, ActivationsWhileRequestsReplaceTheHandlers) {
  constexpr int kRequests = 150;
  std::atomic<int> calls[kRequests + 1] = {};
  auto handlerFor = [&calls](int request) -> DesktopNotificationHandler {
    return [&calls, request](DesktopNotificationActivatedEventArgsCompat args) {
      if (args.Argument == L"tap" && args.UserInput.Lookup(L"k") == L"v") ++calls[request];
    };
  };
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
  for (int request = 1; request <= kRequests; ++request) {
    ProcessDesktopNotification(QStringLiteral("Vexal"), {QString::number(request)}, handlerFor(request));
    while (clicks.load() < request / 3) std::this_thread::yield();
  }
  requesting = false;
  clicker.join();

  EXPECT_EQ(failedClicks.load(), 0);
  int delivered = 0;
  for (const auto& count : calls) delivered += count.load();
  EXPECT_EQ(delivered, clicks.load());

  const int beforeLast = calls[kRequests].load();
  EXPECT_EQ(standin::Click(kAppId, L"tap", {{L"k", L"v"}}), S_OK);
  EXPECT_EQ(calls[kRequests].load(), beforeLast + 1);
  EXPECT_EQ(standin::NotificationHistory(kAppId).size(), 1u);
}

}  // namespace
}  // namespace vexal::testing
