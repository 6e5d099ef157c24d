// The server against clients that would hold it, on the loopback: a second
// server on a port in use, clients that send their request a byte at a time,
// many of them at once beside the page, and requests for many byte ranges.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/tool_run.h"
#include "tools/serve/running_server.h"
#include "tools/serve/server.h"

namespace vek::serve {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_server::grid_and_mixer;
using test_server::Running;

// A client on a socket of its own, sending what it likes when it likes.
class RawClient {
public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient &) = delete;

    bool send(const std::string &bytes) {
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether the server has closed the connection (reading what it sent before).
    bool closed_by_server() {
        char buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return false;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) return true;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

const std::string slow_head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slowly: ";

// A port another server listens on is refused: the library's default shares
// it, and the page's requests would land on either server.
TEST(ServeGuardTest, APortInUseIsRefused) {
    Running first;
    ServeOptions options;
    options.port = first.port;
    const std::string message = "cannot listen on 127.0.0.1 port " + std::to_string(first.port) +
                                ": another program listens on it";
    Server second(test_server::with_plugins(options), grid_and_mixer, "start.json");
    try {
        second.bind();
        ADD_FAILURE() << "a second server listens on the port";
    } catch (const ServeError &e) {
        EXPECT_EQ(e.what(), message);
    }
    // The command says so once and ends; were it to listen, `timeout` ends it.
    const fs::path vek = fs::path(VEK_BINARY_DIR) / "bin" / "vek";
    const auto run = vek::testing::run_tool("/usr/bin/timeout", test_server::scratch("port_in_use"),
                                            "10 '" + vek.string() + "' serve --port " + std::to_string(first.port) +
                                                " --plugins '" + VEK_PLUGIN_DIR + "'");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "vek serve: " + message + "\n");
    const auto page = first.client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// A request's head or body sent a byte at a time is cut off once the client's
// time is up, long before the request would be whole.
TEST(ServeGuardTest, SlowRequestsAreCutOff) {
    ServeOptions options;
    options.exchange_time = 500ms;
    Running r(options);
    const std::string slow_body = "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 1000\r\n\r\n{";
    for (const std::string &start : {slow_head, slow_body}) {
        RawClient client(r.port);
        ASSERT_TRUE(client.send(start));
        // A byte every 50 ms: 60 bytes would take three seconds, six times the time allowed.
        bool cut = false;
        for (int i = 0; i < 60 && !cut; ++i) {
            std::this_thread::sleep_for(50ms);
            cut = !client.send("a") || client.closed_by_server();
        }
        EXPECT_TRUE(cut) << start;
    }
    const auto page = r.client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// Clients that each send a request's head a byte a second, on a thread of
// their own until they are destroyed; one cut off comes back at once.
class SlowClients {
public:
    SlowClients(int port, int count) : thread_([this, port, count] { run(port, count); }) {}
    ~SlowClients() {
        done_ = true;
        thread_.join();
    }

private:
    void run(int port, int count) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<RawClient>(port));
            clients.back()->send(slow_head);
        }
        while (!done_) {
            for (auto &c : clients)
                if (!c->send("a") || c->closed_by_server()) {
                    c = std::make_unique<RawClient>(port);
                    c->send(slow_head);
                }
            for (int i = 0; i < 10 && !done_; ++i) std::this_thread::sleep_for(100ms);
        }
    }

    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Sixty-four slow clients take every worker they can, and still the page is
// answered at once: a new connection takes the place of the one that has
// waited longest on its client.
TEST(ServeGuardTest, ThePageIsAnsweredBesideManySlowClients) {
    Running r;
    SlowClients slow(r.port, 64);
    std::this_thread::sleep_for(1500ms);
    httplib::Client page("127.0.0.1", r.port);
    page.set_connection_timeout(3s);
    page.set_read_timeout(3s);
    for (int i = 0; i < 5; ++i) {
        const auto got = page.Get("/");
        ASSERT_TRUE(got) << "request " << i << ": " << httplib::to_string(got.error());
        EXPECT_EQ(got->status, 200);
        const auto rendered = page.Post("/api/render", grid_and_mixer, "application/json");
        ASSERT_TRUE(rendered) << "render " << i << ": " << httplib::to_string(rendered.error());
        EXPECT_EQ(rendered->status, 200);
    }
}

// Byte ranges are not served: a request for many ranges of a file gets the
// file once, whole.
TEST(ServeGuardTest, RangesGetTheWholeAnswerOnce) {
    Running r;
    const auto whole = r.client.Get("/app.js");
    ASSERT_TRUE(whole);
    // Two thousand ranges, each the whole file.
    std::string many = "bytes=0-";
    for (int i = 1; i < 2000; ++i) many += ",0-";
    for (const std::string &range : {std::string("bytes=0-9"), std::string("bytes=5-"), many}) {
        const auto res = r.client.Get("/app.js", {{"Range", range}});
        ASSERT_TRUE(res) << range.substr(0, 20);
        EXPECT_EQ(res->status, 200) << range.substr(0, 20);
        EXPECT_TRUE(res->body == whole->body) << range.substr(0, 20) << ": " << res->body.size() << " bytes";
    }
}

}  // namespace
}  // namespace vek::serve
