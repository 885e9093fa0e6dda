// The view's HTTP side: cpp-httplib on a loopback port, every request handed to the Service.
#include "view/Server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>

#include "common/Tool.h"
#include "MapFiles.h"

namespace vexalpath::view {

namespace {

bool IsLoopback(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Why a port cannot be bound, in words.
std::string BindProblem(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::strerror(errno);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int rc;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(uint16_t(port));
        inet_pton(AF_INET6, address.c_str(), &a.sin6_addr);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    const int error = errno;
    close(fd);
    if (rc == 0) return "it could not be bound";
    if (error == EADDRINUSE) return "the port is in use (by another view, or another program)";
    return std::strerror(error);
}

void Send(Response& out, httplib::Response& res) {
    res.status = out.Status;
    if (out.RetryAfter > 0) res.set_header("Retry-After", std::to_string(out.RetryAfter));
    if (!out.Allow.empty()) res.set_header("Allow", out.Allow);
    if (!out.Stream) {
        res.set_content(std::move(out.Body), out.ContentType.c_str());
        return;
    }
    auto stream = std::move(out.Stream);
    res.set_chunked_content_provider(out.ContentType, [stream](size_t, httplib::DataSink& sink) {
        bool ok = true;
        stream([&](const std::string& line) {
            const std::string chunk = line + "\n";
            ok = ok && sink.write(chunk.data(), chunk.size()) && sink.is_writable();
            return ok;
        });
        if (ok) sink.done();
        return ok;  // false drops the connection of a client that went away
    });
}

}  // namespace

Server::Server(Service& service, ServerLimits limits) : m_Service(service), m_Limits(limits) {}

Server::~Server() { Stop(); }

std::string Server::HostHeader() const {
    const bool v6 = m_Address.find(':') != std::string::npos;
    return (v6 ? "[" + m_Address + "]" : m_Address) + ":" + std::to_string(m_Port);
}

namespace {

Request FromWire(const httplib::Request& req) {
    Request r;
    r.Method = req.method;
    r.Path = req.path;
    for (const auto& [k, v] : req.params) r.Params.emplace_back(k, v);
    r.Body = req.body;
    r.Host = req.get_header_value("Host");
    r.Origin = req.get_header_value("Origin");
    r.FetchSite = req.get_header_value("Sec-Fetch-Site");
    r.ContentType = req.get_header_value("Content-Type");
    return r;
}

// A request without Content-Length or Transfer-Encoding has no body; httplib would wait for one
// all the same on a POST, until its read timed out.
bool HasNoBody(const httplib::Request& req) {
    return !req.has_header("Transfer-Encoding") &&
           (!req.has_header("Content-Length") || req.get_header_value("Content-Length") == "0");
}

// Errors httplib answers itself (413, 414, malformed requests, a head over the cap) get a JSON
// body too.
void AnswerError(const httplib::Request&, httplib::Response& res, size_t maxHead) {
    if (HeadTooLarge()) {
        res.status = 431;
        res.body.clear();
    }
    if (!res.body.empty()) return;
    const std::string what = res.status == 431
                                 ? "the request's line and headers exceed " + std::to_string(maxHead) + " bytes"
                             : res.status == 413 ? "the body is too large"
                             : res.status == 414 ? "the request line is too long"
                             : res.status == 404 ? "not found"
                                                 : "bad request";
    res.set_content(nlohmann::json{{"error", what}}.dump(), "application/json; charset=utf-8");
}

}  // namespace

void Server::Start(const std::string& address, int port) {
    if (!IsLoopback(address))
        throw UsageError("--bind " + maphost::Escape(address) +
                         ": the view listens on a loopback address only (127.0.0.1, ::1)");
    std::signal(SIGPIPE, SIG_IGN);  // a closed tab is a failed write, not the end of the process
    m_Http = MakeGuardedServer(m_Limits);
    httplib::Server& http = *m_Http;
    const int workers = m_Limits.Workers;
    http.new_task_queue = [workers] { return new httplib::ThreadPool(size_t(workers)); };
    // SO_REUSEADDR alone: httplib's default adds SO_REUSEPORT, with which a second view on the
    // port would start and take a share of its connections.
    http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The compressed map leaves in many small writes; with Nagle's algorithm each waited for the
    // browser's delayed acknowledgement (1.9 s for a 1024 x 1024 map instead of 0.1 s).
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(m_Service.MaxBody());
    http.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Content-Security-Policy",
                               "default-src 'self'; img-src 'self' data:; object-src 'none'; frame-ancestors 'none'"}});
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Response out = m_Service.Handle(FromWire(req));
        Send(out, res);
    };
    http.set_pre_routing_handler([handler](const httplib::Request& req, httplib::Response& res) {
        if (!HasNoBody(req)) return httplib::Server::HandlerResponse::Unhandled;
        handler(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    for (auto add : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Patch,
                     &httplib::Server::Delete, &httplib::Server::Options})
        (http.*add)(".*", handler);
    const size_t maxHead = m_Limits.MaxHead;
    http.set_error_handler(
        [maxHead](const httplib::Request& req, httplib::Response& res) { AnswerError(req, res, maxHead); });
    m_Address = address;
    if (port == 0) {
        m_Port = http.bind_to_any_port(address);
        if (m_Port <= 0) throw UsageError("cannot listen on " + address);
    } else {
        if (!http.bind_to_port(address, port))
            throw UsageError("cannot listen on " + address + " port " + std::to_string(port) + ": " +
                             BindProblem(address, port));
        m_Port = port;
    }
    m_Service.SetHost(HostHeader());
    m_Thread = std::thread([&http] { http.listen_after_bind(); });
    // stop() before the loop runs would be lost and leave it running for ever.
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Server::Stop() {
    if (!m_Http) return;
    m_Service.CancelJobs();
    m_Http->stop();
    if (m_Thread.joinable()) m_Thread.join();
    m_Http.reset();
}

int RunView(const ViewOptions& o, std::ostream& out) {
    maphost::TileMap map = LoadMapOption(o.map);
    std::vector<maphost::Scenario> scenarios;
    if (!o.scen.empty()) {
        scenarios = maphost::LoadScenarios(o.scen);
        maphost::CheckScenarios(scenarios, map, o.scen);
    }
    // The server's threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, &old);
    int signal = 0;
    {
        Service service(std::move(map), o.map.empty() ? "" : maphost::BaseName(o.map), std::move(scenarios),
                        o.scen.empty() ? "" : maphost::BaseName(o.scen), Service::Options{});
        Server server(service);
        server.Start(o.bind, o.port);
        out << server.Url() << std::endl;
        PrintMapLine(out, service.Map());
        out << "listening on " << server.HostHeader() << " only; Ctrl-C stops" << std::endl;
        sigwait(&stop, &signal);
        server.Stop();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    out << "stopped (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    return 0;
}

}  // namespace vexalpath::view
