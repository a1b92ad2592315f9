// The HTTP side of the exporter, in process, on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "exporter.h"
#include "frozen_sim.h"
#include "metrics_text.h"
#include "raw_connection.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;
using test::status_of;

// The shortest idle timeout, so that the cases about it stay short.
HttpLimits quick_limits() {
  HttpLimits limits;
  limits.idle_timeout = 1s;
  return limits;
}

class HttpEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ExporterConfig config;
    // Port 0 lets the system pick a free port, so tests can run side by side; the real number is
    // read back after start().
    config.listen = {"127.0.0.1", 0};
    config.interval = 50ms;
    config.modules = test::frozen_sources({1, 2});
    config.limits = quick_limits();
    exporter = std::make_unique<Exporter>(std::move(config));
    std::string error;
    // A fatal failure here makes the framework skip the test body, so no test runs against an
    // exporter that never came up.
    ASSERT_TRUE(exporter->start(error)) << error;
    port = exporter->port();
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    // Two seconds each for connecting and reading: a server that hangs fails the test instead of
    // blocking the run.
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(2, 0);
    return c;
  }

  // One raw request on a fresh connection; the whole answer.
  std::string raw(const std::string& request) {
    RawConnection c(port);
    // This has to be an EXPECT: the ASSERT macros return without a value, which a function
    // returning a string cannot do.
    EXPECT_TRUE(c.connected());
    c.send(request);
    // The answer counts as complete when the server closes, so a request without "Connection:
    // close" leaves the ending to the server.
    return c.receive_until_closed(3s);
  }

  std::unique_ptr<Exporter> exporter;
  int port = 0;
};

TEST_F(HttpEndpointTest, MetricsAnswerTheExpositionText) {
  auto c = client();
  const auto res = c.Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4");
  // Module 2 is the second of the two configured in SetUp, so finding it shows that the answer
  // covers more than the first module.
  EXPECT_NE(res->body.find("qlm6610_up{bus=\"sim\",address=\"2\"}"), std::string::npos);
  // rfind with position 0 matches only at the very start, so the up family has to open the body.
  EXPECT_EQ(res->body.rfind("# HELP qlm6610_up ", 0), 0u);
}

TEST_F(HttpEndpointTest, HeadAnswersTheHeadersWithoutTheBody) {
  // The request goes out raw so that the test sees the very bytes after the headers; "Connection:
  // close" ends the answer without waiting for the idle timeout.
  const std::string head = raw("HEAD /metrics HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(status_of(head), 200);
  EXPECT_NE(head.find("Content-Type: text/plain; version=0.0.4\r\n"), std::string::npos);
  // The blank line is four bytes long, CR LF CR LF, and whatever follows it would be a body.
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << "no body";
}

TEST_F(HttpEndpointTest, IndexPageLinksToTheMetrics) {
  auto c = client();
  const auto res = c.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->body.find("<a href=\"/metrics\">"), std::string::npos);
}

