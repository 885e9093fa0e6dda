// The view's connections: httplib's server with each connection read under the view's limits.
#include "view/Connections.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vexalpath::view {

namespace {

using Clock = std::chrono::steady_clock;

// Serves each connection on a worker thread, reading and writing the socket through a stream that
// enforces time and size limits. The server loop waits for a request, restarts the stream's head
// count and deadline, and lets httplib process it, until the connection ends or its request
// allowance is used up. The stream keeps its buffer between requests, so bytes that arrived early
// are not lost. A thread-local pointer to the stream lets code running inside a request ask
// whether its head was too large. Waits are turned into milliseconds with negatives raised to 0,
// because poll takes a negative time as no limit.
int Millis(double seconds) { return static_cast<int>(std::max(0.0, seconds) * 1000); }

// Waits until fd is ready for events, at most ms; false on time-out or error.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int n;
    do n = poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    // A hang-up or an error counts as ready too, so the recv or send that follows reports it
    // instead of the wait running out.
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

// One connection's bytes for httplib, read under the server's limits: each request's line and
// headers at most MaxHead bytes, the whole request within RequestSeconds, each wait at most
// ReadSeconds. httplib reads the head byte by byte through this, so a head over the cap is
// never held.
class GuardedStream final : public httplib::Stream {
   public:
    GuardedStream(int fd, const ServerLimits& limits) : m_Fd(fd), m_Limits(limits) {}

    // Has to run before each request is read: until then the deadline is the clock's epoch, and a
    // read with an empty buffer fails. The buffer is left alone, as it may already hold the start
    // of this request.
    void NextRequest() {
        m_InHead = true;
        m_HeadBytes = 0;
        m_Tail = 0;
        m_Deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(m_Limits.RequestSeconds));
    }
    bool HeadTooLarge() const { return m_HeadTooLarge; }
    bool Buffered() const { return m_Pos < m_Len; }

    bool is_readable() const override { return Buffered() || WaitFor(m_Fd, POLLIN, ReadWait()); }
    bool is_writable() const override { return WaitFor(m_Fd, POLLOUT, Millis(m_Limits.WriteSeconds)); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_HeadTooLarge) return -1;
        if (!Buffered()) {
            if (Clock::now() >= m_Deadline || !WaitFor(m_Fd, POLLIN, ReadWait())) return -1;
            ssize_t n;
            do n = recv(m_Fd, m_Buf, sizeof m_Buf, 0);
            while (n < 0 && errno == EINTR);
            // 0 means the client closed its side, and is passed on as the end of the stream.
            if (n <= 0) return n;
            m_Pos = 0, m_Len = size_t(n);
        }
        size_t take = std::min(size, m_Len - m_Pos);
        if (m_InHead) {
            // Reached only while the blank line is still to come, so a head of exactly MaxHead
            // bytes passes if its blank line ends there; otherwise the next read fails, as does
            // every read after it.
            if (m_HeadBytes >= m_Limits.MaxHead) {
                m_HeadTooLarge = true;
                return -1;
            }
            take = std::min(take, m_Limits.MaxHead - m_HeadBytes);
            for (size_t i = 0; i < take && m_InHead; ++i) {  // the blank line that ends the head
                // The last four bytes are kept across reads, so a blank line split between two
                // reads is still found, whether as CR LF CR LF or as two bare LFs. Cutting take
                // there leaves the body out of the head count: "GET / HTTP/1.1" and its blank line
                // give 18 bytes, whatever follows in the buffer.
                m_Tail = (m_Tail << 8 | uint8_t(m_Buf[m_Pos + i])) & 0xffffffffu;
                if (m_Tail == 0x0d0a0d0au || (m_Tail & 0xffffu) == 0x0a0au) take = i + 1, m_InHead = false;
            }
            m_HeadBytes += take;
        }
        std::memcpy(ptr, m_Buf + m_Pos, take);
        m_Pos += take;
        return ssize_t(take);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE, which by
        // default ends the process. Fewer than size bytes may go out; the count is returned.
        do n = send(m_Fd, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(getsockname, ip, port); }
    socket_t socket() const override { return m_Fd; }

   private:
    int ReadWait() const {
        const double left = std::chrono::duration<double>(m_Deadline - Clock::now()).count();
        // The nearer limit wins: with the default 10 s per request and 5 s per read, a read
        // starting 7 s into the request waits at most 3 s.
        return Millis(std::min(left, m_Limits.ReadSeconds));
    }
    void Address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        char text[INET6_ADDRSTRLEN] = {};
        port = 0;
        if (get(m_Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    const int m_Fd;
    const ServerLimits& m_Limits;
    char m_Buf[4096];
    size_t m_Pos = 0, m_Len = 0;
    bool m_InHead = true, m_HeadTooLarge = false;
    size_t m_HeadBytes = 0;
    uint32_t m_Tail = 0;
    Clock::time_point m_Deadline;
};

thread_local const GuardedStream* t_Stream = nullptr;  // the connection this worker serves

// httplib's server with its connections read through GuardedStream.
class GuardedServer final : public httplib::Server {
   public:
    explicit GuardedServer(const ServerLimits& limits) : m_Limits(limits) {}

   private:
    bool process_and_close_socket(socket_t sock) override {
        GuardedStream stream(sock, m_Limits);
        t_Stream = &stream;
        bool ok = false;
        for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            // A request already in the buffer would not show up in poll, so the wait is skipped
            // for it.
            if (!stream.Buffered() && !WaitIdle(sock)) break;
            stream.NextRequest();
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || stream.HeadTooLarge()) break;
        }
        // The stream lives on this stack frame, so the pointer must not outlast it on the worker
        // thread.
        t_Stream = nullptr;
        shutdown(sock, SHUT_WR);
        if (stream.HeadTooLarge()) Drain(sock);  // so that the client reads its 431 before a reset
        close(sock);
        return ok;
    }

    // An idle connection waits for its next request, at most the keep-alive time.
    bool WaitIdle(int sock) const {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(m_Limits.KeepAliveSeconds));
        while (svr_sock_ != INVALID_SOCKET) {
            const double left = std::chrono::duration<double>(end - Clock::now()).count();
            if (left <= 0) return false;
            // Waiting in slices of at most 100 ms lets the loop notice soon that the server's
            // socket has been closed.
            if (WaitFor(sock, POLLIN, std::min(Millis(left), 100))) return true;
        }
        return false;
    }

    static void Drain(int sock) {
        char buf[16384];
        const auto end = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < end && WaitFor(sock, POLLIN, 100))
            if (recv(sock, buf, sizeof buf, 0) <= 0) break;
    }

    // A copy, which every stream refers to while its connection is served.
    const ServerLimits m_Limits;
};

}  // namespace

std::unique_ptr<httplib::Server> MakeGuardedServer(const ServerLimits& limits) {
    return std::make_unique<GuardedServer>(limits);
}

bool HeadTooLarge() { return t_Stream && t_Stream->HeadTooLarge(); }

}  // namespace vexalpath::view
