// The HTTP server of `vek serve`, guarded against clients that hold its
// workers: each connection is served by one worker at a time, and a client
// that sends its request (or takes its answer) slowly would keep that worker
// from everyone else.
//
// - A client has `exchange_time` to send a whole request, head and body, from
//   its first byte on, and as long to take the whole answer; past it the
//   connection is closed. Between two requests it may stay idle as long as
//   the library's keep-alive allows (five seconds).
// - When a connection arrives and every worker holds one, the connection that
//   has waited longest on its client (for a request, or for the answer to be
//   taken) is closed to make room. A connection whose request is being
//   answered is never closed: a slow client can hold only workers that no
//   one else needs.
// - Byte ranges are not served: every answer is whole, whatever the Range
//   header asks (an HTTP server may ignore it), so that a request cannot ask
//   for a file many times over.
// - The listening socket does not share its port: a second server on a port
//   in use is refused.
// - Many connections arriving at once wait to be accepted.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include <httplib.h>

namespace vek::serve {

struct GuardLimits {
    std::size_t workers;                       // connections served at once
    std::chrono::milliseconds exchange_time;   // to send a request, and to take its answer
};

class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(GuardLimits limits);
    ~GuardedHttpServer() override;

    // Once bound: lets connections arriving together wait to be accepted
    // rather than be turned away (the library's queue holds five).
    void widen_backlog();

    // Wraps a route's handler: from its call on, the connection's request is
    // being answered, and the connection is not closed to make room.
    static Handler answering(Handler handler);

    class Connections;

private:
    bool process_and_close_socket(socket_t sock) override;

    GuardLimits limits_;
    std::unique_ptr<Connections> connections_;
};

}  // namespace vek::serve
