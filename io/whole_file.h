#pragma once
// A document that must arrive whole or not at all (a snapshot): prepared
// before the work that makes it, written in one go once it is done.
//
// - A regular file, or a path where nothing is yet, is replaced atomically:
//   the text goes into a new file created exclusively beside it (a name of
//   its own with a random part, never an existing file), which is then
//   renamed onto the path. A failure leaves what was there untouched.
// - Where a plain write may go, and nowhere else: a file its user could not
//   write (read-only, another user's) is refused. The replaced file keeps its
//   owner, group and mode. A file with more than one name (hard links), one
//   whose owner cannot be kept (another user's, writable by us) and one in a
//   folder closed to us are written where they are, through every name; the
//   room is made first, so that a full disk or a size limit leaves them
//   untouched, but a crash in the write itself may leave them cut short.
// - A symbolic link is followed: what it points to is replaced, the link
//   stays. A dangling link gets its target created.
// - A pipe or FIFO (with a reader), a terminal, /dev/null, /dev/full, or the
//   program's own standard output or error (/dev/stdout) are written straight
//   into, as output_target.h opens them; any other device node, a socket and
//   a directory are refused when prepared.
#include <memory>
#include <string>

namespace qlm {

class WholeFile {
 public:
  // Makes the file beside the path, or opens what is written straight into.
  // nullptr with `error` set (a few words, without the path) when refused.
  static std::unique_ptr<WholeFile> prepare(const std::string& path, std::string& error);
  ~WholeFile();  // removes the file beside the path if it was not put in place
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Writes `text` and puts it in place. Once only. On failure `error` says
  // why (without the path) and nothing at the path has changed, except for a
  // destination written straight into, which may have taken part of it.
  bool write(const std::string& text, std::string& error);

  // The path replaced (the end of the symbolic links), or "" for a
  // destination written straight into.
  const std::string& replaced_path() const { return target_; }

 private:
  WholeFile() = default;
  int fd_ = -1;
  bool in_place_ = false;  // an existing file written where it is (see prepare)
  std::string target_;  // the path renamed onto, or "" when written straight into
  std::string part_;    // the file beside it, until renamed
};

// The path at the end of `path`'s symbolic links (at most 40 of them), made
// of the links' own texts; `path` itself when it is no link. An error (a loop)
// is in `error`.
std::string end_of_links(const std::string& path, std::string& error);

}  // namespace qlm
