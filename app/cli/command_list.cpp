// `qlm6610 list`: the adapters the backend offers.
#include "system_words.h"
#include "backend_command_line.h"
#include "reading_json.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// Asks the chosen backend for its adapters and prints them as text lines or as one JSON object.
// The global options pick the backend, which supplies the adapters, the text labels and the words
// for an empty list. Nothing here connects to a chip.
class ListCommand final : public ToolCommand {
 public:
  const char* name() const override { return "list"; }
  const char* summary() const override { return "list the adapters the tool would open"; }

  void add_options(CLI::App& command) override {
    command.add_flag("--all", all_, std::string(system_words::list_all_help()));
    // With --simulate or --hid the backend's own list: those have no buses to choose from.
    command.add_flag("--json", json_, "one JSON object");
  }

  int run(ToolSession& session) override {
    const GlobalOptions& options = session.options();
    BackendOptions backend = backend_options(options);
    // Set before list_adapters() gets the options, so that notices reach the user through the
    // session, which the callback holds by reference.
    backend.notices = [&session](const AdapterNotice& n) { session.say_backend(n.text); };
    const BackendEntry& lister = chosen_backend(backend);
    const AdapterList listed = list_adapters(backend, all_);
    // An error is kept apart from an empty list: the first ends the command with kExitUsage, the
    // second still ends with kExitOk.
    if (!listed.error.empty()) return session.fail_backend(kExitUsage, listed.error);
    const std::vector<OfferedAdapter>& adapters = listed.adapters;
    if (json_) {
      Json list = Json::array();
      for (const OfferedAdapter& a : adapters)
        list.push_back({{"name", a.name},
                        {"node", a.node.empty() ? Json(nullptr) : Json(a.node)},
                        {"adapter", a.adapter},
                        {"usb", a.usb}});
      session.out().write(json_line({{"type", "adapters"}, {"adapters", std::move(list)}}));
    } else {
      std::string text;
      for (const OfferedAdapter& a : adapters) text += lister.list_label(a) + ": " + a.adapter + "\n";
      session.out().write(text);
    }
    // The wording depends on whether --all was given. A backend with no such text gets no message,
    // and in JSON the empty array is written as well.
    const std::string_view none_found = all_ ? lister.none_found_on_any_bus : lister.none_found;
    if (adapters.empty() && !none_found.empty()) session.say(std::string(none_found));
    return kExitOk;
  }

 private:
  bool all_ = false;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<ToolCommand> make_list_command() { return std::make_unique<ListCommand>(); }

}  // namespace qlm::tool
