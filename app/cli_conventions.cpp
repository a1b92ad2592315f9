#include "cli_conventions.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace qlm::cli {

namespace {

bool is_help_or_version(const CLI::Option* option) {
  return option->check_lname("help") || option->check_lname("version");
}

bool is_flag(const CLI::Option* option) { return option->get_items_expected_max() == 0; }

// "Usage: PROGRAM [--a] [--b VALUE]", one line per option below it, and no
// group heading for the plain options: the panel's help has always looked so.
class HelpLayout : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return CLI::Formatter::make_help(app, name, mode);
    std::string out = make_usage(app, name);
    if (!app->get_description().empty()) out += app->get_description() + "\n";
    out += make_positionals(app);
    out += make_groups(app, mode);
    out += make_subcommands(app, mode);
    if (const std::string footer = make_footer(app); !footer.empty()) out += "\n" + footer;
    return out;
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string out = "Usage: " + name;
    for (const CLI::Option* option : app->get_options()) {
      if (option->get_positional())
        out += " " + make_option_usage(option);
      else if (!is_help_or_version(option) && !option->get_group().empty())  // "": not shown
        out += " [" + option->get_name() + make_option_opts(option) + "]";
    }
    if (!app->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); }).empty())
      out += " COMMAND [OPTIONS]";
    return out + "\n";
  }

  // A positional argument with a placeholder shows the placeholder alone:
  // "Usage: tool restore FILE", not the argument's inner name.
  std::string make_option_usage(const CLI::Option* option) const override {
    if (option->get_option_text().empty()) return CLI::Formatter::make_option_usage(option);
    return option->get_option_text();
  }

  std::string make_group(std::string group, bool is_positional,
                         std::vector<const CLI::Option*> options) const override {
    auto shown = [&](const CLI::Option* option) {
      if (is_positional && !option->get_option_text().empty()) return option->get_option_text();
      return make_option_name(option, is_positional) + make_option_opts(option);
    };
    std::size_t width = 0;
    for (const CLI::Option* option : options) width = std::max(width, shown(option).size());
    width += 4;  // two blanks in front, two between name and description
    std::ostringstream out;
    out << '\n';
    if (group != "Options" && group != "Positionals") out << group << ":\n";
    for (const CLI::Option* option : options)
      CLI::detail::format_help(out, shown(option), make_option_desc(option), width);
    return out.str();
  }

  std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
    std::string names = CLI::Formatter::make_option_name(option, is_positional);
    std::string out;
    for (char c : names) out += c == ',' ? std::string(", ") : std::string(1, c);
    return out;
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }
};

// The option that a "--name=value" argument names, or nullptr.
const CLI::Option* option_named_in(const CLI::App& app, const std::string& arg) {
  const std::size_t equals = arg.find('=');
  if (!arg.starts_with("--") || equals == std::string::npos) return nullptr;
  const std::string name = arg.substr(2, equals - 2);
  for (const CLI::Option* option : app.get_options())
    if (!option->get_positional() && option->check_lname(name)) return option;
  for (const CLI::App* sub : app.get_subcommands({}))
    if (const CLI::Option* option = option_named_in(*sub, arg)) return option;
  return nullptr;
}

// What CLI11 would read differently from the rule here: it takes "--flag=0"
// as setting the flag to false (a flag takes no value), and "--name= x" as
// "--name x" (an empty value is a missing one).
std::string misused_equals_sign(const CLI::App& app, const std::string& arg) {
  const CLI::Option* option = option_named_in(app, arg);
  if (!option) return "";
  if (is_flag(option)) return "unknown option '" + arg + "'";
  if (arg.ends_with('=')) return "option " + option->get_name() + " needs a value";
  return "";
}

// The name of the first value option that was given without a value, or "".
std::string option_without_value(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional() || is_flag(option)) continue;
    const auto& results = option->results();
    if (std::any_of(results.begin(), results.end(), [](const std::string& r) { return r.empty(); }))
      return option->get_name();
  }
  for (const CLI::App* sub : app.get_subcommands({}))
    if (std::string name = option_without_value(*sub); !name.empty()) return name;
  return "";
}

}  // namespace

std::unique_ptr<CLI::App> make_app(const std::string& program, const std::string& description) {
  auto app = std::make_unique<CLI::App>(description, program);
  app->formatter(std::make_shared<HelpLayout>());
  app->set_help_flag();  // add_help_and_version adds a plain flag instead
  // Unknown arguments are collected, not thrown, so that the first one can be named.
  app->allow_extras();
  return app;
}

CLI::Option* add_value(CLI::App& app, const std::string& name, std::string& target,
                       const std::string& placeholder, const std::string& description) {
  // Zero or one value: a following "--option" is then left alone and the
  // missing value is named, instead of being taken as the value.
  return app.add_option(name, target, description)
      ->expected(0, 1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->option_text(placeholder);
}

void add_help(CLI::App& app, bool& help) { app.add_flag("-h,--help", help, "show this help and exit"); }

void add_help_and_version(CLI::App& app, bool& help, bool& version) {
  add_help(app, help);
  app.add_flag("--version", version, "show the version and exit");
}

std::string parse(CLI::App& app, std::span<const std::string> args, bool end_of_options) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (std::string error = misused_equals_sign(app, arg); !error.empty()) return error;
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  if (const std::string name = option_without_value(app); !name.empty())
    return "option " + name + " needs a value";
  std::vector<std::string> extras = app.remaining(true);
  if (end_of_options)
    if (const auto mark = std::find(extras.begin(), extras.end(), "--"); mark != extras.end())
      extras.erase(mark);
  if (!extras.empty())
    return "unknown option '" + extras.front() + "'";
  return "";
}

int report_usage_error(std::ostream& err, std::string_view program, std::string_view message) {
  err << program << ": " << message << "\nTry '" << program << " --help'.\n";
  return kUsageExitCode;
}

}  // namespace qlm::cli
