/*
 * Serves the metrics text over HTTP with libmicrohttpd. bind opens the listening socket, start
 * hands it to the daemon and stop ends the daemon; start needs a successful bind first, and after
 * a stop the address has to be bound again. The daemon's threads call back into Handlers, which
 * reports each connection's progress to the head deadlines and picks the answer. Those threads use
 * Handlers through a raw pointer, so it must outlive the daemon.
 */
#include "http_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "metrics_text.h"
#include "request_head_deadline.h"

namespace qlm {

namespace {

// The whole 127/8 block counts as loopback, and so do the IPv6 loopback address and an IPv4 one
// mapped into IPv6, whose leading 127 then sits in byte 12. A wildcard address or an unknown
// family gives false, so bind reports it as open to the network.
bool is_loopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

MHD_Result answer(MHD_Connection* connection, unsigned status, std::string_view body,
                  const char* content_type, const char* allow = nullptr) {
  // The library takes its own copy of the body, so the caller may release the text as soon as this
  // function returns.
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, content_type);
  if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Drops only the reference taken at creation; a queued response keeps its own until it has been
  // sent.
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

struct HttpEndpoint::Handlers {
  MetricsSource metrics;
  std::unique_ptr<RequestHeadDeadline> heads;  // while the server runs

  static void on_connection(void* self, MHD_Connection* connection, void**,
                            MHD_ConnectionNotificationCode code) {
    RequestHeadDeadline& heads = *static_cast<Handlers*>(self)->heads;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) return heads.closed(connection);
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
      heads.started(connection, info->connect_fd);
  }

  static void on_answered(void* self, MHD_Connection* connection, void**,
                          MHD_RequestTerminationCode) {
    static_cast<Handlers*>(self)->heads->answered(connection);
  }

  // A GET or HEAD is answered once the whole request is in (the second call):
  // an answer given on the first call, when only the head has arrived, makes
  // the server close the connection after it. Any other method is refused
  // at once, its body unread, and that connection does close.
  static MHD_Result on_request(void* self, MHD_Connection* connection, const char* url,
                               const char* method, const char*, const char*,
                               size_t* upload_data_size, void** request_state) {
    // The library calls this handler more than once for a GET or HEAD, so head_complete is
    // repeated for the same connection.
    static_cast<Handlers*>(self)->heads->head_complete(connection);
    const std::string_view m(method), path(url);
    if (m != MHD_HTTP_METHOD_GET && m != MHD_HTTP_METHOD_HEAD)
      return answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD are served here.\n",
                    "text/plain", "GET, HEAD");
    // Only the address of this variable matters, as a non-null mark that the first call has been
    // made. Its value is never read or written, so all requests and threads can share it.
    static int head_seen;
    if (*request_state == nullptr) {
      *request_state = &head_seen;
      return MHD_YES;
    }
    // Setting the size to 0 tells the library the bytes were consumed; a later call with nothing
    // left to upload gives the answer.
    if (*upload_data_size != 0) {  // a body nobody asked for: dropped
      *upload_data_size = 0;
      return MHD_YES;
    }
    if (path == "/metrics") {
      // Keeps the text alive until answer has copied it, even if the source moves on to a newer
      // one meanwhile.
      const std::shared_ptr<const std::string> text = static_cast<Handlers*>(self)->metrics();
      return answer(connection, MHD_HTTP_OK, *text, std::string(kMetricsContentType).c_str());
    }
    if (path == "/") return answer(connection, MHD_HTTP_OK, kIndexPage, "text/html; charset=utf-8");
    return answer(connection, MHD_HTTP_NOT_FOUND, "Not found; the metrics are at /metrics.\n",
                  "text/plain");
  }
};

HttpEndpoint::HttpEndpoint(HttpLimits limits, MetricsSource metrics)
    : handlers_(std::make_unique<Handlers>(Handlers{std::move(metrics), nullptr})), limits_(limits) {}

HttpEndpoint::~HttpEndpoint() {
  stop();
  // A socket is still held here only if the server never took it over, because start was not
  // called or failed.
  if (listen_socket_ >= 0) ::close(listen_socket_);
}

bool HttpEndpoint::bind(const std::string& host, int port, std::string& error) {
  // Composed before anything can fail: the failures below append their cause, and success clears
  // it.
  error = "cannot listen on " + host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      status != 0) {
    error += std::string(": ") + ::gai_strerror(status);
    return false;
  }
  int sock = -1;
  int err = 0;
  // A name can resolve to several addresses, and the first that can be both bound and listened on
  // is used. A failure leaves sock at -1 so that the loop goes on, and err keeps the cause of the
  // latest one.
  for (const addrinfo* a = found; a && sock < 0; a = a->ai_next) {
    sock = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (sock < 0) {
      err = errno;
      continue;
    }
    // SO_REUSEADDR only: with SO_REUSEPORT a second exporter could bind the
    // same port and take half the scrapes.
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, limits_.listen_backlog) != 0) {
      err = errno;
      ::close(sock);
      sock = -1;
    }
  }
  ::freeaddrinfo(found);
  if (sock < 0) {
    if (err != 0) error += std::string(": ") + std::strerror(err);
    return false;
  }
  // The address is read back from the socket because with port 0 the kernel picks the number, and
  // port() has to report the real one.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length);
  listen_socket_ = sock;
  port_ = port_of(bound);
  open_to_network_ = !is_loopback(bound);
  error.clear();
  return true;
}

bool HttpEndpoint::start(std::string& error) {
  if (listen_socket_ < 0) {
    error = "nothing to serve on: the address is not bound";
    return false;
  }
  // MHD_USE_AUTO takes epoll on Linux (poll or select elsewhere); each worker
  // runs its own event loop over the connections it accepted.
  handlers_->heads = std::make_unique<RequestHeadDeadline>(limits_.request_head_timeout);
  // The head deadlines must exist before this call, since a connection can reach on_connection
  // before it returns.
  daemon_ = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr, &Handlers::on_request, handlers_.get(),
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listen_socket_),
      MHD_OPTION_THREAD_POOL_SIZE, limits_.workers,
      MHD_OPTION_CONNECTION_LIMIT, limits_.max_connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.max_connections_per_address,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idle_timeout.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.max_request_bytes,
      MHD_OPTION_NOTIFY_CONNECTION, &Handlers::on_connection, handlers_.get(),
      MHD_OPTION_NOTIFY_COMPLETED, &Handlers::on_answered, handlers_.get(), MHD_OPTION_END);
  if (!daemon_) {
    handlers_->heads.reset();
    error = "cannot start the HTTP server on port " + std::to_string(port_);
    return false;
  }
  listen_socket_ = -1;  // the server's now; it closes it when stopped
  return true;
}

void HttpEndpoint::stop() {
  // The daemon goes first, because its callbacks dereference heads until its threads have ended.
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  handlers_->heads.reset();  // every connection has closed
}

}  // namespace qlm
