#pragma once
// An adapter control that passes every call to one the test keeps, so the
// host can own "its" control while the test still inspects the fake behind it.
// Its destruction is recorded in the target's call list as "~control".
#include <memory>

#include "adapter_host.h"
#include "fake_adapter.h"
#include "observing_adapter.h"

namespace qlm::test {

class ForwardingAdapter final : public ObservingAdapter {
 public:
  explicit ForwardingAdapter(FakeAdapter& target) : ObservingAdapter(target, {}), target_(target) {}
  ~ForwardingAdapter() override { target_.calls.push_back({"~control"}); }

 private:
  FakeAdapter& target_;
};

// Makes the program-wide host create its control as a forwarder to `fake`.
// `created` (if given) counts how often the host asked for a control.
inline void install_fake_backend(FakeAdapter& fake, int* created = nullptr) {
  set_adapter_factory([&fake, created]() -> std::unique_ptr<AdapterControl> {
    if (created) ++*created;
    return std::make_unique<ForwardingAdapter>(fake);
  });
}

}  // namespace qlm::test
