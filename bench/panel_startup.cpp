// The panel's start, from exec to the first window mapped on the X server,
// against a bare Qt window's: medians of interleaved runs. Run it under a
// virtual X server:
//   xvfb-run -a bench_panel_startup [--runs N] [NAME=PROGRAM [ARGS...] --]...
// Without programs: the built panel on the simulated module. Each program is
// started in turn with the bare window between, so that both meet the same
// load; each is ended (SIGTERM) once it has mapped its window. Prints each
// median and its ratio to the bare window's.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> ms;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds from the program's exec to the first MapNotify of a window
// of the root (a top-level window); -1 when none comes within 10 s.
double time_to_first_map(xcb_connection_t* x, const Program& program) {
  while (xcb_generic_event_t* stale = xcb_poll_for_event(x)) std::free(stale);
  std::vector<char*> argv;
  for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  double ms = -1;
  const int fd = xcb_get_file_descriptor(x);
  while (ms < 0 && Clock::now() - start < std::chrono::seconds(10)) {
    xcb_generic_event_t* event = xcb_poll_for_event(x);
    if (!event) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval wait{0, 10'000};
      select(fd + 1, &set, nullptr, nullptr, &wait);
      continue;
    }
    if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::free(event);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  std::vector<Program> programs{{"bare Qt window", {QLM_BARE_WINDOW_BINARY}, {}}};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (const char* eq = std::strchr(argv[i], '=')) {
      Program p{std::string(argv[i], static_cast<std::size_t>(eq - argv[i])), {eq + 1}, {}};
      while (++i < argc && std::strcmp(argv[i], "--") != 0) p.argv.push_back(argv[i]);
      programs.push_back(p);
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [NAME=PROGRAM [ARGS...] --]...\n", argv[0]);
      return 2;
    }
  }
  if (programs.size() == 1) programs.push_back({"panel", {QLM_PANEL_BINARY, "--simulate"}, {}});

  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "no X server (run under xvfb-run)\n");
    return 2;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);
  // Private runtime and settings: no state of the user's, none shared between runs.
  char dir[] = "/tmp/qlm-startup-XXXXXX";
  if (!mkdtemp(dir)) return 2;
  setenv("XDG_RUNTIME_DIR", dir, 1);
  setenv("XDG_CONFIG_HOME", dir, 1);

  for (Program& p : programs) time_to_first_map(x, p);  // warm the caches once
  for (int r = 0; r < runs; ++r)
    for (std::size_t i = 1; i < programs.size(); ++i) {
      for (Program* p : {&programs[0], &programs[i]}) {
        const double ms = time_to_first_map(x, *p);
        if (ms < 0) {
          std::fprintf(stderr, "%s mapped no window\n", p->name.c_str());
          return 1;
        }
        p->ms.push_back(ms);
      }
    }
  xcb_disconnect(x);
  const double bare = median(programs[0].ms);
  std::printf("%d interleaved runs; medians from exec to the first window mapped\n", runs);
  for (const Program& p : programs)
    std::printf("%-24s %8.2f ms  %5.2f x the bare window\n", p.name.c_str(), median(p.ms), median(p.ms) / bare);
  rmdir(dir);
  return 0;
}
