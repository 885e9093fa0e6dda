// The view's server against careless or hostile local clients: connections that send nothing or
// send slowly, a head of endless header lines, requests without the body a method expects, and
// a second view started on the port of the first. Bounds are generous: what is checked is that
// nothing waits for ever and that the server keeps answering.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "ViewTestUtil.h"
#include "view/Server.h"

namespace {

using namespace viewtest;
using Clock = std::chrono::steady_clock;

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    timeval tv{10, 0};  // no read in these tests waits longer
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

bool SendAll(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The status line's code of the first answer on fd, 0 when none came.
int ReadStatus(int fd, std::string* all = nullptr) {
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    if (all) *all = got;
    if (got.rfind("HTTP/1.1 ", 0) != 0) return 0;
    return std::stoi(got.substr(9, 3));
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key)
        if (key == "VmRSS:") {
            status >> kb;
            break;
        }
    return kb;
}

class ViewHostile : public ::testing::Test {
   protected:
    void Serve(vexalpath::view::ServerLimits limits = {}) {
        service = std::make_unique<Service>(ExampleMap("arena.map"), "arena.map", std::vector<maphost::Scenario>{}, "",
                                            Service::Options{});
        server = std::make_unique<vexalpath::view::Server>(*service, limits);
        server->Start("127.0.0.1", 0);
    }
    std::string Head(const std::string& line) const {
        return line + " HTTP/1.1\r\nHost: " + server->HostHeader() + "\r\n";
    }
    // A find as the page asks it, with a client that gives up after a few seconds.
    int PoliteFind() const {
        httplib::Client c("127.0.0.1", server->Port());
        c.set_connection_timeout(5);
        c.set_read_timeout(5);
        auto r = c.Get("/api/find?from=3,3&to=36,3,6");
        return r ? r->status : 0;
    }
    std::unique_ptr<Service> service;
    std::unique_ptr<vexalpath::view::Server> server;
};

TEST_F(ViewHostile, IdleAndSlowConnectionsLeaveThePageAnswered) {
    vexalpath::view::ServerLimits limits;
    limits.RequestSeconds = 2;  // a request trickling in longer loses its connection
    Serve(limits);
    std::vector<int> idle, slow;
    for (int i = 0; i < 16; ++i) idle.push_back(Connect(server->Port()));
    for (int i = 0; i < 16; ++i) {
        slow.push_back(Connect(server->Port()));
        ASSERT_TRUE(SendAll(slow.back(), "GET /api/map HTTP/1.1\r\n"));
    }
    // One header byte every 100 ms from each slow client, until the server lets go of it.
    std::atomic<bool> stop{false};
    std::vector<Clock::time_point> closed(slow.size());
    std::thread trickle([&] {
        std::vector<bool> open(slow.size(), true);
        const auto t0 = Clock::now();
        while (!stop && Clock::now() - t0 < std::chrono::seconds(20)) {
            for (size_t i = 0; i < slow.size(); ++i)
                if (open[i] && !SendAll(slow[i], "X")) open[i] = false, closed[i] = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (std::none_of(open.begin(), open.end(), [](bool o) { return o; })) break;
        }
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PoliteFind(), 200) << "find " << i;
    // The slow clients get their connections closed, with no answer to a head that never ended.
    for (int fd : slow) {
        std::string got;
        ReadStatus(fd, &got);
        EXPECT_EQ(got.find("200 OK"), std::string::npos);
    }
    stop = true;
    trickle.join();
    for (int fd : idle) close(fd);
    for (int fd : slow) close(fd);
    EXPECT_EQ(PoliteFind(), 200);
}

TEST_F(ViewHostile, EndlessHeaderLinesGet431WithMemoryFlat) {
    Serve();
    const int fd = Connect(server->Port());
    ASSERT_GE(fd, 0);
    const long before = ResidentKb();
    // 256 MB of header lines; the server stops reading at its cap and answers at once.
    std::thread flood([&] {
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        std::string block;
        while (block.size() < 64 * 1024) block += line;
        if (!SendAll(fd, Head("GET /api/map"))) return;
        for (size_t sent = 0; sent < (256u << 20); sent += block.size())
            if (!SendAll(fd, block)) return;
    });
    std::string got;
    const int status = ReadStatus(fd, &got);
    shutdown(fd, SHUT_RDWR);
    flood.join();
    close(fd);
    EXPECT_EQ(status, 431) << got.substr(0, 200);
    // Read whole, the flood would be kept (it was: 628 MB after 400 MB); a sanitizer's own
    // bookkeeping for the server's threads fits the bound.
    EXPECT_LT(ResidentKb() - before, 128 * 1024) << "kB kept after the flood";
    EXPECT_EQ(PoliteFind(), 200);
    // A head under the cap is still read whole.
    httplib::Client c("127.0.0.1", server->Port());
    httplib::Headers many;
    for (int i = 0; i < 100; ++i) many.emplace("X-Note-" + std::to_string(i), std::string(100, 'b'));
    auto ok = c.Get("/api/map", many);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

TEST_F(ViewHostile, MethodsWithoutTheirBodyAreAnsweredAtOnce) {
    Serve();
    struct Case {
        std::string Request;
        int Status;
        const char* Allow;
    };
    const Case cases[] = {
        {Head("POST /api/cancel") + "\r\n", 200, ""},
        {Head("PUT /api/find?from=3,3&to=36,3") + "\r\n", 405, "GET"},
        {Head("PATCH /api/overrides") + "\r\n", 405, "GET, POST, DELETE"},
        {Head("PUT /api/overrides") + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 405,
         "GET, POST, DELETE"},
        {Head("POST /api/map") + "\r\n", 405, "GET"},
        {Head("GET /api/cancel") + "\r\n", 405, "POST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Request.substr(0, c.Request.find(' ', 5)));
        const int fd = Connect(server->Port());
        ASSERT_TRUE(SendAll(fd, c.Request));
        const auto t0 = Clock::now();
        std::string got;
        EXPECT_EQ(ReadStatus(fd, &got), c.Status) << got;
        // httplib waited for the body a POST without Content-Length never sends until its read
        // timed out (5 s).
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(4));
        if (*c.Allow) {
            EXPECT_NE(got.find(std::string("Allow: ") + c.Allow + "\r\n"), std::string::npos) << got;
        }
        close(fd);
    }
}

TEST_F(ViewHostile, ASecondViewOnTheSamePortIsRefusedNamingIt) {
    Serve();
    const int port = server->Port();
    maphost::TileMap other(8, 8);
    Service second(std::move(other), "other.map", {}, "", {});
    vexalpath::view::Server rival(second);
    try {
        rival.Start("127.0.0.1", port);
        FAIL() << "a second view started on port " << port;
    } catch (const vexalpath::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("port " + std::to_string(port)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    // Every request still reaches the first view's map.
    httplib::Client c("127.0.0.1", port);
    for (int i = 0; i < 20; ++i) {
        auto r = c.Get("/api/map");
        ASSERT_TRUE(r);
        EXPECT_EQ(json::parse(r->body)["file"], "arena.map");
    }
}

}  // namespace
