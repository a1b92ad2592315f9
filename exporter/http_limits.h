#pragma once
// Bounds of the HTTP side, so that no client, slow, stalled or hostile, can
// hold a worker for long or make the exporter's memory grow.
#include <chrono>
#include <cstddef>

namespace qlm {

struct HttpLimits {
  std::size_t workers = 8;  // connections served at once; the others wait their turn
  // Bytes of one request, head and any body; a request that needs more is refused.
  std::size_t max_request_bytes = 16 * 1024;
  std::chrono::milliseconds read_timeout{2000};        // silence within a request
  std::chrono::milliseconds request_timeout{4000};     // a whole request, first byte to last
  std::chrono::milliseconds write_timeout{5000};       // a whole response
  std::chrono::milliseconds keep_alive_timeout{3000};  // waiting for the next request
  int keep_alive_max_requests = 10;                    // on one connection
  int listen_backlog = 256;  // connections the kernel holds before the accept loop takes them
};

}  // namespace qlm
