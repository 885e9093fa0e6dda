// `vexal-path view`: the service on a loopback HTTP port, until Ctrl-C or SIGTERM.
#ifndef VEXAL_PATH_VIEW_SERVER_H
#define VEXAL_PATH_VIEW_SERVER_H

#include <iosfwd>
#include <memory>
#include <string>
#include <thread>

#include "view/Connections.h"
#include "view/Service.h"

namespace httplib {
class Server;
}

namespace vexalpath::view {

struct ViewOptions {
    std::string map, scen;  // map "": the embedded map
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: a free one
};

// HTTP in front of a Service. Listens on a loopback address only, one server per port; the
// service is told the Host header that address and port make.
class Server {
   public:
    explicit Server(Service& service, ServerLimits limits = {});
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds address (127.x.x.x or ::1) and port (0: a free one) and serves from a thread of its
    // own. Throws UsageError when the address is not loopback or cannot be bound, a port that
    // another server (another view among them) holds included.
    void Start(const std::string& address, int port);
    void Stop();
    int Port() const { return m_Port; }
    std::string HostHeader() const;  // "127.0.0.1:8080", "[::1]:8080"
    std::string Url() const { return "http://" + HostHeader() + "/"; }

   private:
    Service& m_Service;
    ServerLimits m_Limits;
    std::unique_ptr<httplib::Server> m_Http;
    std::thread m_Thread;
    std::string m_Address;
    int m_Port = 0;
};

// The command: prints the URL as its first line; returns 0 after a clean stop.
int RunView(const ViewOptions& o, std::ostream& out);

}  // namespace vexalpath::view

#endif
