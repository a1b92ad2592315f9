/*
 * Runs the poller and the HTTP endpoint together and hands scrapes a shared, immutable text. The
 * address is bound first, so a failed bind leaves no read loop running.
 */
#include "exporter.h"

#include "metrics_text.h"

namespace qlm {

Exporter::Exporter(ExporterConfig config)
    : config_(std::move(config)),
      poller_(config_.modules, config_.interval, config_.log),
      endpoint_(config_.limits, [this] { return metrics(); }) {}

// The cache members are destroyed before endpoint_, so its threads, which use them, must have
// ended by then.
Exporter::~Exporter() { stop(); }

bool Exporter::start(std::string& error) {
  if (!endpoint_.bind(config_.listen.host, config_.listen.port, error)) return false;
  poller_.start();
  if (!endpoint_.start(error)) {
    poller_.stop();
    return false;
  }
  return true;
}

void Exporter::stop() {
  // The endpoint goes first because its threads call metrics(), which asks the poller.
  endpoint_.stop();
  poller_.stop();
}

std::shared_ptr<const std::string> Exporter::metrics() {
  // Read before the snapshots: if one changes in between, newer text is kept under the older
  // number and simply rebuilt at the next call. The other order could keep old text under a new
  // number.
  const uint64_t generation = poller_.generation();
  std::lock_guard lock(cache_mutex_);
  if (!cache_ || cache_generation_ != generation) {
    const std::vector<ModuleSnapshot> snapshots = poller_.snapshots();
    cache_ = std::make_shared<const std::string>(metrics_text(snapshots));
    cache_generation_ = generation;
  }
  return cache_;
}

}  // namespace qlm
