/*
 * Passes each request to the backend entry that the options name or to the system's default.
 * Choosing yields a factory, so the control is made only once that factory is called, whereas
 * free_devices makes a short-lived one itself to ask for names.
 */
#include "backend_factory.h"

#include "backend_entry.h"
#include "call_trace.h"
#include "observing_adapter.h"

namespace qlm {

const BackendEntry& chosen_backend(const BackendOptions& options) {
  return options.backend ? *options.backend : hardware_backend();
}

BackendChoice choose_backend(BackendOptions options) {
  BackendChoice chosen = chosen_backend(options).choose(options);
  // The error goes back as it is; wrapping here would return a factory that looks usable.
  if (!chosen.factory) return chosen;
  TextOutput* trace = options.trace;
  if (!trace) return chosen;
  return {[make = std::move(chosen.factory), trace]() -> std::unique_ptr<AdapterControl> {
            return std::make_unique<ObservingAdapter>(make(), trace_calls_to(*trace));
          },
          {}};
}

AdapterList list_adapters(const BackendOptions& options, bool every_bus) {
  return chosen_backend(options).list(options, every_bus);
}

AdapterList free_devices(const BackendEntry& entry, const BackendOptions& options, bool usb) {
  BackendOptions untraced = options;
  untraced.trace = nullptr;
  BackendChoice chosen = entry.choose(untraced);
  if (!chosen.factory) return {{}, chosen.error};
  const std::unique_ptr<AdapterControl> control = chosen.factory();
  int32_t count = 0;
  std::string names;
  control->ListFreeDevices(1, count, names);
  AdapterList list;
  // "A,B" gives "A" from 0 and "B" from 2, then start is 4, past the size 3. Without count > 0,
  // empty names would yield one nameless adapter.
  for (std::size_t start = 0; count > 0 && start <= names.size();) {
    const std::size_t comma = std::min(names.find(',', start), names.size());
    const std::string name = names.substr(start, comma - start);
    list.adapters.push_back({name, "", name, usb});
    start = comma + 1;
  }
  return list;
}

}  // namespace qlm
