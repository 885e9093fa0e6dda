// The view's connections under limits that no local client can push the server past: a cap on a
// request's head, deadlines on reads and on the whole request, an idle time, enough workers.
#ifndef VEXAL_PATH_VIEW_CONNECTIONS_H
#define VEXAL_PATH_VIEW_CONNECTIONS_H

#include <cstddef>
#include <memory>

namespace httplib {
class Server;
}

namespace vexalpath::view {

// What one local client may cost the server. A connection that sends nothing, or sends slowly,
// holds a worker until its time is up; there are enough workers that a few dozen such leave the
// page answered.
struct ServerLimits {
    int Workers = 64;
    size_t MaxHead = 32 * 1024;   // bytes of a request's line and headers; more is answered 431
    double ReadSeconds = 5;       // a read waiting longer ends the connection
    double RequestSeconds = 10;   // a request's head and body arrive within this, or the connection ends
    double KeepAliveSeconds = 2;  // an idle connection is closed after this
    double WriteSeconds = 5;      // a write waiting longer (a client that stopped reading) ends it
};

// httplib's server with every connection read through those limits: httplib reads a request's
// head byte by byte, so a head over the cap is never held; the request is answered 400, which
// the error handler turns into 431 where HeadTooLarge says so.
std::unique_ptr<httplib::Server> MakeGuardedServer(const ServerLimits& limits);
// Whether the request this worker thread reads went over the head's cap.
bool HeadTooLarge();

}  // namespace vexalpath::view

#endif
