// The guarded HTTP server: connections served through a stream of its own
// that bounds the time of each exchange, a register of the connections and
// what each waits for, and a queue of workers that makes room for a new
// connection by closing the one that has waited longest on its client.
#include "tools/serve/guarded_http.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vek::serve {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from the socket at once; the request's head is read a byte at a time from them.
constexpr std::size_t read_buffer_bytes = 4096;

}  // namespace

// Every connection being served, and whether it waits on its client.
class GuardedHttpServer::Connections {
public:
    struct Connection {
        socket_t sock;
        bool waiting = true;        // for the client: to send a request, or to take the answer
        Clock::time_point since{};  // when the wait began
        bool cut = false;
    };

    explicit Connections(std::size_t workers) : workers_(workers) {}

    // A connection was accepted and waits for a worker.
    void arriving() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++queued_;
        make_room();
    }

    void begin(Connection &c) {
        std::lock_guard<std::mutex> lock(mutex_);
        --queued_;
        c.since = Clock::now();
        served_.push_back(&c);
        make_room();
    }

    // Before the socket is closed: once out of the register, it is never cut
    // again, and its number may be given to another connection.
    void end(Connection &c) {
        std::lock_guard<std::mutex> lock(mutex_);
        served_.erase(std::find(served_.begin(), served_.end(), &c));
        if (c.cut) --cut_;
    }

    // Whether the connection waits on its client; returns whether it did before.
    bool wait_on_client(Connection &c, bool waiting) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool was = c.waiting;
        if (was != waiting) c.since = Clock::now();
        c.waiting = waiting;
        return was;
    }

    // Closes every connection: the server stops.
    void cut_all() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Connection *c : served_)
            if (!c->cut) cut(*c);
    }

private:
    // While more connections are accepted than there are workers, closes
    // those that have waited longest on their clients, one for each
    // connection too many, so that every accepted connection soon has a worker.
    void make_room() {
        while (served_.size() + queued_ > workers_ + cut_) {
            Connection *longest = nullptr;
            for (Connection *c : served_)
                if (c->waiting && !c->cut && (longest == nullptr || c->since < longest->since)) longest = c;
            if (longest == nullptr) return;  // every worker answers a request: the connection waits its turn
            cut(*longest);
        }
    }

    void cut(Connection &c) {
        c.cut = true;
        ++cut_;
        ::shutdown(c.sock, SHUT_RDWR);  // wakes the worker's wait at once
    }

    std::mutex mutex_;
    const std::size_t workers_;
    std::size_t queued_ = 0;  // accepted, waiting for a worker
    std::size_t cut_ = 0;     // served, cut, and soon ended
    std::vector<Connection *> served_;
};

namespace {

using Connections = GuardedHttpServer::Connections;

// The connection the calling worker serves, and its register, for answering().
thread_local Connections::Connection *current_connection = nullptr;
thread_local Connections *current_register = nullptr;

// A connection's socket as the library reads and writes it. Each wait on the
// client ends by the deadline of the exchange under way: the request being
// read, or the answer being written.
class ExchangeStream : public httplib::Stream {
public:
    ExchangeStream(Connections &connections, Connections::Connection &connection,
                   std::chrono::milliseconds exchange_time)
        : connections_(connections), connection_(connection), sock_(connection.sock), exchange_time_(exchange_time),
          buffer_(read_buffer_bytes) {}

    // Waits up to `idle` for the next request to begin; its deadline runs from its first byte.
    bool next_request(std::chrono::seconds idle) {
        writing_ = false;
        connections_.wait_on_client(connection_, true);
        if (start_ == end_) {
            deadline_ = Clock::now() + idle;
            if (!wait(POLLIN)) return false;
        }
        deadline_ = Clock::now() + exchange_time_;
        return true;
    }

    bool is_readable() const override { return start_ < end_ || wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    ssize_t read(char *ptr, std::size_t size) override {
        if (start_ == end_) {
            if (!wait(POLLIN)) return -1;
            const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) return n;
            start_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, end_ - start_);
        std::memcpy(ptr, buffer_.data() + start_, n);
        start_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, std::size_t size) override {
        // The answer begins (its first write, or the first after the handler:
        // a "100 Continue" may have gone before): the client has the
        // exchange's time to take it, however long the handler took.
        const bool handled = !connections_.wait_on_client(connection_, true);
        if (!writing_ || handled) {
            writing_ = true;
            deadline_ = Clock::now() + exchange_time_;
        }
        if (!wait(POLLOUT)) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    // Whether the socket is ready for `events` before the deadline. A closed
    // or cut connection is ready: its read or write then ends it.
    bool wait(short events) const {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{sock_, events, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
            if (ready > 0) return true;
            if (ready == 0 || errno != EINTR) return false;
        }
    }

    template <class Name>
    void address(Name name, std::string &ip, int &port) const {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        ip.clear();
        port = -1;
        if (name(sock_, reinterpret_cast<sockaddr *>(&a), &length) != 0) return;
        char host[NI_MAXHOST], service[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr *>(&a), length, host, sizeof host, service, sizeof service,
                          NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host;
        port = std::atoi(service);
    }

    Connections &connections_;
    Connections::Connection &connection_;
    socket_t sock_;
    std::chrono::milliseconds exchange_time_;
    Clock::time_point deadline_{};
    bool writing_ = false;
    std::vector<char> buffer_;
    std::size_t start_ = 0, end_ = 0;  // the bytes received and not yet read
};

// The library's pool of workers, told of each connection as it arrives, and
// closing every connection before it waits for its workers to end.
class GuardedQueue : public httplib::TaskQueue {
public:
    GuardedQueue(std::size_t workers, Connections &connections)
        : pool_(workers), connections_(connections) {}

    void enqueue(std::function<void()> job) override {
        connections_.arriving();
        pool_.enqueue(std::move(job));
    }

    void shutdown() override {
        connections_.cut_all();
        pool_.shutdown();
    }

private:
    httplib::ThreadPool pool_;
    Connections &connections_;
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(GuardLimits limits)
    : limits_(limits), connections_(std::make_unique<Connections>(limits.workers)) {
    new_task_queue = [this] { return new GuardedQueue(limits_.workers, *connections_); };
    // Addresses in TIME_WAIT may be taken again at once; a port another
    // socket listens on may not (the library's default would share it).
    set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

GuardedHttpServer::~GuardedHttpServer() = default;

void GuardedHttpServer::widen_backlog() {
    // Listening again on a listening socket changes only its queue's length.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

httplib::Server::Handler GuardedHttpServer::answering(Handler handler) {
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        if (current_register) current_register->wait_on_client(*current_connection, false);
        handler(req, res);
    };
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    Connections::Connection connection{sock};
    connections_->begin(connection);
    current_connection = &connection;
    current_register = connections_.get();
    ExchangeStream stream(*connections_, connection, limits_.exchange_time);
    bool served = true;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!stream.next_request(std::chrono::seconds(keep_alive_timeout_sec_))) break;
        bool closed = false;
        served = process_request(stream, left == 1, closed,
                                 [](httplib::Request &req) { req.ranges.clear(); });
        if (!served || closed) break;
    }
    current_connection = nullptr;
    current_register = nullptr;
    connections_->end(connection);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace vek::serve