// WithParamInterface adds the parameter to a fixture that is already a Test. SetUp runs for each
// path, so each one gets an exporter of its own.
class OtherPaths : public HttpEndpointTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherPaths, AreNotFound) {
  auto c = client();
  const auto res = c.Get(GetParam());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

// Near misses of the real path, such as "/metric" and "/metrics/", show that the match is exact
// and not by prefix.
INSTANTIATE_TEST_SUITE_P(Paths, OtherPaths,
                         ::testing::Values("/metric", "/metrics/", "/index.html", "/metrics.txt",
                                           "/%2e%2e/etc/passwd", "/api/v1/query"));

class OtherMethods : public HttpEndpointTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherMethods, AreNotAllowed) {
  // The body is exactly the 5 bytes that Content-Length announces, so the request is well formed
  // and the method alone is the ground for refusing it.
  const std::string answer = raw(std::string(GetParam()) +
                                 " /metrics HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(status_of(answer), 405) << answer;
  // A 405 answer has to name the methods that the resource does support, in an Allow header.
  EXPECT_NE(answer.find("Allow: GET, HEAD\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, OtherMethods,
                         ::testing::Values("POST", "PUT", "DELETE", "PATCH", "OPTIONS"));

TEST_F(HttpEndpointTest, OneConnectionServesSeveralRequests) {
  RawConnection c(port);
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n";
  // Pipelined, the last one asking to close.
  c.send(request + request + "GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  const std::string answers = c.receive_until_closed(3s);
  std::size_t count = 0;
  // Each search resumes one character past the last hit, so every status line counts once: two for
  // the metrics and one for the index page.
  for (std::size_t at = answers.find("HTTP/1.1 200 OK"); at != std::string::npos;
       at = answers.find("HTTP/1.1 200 OK", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
}

struct BadRequest {
  const char* name;
  std::string bytes;
  int status;
  // The framework finds this function by argument-dependent lookup and prints the short name
  // instead of up to 100 kB of request bytes.
  friend void PrintTo(const BadRequest& c, std::ostream* os) { *os << c.name; }
};

class BadRequests : public HttpEndpointTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequests, AreRefusedAndTheConnectionEnds) {
  RawConnection c(port);
  c.send(GetParam().bytes);
  const std::string answer = c.receive_until_closed(3s);
  // A status of 0 stands for a connection that ended without an answer, as the Garbage case
  // expects. The message is cut to 200 characters to keep a failure readable.
  EXPECT_EQ(status_of(answer), GetParam().status) << answer.substr(0, 200);
  EXPECT_TRUE(c.closed_within(1s));
  // And the next client is served as ever.
  auto next = client();
  const auto res = next.Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// Builds a valid request with `count` filler headers. Each line takes 21 bytes plus the digits of
// its index, so 5000 of them come to 123,890 bytes although none is longer than 25.
std::string many_headers(std::size_t count) {
  std::string r = "GET /metrics HTTP/1.1\r\nHost: t\r\n";
  for (std::size_t i = 0; i < count; ++i) r += "X-Filler-" + std::to_string(i) + ": abcdefgh\r\n";
  return r + "\r\n";
}

// Garbage passes its length, 13, because the bytes contain zeros at which a plain C string would
// end. BigBody announces 1,000,000 bytes and sends 100,000, so the 405 has to come without the
// rest of the body.
INSTANTIATE_TEST_SUITE_P(
    Requests, BadRequests,
    ::testing::Values(
        // A TLS greeting is no HTTP at all: the connection closes unanswered.
        BadRequest{"Garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\r\n\r\n", 13), 0},
        BadRequest{"NotHttp", "HELLO THERE\r\n\r\n", 400},
        BadRequest{"UnknownMethod", "BREW /metrics HTTP/1.1\r\nHost: t\r\n\r\n", 405},
        // Past the request's byte budget before its first line ends.
        BadRequest{"HugeUri", "GET /" + std::string(40000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        BadRequest{"LongHeader",
                   "GET /metrics HTTP/1.1\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n", 431},
        // Each line is short; together they pass the request's byte budget.
        BadRequest{"ManyHeaders", many_headers(5000), 431},
        BadRequest{
            "BigBody",
            "POST /metrics HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + std::string(100000, 'c'),
            405}),
    [](const auto& info) { return std::string(info.param.name); });

// The header line breaks off after "Host:", so the request can never complete. The idle timeout of
// 1 s has to end it; the 4 s allow for a slow machine.
TEST_F(HttpEndpointTest, HalfARequestIsClosedOnceSilent) {
  RawConnection stalled(port);
  stalled.send("GET /metrics HTTP/1.1\r\nHost:");
  EXPECT_TRUE(stalled.closed_within(4s));
}

// Unlike the case above, not a single byte is sent, so the timeout has to run from the connection
// itself and not from a first read.
TEST_F(HttpEndpointTest, SilentConnectionIsClosed) {
  RawConnection idle(port);
  EXPECT_TRUE(idle.closed_within(4s));
}

// Clients that hold connections without finishing a request: 64 that send
// nothing and 32 that trickle a header a byte a second. Complete requests
// meanwhile are answered, every one, while all of those are still held:
// the held ones cost a connection each, never a worker.
TEST(HttpEndpoint, IdleAndTricklingClientsHoldUpNoCompleteRequest) {
  ExporterConfig config;
  config.listen = {"127.0.0.1", 0};
  config.modules = test::frozen_sources({1});
  Exporter exporter(std::move(config));  // the default limits
  std::string error;
  ASSERT_TRUE(exporter.start(error)) << error;
  const int port = exporter.port();

  std::vector<std::unique_ptr<RawConnection>> idle, trickling;
  for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  const std::string head = "GET /metrics HTTP/1.1\r\nHost: t\r\nX-Slow: ";
  for (int i = 0; i < 32; ++i) {
    trickling.push_back(std::make_unique<RawConnection>(port));
    // Only the "G" goes out here; the thread below carries on from index 1.
    trickling.back()->send(head.substr(0, 1));
  }
  std::atomic<bool> stop{false};
  // The thread uses `trickling`, `head` and `stop` by reference, so it must be joined before they
  // go out of scope.
  std::thread trickler([&] {
    for (std::size_t at = 1; !stop; ++at) {
      // After the 40 bytes of `head` the thread goes on with 'z', which only lengthens the X-Slow
      // value. No line end follows, so the request stays unfinished however long the test runs.
      for (auto& c : trickling) c->send(std::string(1, at < head.size() ? head[at] : 'z'));
      // The one-second pause is split into ten naps, so the thread notices `stop` within about 100
      // ms.
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });

  // Results are counted here and judged after the join. A fatal assertion in between would leave
  // the function with the thread still joinable, and its destructor would then terminate the
  // program.
  int answered = 0;
  for (int i = 0; i < 5; ++i) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(2, 0);
    const auto res = c.Get("/metrics");
    if (res && res->status == 200) ++answered;
  }
  // Counted before `stop` is set, while the trickling still goes on. A wait of 0 ms asks only
  // whether the connection is closed now, and 64 idle plus 32 trickling ones make the 96 expected
  // below.
  int still_held = 0;
  for (auto* group : {&idle, &trickling})
    for (auto& c : *group) still_held += c->connected() && !c->closed_within(0ms) ? 1 : 0;
  stop = true;
  trickler.join();
  EXPECT_EQ(answered, 5);
  EXPECT_EQ(still_held, 96) << "the answers came only once held connections were let go";
}

// 512 connections from one address that trickle a request head, as many
// as the server holds at all: scrapes from another address are answered, as
// they are with none held. The address's connections past its share are
// closed at once.
TEST(HttpEndpoint, ConnectionsHeldFromOneAddressTakeNoScrapersSlot) {
  ExporterConfig config;
  config.listen = {"127.0.0.1", 0};
  config.modules = test::frozen_sources({1});
  Exporter exporter(std::move(config));  // the default limits
  std::string error;
  ASSERT_TRUE(exporter.start(error)) << error;
  const int port = exporter.port();
  const HttpLimits limits;
  auto scrapes = [port] {
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
      httplib::Client c("127.0.0.1", port);
      c.set_connection_timeout(2, 0);
      c.set_read_timeout(2, 0);
      const auto res = c.Get("/metrics");
      if (res && res->status == 200) ++answered;
    }
    return answered;
  };
  ASSERT_EQ(scrapes(), 5) << "with nothing held";

  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i < limits.max_connections; ++i) {
    held.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
    ASSERT_TRUE(held.back()->connected());
    held.back()->send("GET /metrics HTTP/1.1\r\nHost: t\r\nX-Slow: ");
  }
  // The server takes connections in its own time: wait until all but the
  // address's share are closed (before the idle timeout closes the rest).
  std::vector<bool> closed(held.size());
  unsigned open = limits.max_connections;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (open > limits.max_connections_per_address && std::chrono::steady_clock::now() < deadline) {
    for (std::size_t i = 0; i < held.size(); ++i)
      if (!closed[i] && held[i]->closed_within(0ms)) {
        closed[i] = true;
        --open;
      }
  }
  EXPECT_EQ(open, limits.max_connections_per_address);
  EXPECT_EQ(scrapes(), 5) << "with " << open << " held from 127.0.0.2";
}

// A head that trickles in never leaves the connection silent for the idle
// timeout: it is cut at the head's deadline instead.
TEST(HttpEndpoint, AHeadThatTricklesInIsCutAtItsDeadline) {
  ExporterConfig config;
  config.listen = {"127.0.0.1", 0};
  config.modules = test::frozen_sources({1});
  config.limits = quick_limits();
  config.limits.request_head_timeout = 1500ms;
  Exporter exporter(std::move(config));
  std::string error;
  ASSERT_TRUE(exporter.start(error)) << error;
  RawConnection trickling(exporter.port());
  const std::string head = "GET /metrics HTTP/1.1\r\nHost: t\r\nX-Slow: ";
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (std::size_t at = 0; !closed && std::chrono::steady_clock::now() - start < 6s; ++at) {
    trickling.send(std::string(1, at < head.size() ? head[at] : 'z'));
    closed = trickling.closed_within(200ms);  // a byte every 200 ms
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  // A whole request in time is answered, and the next on the same connection too.
  RawConnection quick(exporter.port());
  quick.send("GET / HTTP/1.1\r\nHost: t\r\n\r\nGET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  const std::string answers = quick.receive_until_closed(3s);
  EXPECT_EQ(status_of(answers), 200);
  EXPECT_NE(answers.find("HTTP/1.1 200", 10), std::string::npos) << answers;
}

TEST_F(HttpEndpointTest, SecondExporterCannotTakeTheSamePort) {
  ExporterConfig config;
  // The fixture's exporter is already listening on this port, so the bind has to fail and start()
  // has to report it.
  config.listen = {"127.0.0.1", port};
  config.modules = test::frozen_sources({3});
  Exporter second(std::move(config));
  std::string error;
  EXPECT_FALSE(second.start(error));
  // The whole message is compared, so it has to keep the address, the port and the system's own
  // reason.
  EXPECT_EQ(error,
            "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
}

TEST(HttpEndpoint, StopsPromptlyWithClientsConnected) {
  ExporterConfig config;
  config.listen = {"127.0.0.1", 0};
  config.modules = test::frozen_sources({1});
  Exporter exporter(std::move(config));  // the default limits: seconds of patience
  std::string error;
  ASSERT_TRUE(exporter.start(error)) << error;
  RawConnection idle(exporter.port());
  RawConnection half(exporter.port());
  half.send("GET /met");
  // Connections are accepted and handed to the workers in turn: once a third
  // is answered, the first two are held by workers.
  RawConnection witness(exporter.port());
  // The witness asks to close, so its answer ends at once and leaves only the idle and the
  // half-sent connection open when stop() is called.
  witness.send("GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(status_of(witness.receive_until_closed(10s)), 200);
  // The clock starts after the witness is served, so only stop() is measured. It has to return
  // within 1 s although two clients are still connected.
  const auto start = std::chrono::steady_clock::now();
  exporter.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace qlm
