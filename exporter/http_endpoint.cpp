#include "http_endpoint.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "bounded_stream.h"
#include "metrics_text.h"

namespace qlm {

namespace {

// The status of the response the current worker wrote last.
thread_local int last_status = 0;

bool is_success(int status) { return status >= 200 && status < 300; }

constexpr char kTooLarge[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: "
    "0\r\n\r\n";

}  // namespace

class HttpEndpoint::Server final : public httplib::Server {
 public:
  Server(HttpLimits limits, MetricsSource metrics) : limits_(limits), metrics_(std::move(metrics)) {
    new_task_queue = [this] { return new httplib::ThreadPool(limits_.workers); };
    // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which would
    // let a second exporter bind the same port and take half its scrapes.
    set_socket_options([](socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_payload_max_length(limits_.max_request_bytes);
    // Only what the Keep-Alive response header announces; the connection
    // loop below enforces them.
    set_keep_alive_max_count(static_cast<size_t>(limits_.keep_alive_max_requests));
    set_keep_alive_timeout(
        std::chrono::ceil<std::chrono::seconds>(limits_.keep_alive_timeout).count());
    set_logger(
        [](const httplib::Request&, const httplib::Response& res) { last_status = res.status; });
    set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      // Answers go out uncompressed: the library would otherwise compress
      // each one anew, with brotli at its slowest setting for a client that
      // offers it, tens of milliseconds of a worker per scrape. (The request
      // is the connection loop's own object, not a constant.)
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      if (req.method == "GET" || req.method == "HEAD") return HandlerResponse::Unhandled;
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      res.set_content("Only GET and HEAD are served here.\n", "text/plain");
      return HandlerResponse::Handled;
    });
    Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      const std::shared_ptr<const std::string> text = metrics_();
      res.set_content(*text, std::string(kMetricsContentType));
    });
    Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kIndexPage, "text/html; charset=utf-8");
    });
    set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.status == 404 && res.body.empty())
        res.set_content("Not found; the metrics are at /metrics.\n", "text/plain");
    });
  }

  // The listening socket's backlog, raised above the library's fixed 5 so a
  // burst of connections waits in the kernel instead of being refused.
  void raise_backlog() { ::listen(svr_sock_, limits_.listen_backlog); }

  void request_stop() {
    stopping_.store(true);
    stop();
    // Before the accept loop has started the library's stop does nothing;
    // a shut listening socket ends the loop at its first accept.
    const socket_t sock = svr_sock_.load();
    if (sock != INVALID_SOCKET) ::shutdown(sock, SHUT_RDWR);
  }

  bool stopping() const { return stopping_.load(); }

 private:
  // Replaces the library's connection loop, which bounds neither the number
  // of header lines nor the time a request may take to arrive.
  bool process_and_close_socket(socket_t sock) override {
    // The head and the body leave in separate writes; without this the body
    // waits for the client's delayed acknowledgement of the head (40 ms).
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    BoundedStream stream(sock, limits_, stopping_);
    bool ok = true;
    for (int served = 0; served < limits_.keep_alive_max_requests; ++served) {
      const auto wait = served == 0 ? limits_.request_timeout : limits_.keep_alive_timeout;
      if (!stream.wait_for_request(wait)) break;
      stream.begin_request();
      const bool last = served + 1 == limits_.keep_alive_max_requests || stopping_.load();
      bool closed = false;
      last_status = 0;
      ok = process_request(stream, last, closed, nullptr);
      // A request line longer than the whole budget ends before the library
      // has anything to answer; say why rather than just hang up.
      if (stream.over_budget() && stream.written() == 0)
        stream.write(kTooLarge, sizeof kTooLarge - 1);
      // After an error the rest of the connection cannot be trusted (an
      // unread body, a broken head): it ends.
      if (!ok || closed || !is_success(last_status)) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  const HttpLimits limits_;
  const MetricsSource metrics_;
  std::atomic<bool> stopping_{false};
};

HttpEndpoint::HttpEndpoint(HttpLimits limits, MetricsSource metrics)
    : server_(std::make_unique<Server>(limits, std::move(metrics))) {}

HttpEndpoint::~HttpEndpoint() { stop(); }

bool HttpEndpoint::bind(const std::string& host, int port, std::string& error) {
  errno = 0;
  const int bound =
      port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    const int err = errno;
    error = "cannot listen on " + host + ":" + std::to_string(port);
    if (err != 0) error += std::string(": ") + std::strerror(err);
    return false;
  }
  server_->raise_backlog();
  port_ = bound;
  return true;
}

bool HttpEndpoint::run() {
  const bool ended_well = server_->listen_after_bind();
  return ended_well || server_->stopping();
}

void HttpEndpoint::stop() { server_->request_stop(); }

}  // namespace qlm
