#pragma once
// Bounds of the HTTP side, so that no client, slow, stalled or hostile, can
// hold up the others or make the exporter's memory grow. Connections wait in
// the server's event loop, not on a thread each: an idle or trickling client
// costs one connection slot and its buffer, never a worker.
#include <chrono>
#include <cstddef>

namespace qlm {

struct HttpLimits {
  // Threads that serve complete requests, each with its own event loop.
  unsigned workers = 2;
  // Connections held at once (each a descriptor and at most max_request_bytes
  // of memory); a connection beyond them is closed at once.
  unsigned max_connections = 512;
  // Connections held at once from one address: clients at one address cannot
  // take the slots of a scraper at another. Beyond them a connection from
  // there is closed at once.
  unsigned max_connections_per_address = 128;
  // Bytes of one request's head; a request that needs more is refused.
  std::size_t max_request_bytes = 16 * 1024;
  // Silence on a connection, waiting for a request or within one, after
  // which it is closed (whole seconds: the server library counts in them).
  std::chrono::seconds idle_timeout{3};
  // The longest a request's head may take to arrive whole, however steadily
  // it trickles in (a scraper sends its head at once); the connection is
  // closed after it.
  std::chrono::milliseconds request_head_timeout{5000};
  int listen_backlog = 256;  // connections the kernel holds before the server takes them
};

}  // namespace qlm
