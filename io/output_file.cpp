#include "output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "descriptor_output.h"

namespace qlm {
namespace {

// How often a writer waiting for a full pipe looks whether it should stop.
constexpr int kStopCheckMs = 50;

std::uint64_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  const auto newlines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? newlines : newlines + 1;
}

}  // namespace

struct OutputFile::State {
  OutputTarget target;
  OutputProblemReport report;
  OutputFileOptions options;

  mutable std::mutex mutex;
  std::condition_variable changed;  // new text, a finished batch, closing
  std::string pending;              // whole writes not yet taken by the writer
  std::vector<std::size_t> pending_ends;  // where each write in `pending` ends
  std::size_t in_flight = 0;        // bytes of the batch being written
  bool closing = false;
  bool closed = false;
  bool ended = false;                  // reader gone or write error: nothing more is written
  std::atomic<bool> stop{false};       // the close wait is over
  std::vector<std::string> messages;   // found by the writer, said by the owner
  std::uint64_t unwritten_lines = 0;   // of the batch the writer gave up at the stop
  bool dropping = false;
  std::uint64_t episode_dropped = 0;
  std::uint64_t total_dropped = 0;
  std::int64_t committed = 0;  // bytes of a regular file written by whole batches
  std::thread writer;

  struct BatchResult {
    std::size_t written = 0;
    int error = 0;  // errno of the failed write
    bool stopped = false;
  };

  // Ends of the writes of the batch being written, within it.
  std::vector<std::size_t> batch_ends;

  BatchResult write_batch(std::string_view batch) {
    BatchResult result;
    while (result.written < batch.size()) {
      const long long n =
          write_descriptor(target.fd, batch.data() + result.written, batch.size() - result.written);
      if (n > 0) {
        result.written += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
      } else if (n < 0 && errno == EAGAIN) {
        if (stop) {
          result.stopped = true;
          return result;
        }
        wait_writable(target.fd, kStopCheckMs);
      } else {
        result.error = n < 0 ? errno : EIO;
        return result;
      }
    }
    return result;
  }

  std::string dropped_message(std::uint64_t lines) const {
    const bool has_reader = target.kind == OutputKind::kPipe || target.kind == OutputKind::kTerminal;
    return "the " + options.name + (has_reader ? " reader" : " file") + " is too slow: " +
           std::to_string(lines) + (lines == 1 ? " line" : " lines") + " dropped";
  }

  // Called with the lock held, after a batch.
  void settle(const BatchResult& result, std::string_view batch) {
    if (result.error == 0 && !result.stopped) {
      committed += static_cast<std::int64_t>(batch.size());
      return;
    }
    if (result.stopped) {
      unwritten_lines = count_lines(batch.substr(result.written));
      return;
    }
    ended = true;
    pending.clear();
    pending_ends.clear();
    if (result.error == EPIPE) {
      messages.push_back("the " + options.name + " reader has gone away; the " + options.name +
                         " stops here");
      return;
    }
    // Half a line at the end of a file would read as a line of its own: the
    // file is cut back to the end of the last write of the batch that went
    // out whole, and keeps every write before it.
    std::size_t whole = 0;
    for (const std::size_t end : batch_ends)
      if (end <= result.written) whole = end;
    committed += static_cast<std::int64_t>(whole);
    if (target.kind == OutputKind::kRegularFile && !target.appends) {
      truncate_descriptor(target.fd, committed);
    }
    messages.push_back("the " + options.name + " can no longer be written (" +
                       std::strerror(result.error) + "); it stops here");
  }

  void run_writer() {
    std::string batch;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !pending.empty() || closing || stop; });
      if (stop || pending.empty()) return;
      batch.clear();
      batch.swap(pending);
      batch_ends.clear();
      batch_ends.swap(pending_ends);
      in_flight = batch.size();
      lock.unlock();
      const BatchResult result = write_batch(batch);
      lock.lock();
      in_flight = 0;
      settle(result, batch);
      changed.notify_all();
      if (ended || result.stopped) return;
    }
  }
};

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, std::string& error,
                                             OutputProblemReport report,
                                             OutputFileOptions options) {
  const OutputTarget target = open_output_target(path, error);
  if (target.fd < 0) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(target, std::move(report), std::move(options)));
}

OutputFile::OutputFile(OutputTarget target, OutputProblemReport report, OutputFileOptions options)
    : state_(std::make_unique<State>()) {
  state_->target = target;
  state_->report = std::move(report);
  state_->options = std::move(options);
  // The writer takes no signals: they go to the program's own threads, and a
  // SIGPIPE or SIGXFSZ its write raises stays with it while write() fails with
  // EPIPE or EFBIG, whatever the program's signal set-up.
  state_->writer = start_signal_free_thread([state = state_.get()] { state->run_writer(); });
}

OutputFile::~OutputFile() { close(); }

void OutputFile::write(std::string_view lines) {
  State& s = *state_;
  std::vector<std::string> said;
  {
    std::lock_guard lock(s.mutex);
    said.swap(s.messages);
    if (!lines.empty() && !s.closed && !s.ended) {
      const std::size_t level = s.pending.size() + s.in_flight;
      if (s.dropping && level <= s.options.buffer_bytes / 2) {
        s.dropping = false;
        said.push_back(s.dropped_message(s.episode_dropped));
        s.episode_dropped = 0;
      }
      if (s.dropping || level + lines.size() > s.options.buffer_bytes) {
        s.dropping = true;
        const std::uint64_t n = count_lines(lines);
        s.episode_dropped += n;
        s.total_dropped += n;
      } else {
        s.pending.append(lines);
        s.pending_ends.push_back(s.pending.size());
        s.changed.notify_all();
      }
    }
  }
  if (s.report)
    for (const std::string& message : said) s.report(message);
}

void OutputFile::close() {
  State& s = *state_;
  {
    std::unique_lock lock(s.mutex);
    if (s.closing) return;
    s.closing = true;
    s.changed.notify_all();
    s.changed.wait_for(lock, s.options.close_wait,
                       [&] { return s.ended || (s.pending.empty() && s.in_flight == 0); });
    s.stop = true;
    s.changed.notify_all();
  }
  s.writer.join();

  std::vector<std::string> said;
  {
    std::lock_guard lock(s.mutex);
    s.closed = true;
    said.swap(s.messages);
    if (!s.ended) {
      const std::uint64_t left = count_lines(s.pending) + s.unwritten_lines;
      s.pending.clear();
      s.pending_ends.clear();
      s.episode_dropped += left;
      s.total_dropped += left;
    }
    if (s.episode_dropped > 0) said.push_back(s.dropped_message(s.episode_dropped));
    s.episode_dropped = 0;
    // A file system that writes back late (NFS) tells its error at close.
    if (!close_descriptor(s.target.fd) && !s.ended)
      said.push_back("the " + s.options.name + " can no longer be written (" +
                     std::strerror(errno) + "); it stops here");
  }
  if (s.report)
    for (const std::string& message : said) s.report(message);
}

OutputKind OutputFile::kind() const { return state_->target.kind; }

std::uint64_t OutputFile::dropped_lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->total_dropped;
}

}  // namespace qlm
