#include "tool_command_line.h"

#include "cli_conventions.h"
#include "tool_exit.h"

namespace qlm::tool {

ToolCommandLine::ToolCommandLine() : commands_(make_tool_commands()) {
  app_ = cli::make_app(kProgram,
                       "Reads, watches and sets the QLM6610 power-over-Ethernet evaluation module,\n"
                       "for scripts and automated tests.");
  GlobalOptions& g = global_;
  add_backend_options(*app_, g);
  cli::add_value(*app_, "--address", g.address_text, "N",
                 "the module's 7-bit I2C address, 1 to 31 (default 1)");
  add_trace_option(*app_, g);
  cli::add_help_and_version(*app_, g.help, g.version);
  // `qlm6610 read --simulate` as well as `qlm6610 --simulate read`.
  app_->fallthrough();
  // One command a run: a second command word is an unexpected argument, not
  // the command that runs in place of the first.
  app_->require_subcommand(0, 1);
  app_->footer("Each command has its own --help: 'qlm6610 set --help' lists the fields.");

  app_->get_formatter()->column_width(12);  // two blanks, the longest name, two blanks
  help_flags_ = std::make_unique<bool[]>(commands_.size());
  completed_ = std::make_unique<bool[]>(commands_.size());
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    ToolCommand& command = *commands_[i];
    CLI::App* sub = app_->add_subcommand(command.name(), command.summary());
    sub->group("Commands");
    sub->footer("");  // not the program's: a command says its own
    // A command's options are made when the line names it (CLI11 calls this
    // before it parses the command's arguments): a run pays for its own
    // command's options only, not for every command's.
    sub->preparse_callback([this, i](std::size_t) { complete(i); });
    subcommands_.push_back(sub);
  }
}

void ToolCommandLine::complete(std::size_t i) const {
  if (completed_[i]) return;
  completed_[i] = true;
  commands_[i]->add_options(*subcommands_[i]);
  cli::add_help(*subcommands_[i], help_flags_[i]);
}

std::string ToolCommandLine::parse(std::span<const std::string> args) {
  // "--name=value" is checked against every command's options before the
  // line is parsed (cli::parse): those need them all.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      for (std::size_t i = 0; i < commands_.size(); ++i) complete(i);
      break;
    }
  }
  const std::string error = cli::parse(*app_, args, /*end_of_options=*/true);
  for (std::size_t i = 0; i < commands_.size(); ++i)
    if (subcommands_[i]->parsed()) {
      chosen_ = commands_[i].get();
      chosen_help_ = help_flags_[i];
    }
  if (!error.empty()) {
    // A word that is no option: before a command it was meant as one.
    const std::string lead = "unknown option '";
    if (error.starts_with(lead) && error.size() > lead.size() && error[lead.size()] != '-')
      return (chosen_ ? "unexpected argument '" : "unknown command '") + error.substr(lead.size());
    return error;
  }
  if (global_.help || global_.version || chosen_help_) return "";
  if (std::string error = check_global_options(global_); !error.empty()) return error;
  if (!chosen_) {
    std::string names;
    for (const auto& command : commands_) names += (names.empty() ? "" : ", ") + std::string(command->name());
    return "a command is needed: " + names;
  }
  return chosen_->check();
}

std::string ToolCommandLine::help() const { return app_->help(); }

std::string ToolCommandLine::help(const ToolCommand& command) const {
  for (std::size_t i = 0; i < commands_.size(); ++i)
    if (commands_[i].get() == &command) {
      complete(i);
      return subcommands_[i]->help(kProgram);
    }
  return help();
}

std::string ToolCommandLine::version_text() { return std::string(kProgram) + " " + QLM_VERSION + "\n"; }

}  // namespace qlm::tool
