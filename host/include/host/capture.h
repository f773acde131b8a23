#pragma once
// Running a console program and reading its standard output while it runs.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace host {

enum class CaptureEnd {
  NotStarted,  // no such program, not executable, or no pipe or process to be had
  Ended,       // the child ended by itself
  Stopped,     // `idle` asked to stop: the child and its process group were killed
};

// Starts a command line without a shell (words as winExec takes them; a whole line that
// names a file is one path, blanks and all). The child's standard output is a pipe, its
// standard input and error are /dev/null, and it inherits the environment and working
// directory but no other descriptor. It runs in a process group of its own and is
// killed when the calling process dies.
//
// Each piece read (at most `maxPiece` bytes) goes to `onPiece` at once, so the child
// never blocks on a full pipe. `idle` runs whenever `slice` has passed while the child
// runs, and once more after it ended; returning false kills the child. Returns when the
// child has ended and the pipe holds nothing more; the child is reaped on every path,
// also when a callback throws.
CaptureEnd runCaptured(std::string_view commandLine, std::size_t maxPiece, std::chrono::milliseconds slice,
                       const std::function<void(std::string_view piece)>& onPiece,
                       const std::function<bool()>& idle);

}  // namespace host
