// A host of the shipped kind, linked against the library: shows a notification, has the mock
// server click it, and waits for its handler. With --qt it runs a QCoreApplication's event loop
// meanwhile and the handler posts to it; without, it has no Qt event loop at all. Either way
// the click comes on the library's own thread. Exit status 0 when the click arrived once.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "TestBus.h"
#include "VexalNotifications.h"

namespace {

std::mutex g_Lock;
std::condition_variable g_Clicked;
int g_Clicks = 0;
bool g_WrongThread = false;
std::thread::id g_Main;

void Show(DesktopNotificationHandler handler) {
    try {
        ProcessDesktopNotification(QStringLiteral("Vexal"), {QStringLiteral("Your turn")}, std::move(handler));
    } catch (const vexal::HresultError& error) {
        std::fprintf(stderr, "request failed: HRESULT 0x%08X\n", static_cast<unsigned>(error.code()));
        std::exit(2);
    }
}

void Record(const DesktopNotificationActivatedEventArgsCompat& args) {
    std::lock_guard<std::mutex> hold(g_Lock);
    g_WrongThread = g_WrongThread || std::this_thread::get_id() == g_Main ||
                    args.Argument != L"action=viewConversation&conversationId=9813" || !args.UserInput;
    ++g_Clicks;
    g_Clicked.notify_all();
}

int Verdict() {
    std::lock_guard<std::mutex> hold(g_Lock);
    if (g_Clicks != 1 || g_WrongThread) {
        std::fprintf(stderr, "clicks: %d, wrong thread or record: %d\n", g_Clicks, g_WrongThread);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_Main = std::this_thread::get_id();
    vexal::fdtest::TestBus bus;
    // The mock numbers its notifications from 1, and this host is its first client.
    const std::uint32_t id = 1;

    if (argc > 1 && std::strcmp(argv[1], "--qt") == 0) {
        QCoreApplication app(argc, argv);
        Show([&app](DesktopNotificationActivatedEventArgsCompat args) {
            Record(args);
            QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
        });
        QTimer::singleShot(0, [&bus] { bus.MockActionInvoked(id, "default"); });
        QTimer::singleShot(30000, &app, [&app] { app.exit(1); });
        if (app.exec() != 0) std::fprintf(stderr, "no click within 30 s\n");
        // A second, late click must not reach a handler twice: give it the time it would need.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return Verdict();
    }

    Show(&Record);
    bus.MockActionInvoked(id, "default");
    std::unique_lock<std::mutex> hold(g_Lock);
    g_Clicked.wait_for(hold, std::chrono::seconds(30), [] { return g_Clicks > 0; });
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return Verdict();
}
