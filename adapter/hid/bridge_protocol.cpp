/*
 * Picks the protocol implementation for a bridge's kind; the CP2112 one keeps a reference to
 * `port`, so the port must outlive it.
 */
#include "bridge_protocol.h"

#include "cp2112_protocol.h"
#include "mcp2221_protocol.h"

namespace qlm::hid {

std::unique_ptr<BridgeProtocol> make_bridge_protocol(BridgeKind kind, HidPort& port,
                                                     const ProtocolTiming& timing) {
  switch (kind) {
    case BridgeKind::kCp2112: return make_cp2112_protocol(port, timing);
    case BridgeKind::kMcp2221: return make_mcp2221_protocol(port, timing);
  }
  return nullptr;
}

}  // namespace qlm::hid
