#include "discovery/ExecAndCapture.h"

#include <chrono>

#include "host/capture.h"
#include "vcl/Forms.h"

namespace velcor {
namespace {

// A read fills at most this much of the 32768-byte working buffer, leaving room for the
// terminating zero the text is cut at.
constexpr std::size_t kMaxPiece = 32767;
constexpr std::chrono::milliseconds kSlice{100};

}  // namespace

void ExecAndCapture(const std::string& commandLine, std::string& output) {
  output.clear();
  host::runCaptured(
      commandLine, kMaxPiece, kSlice,
      [&output](std::string_view piece) { output.append(piece.substr(0, piece.find('\0'))); },
      [] {
        vcl::ProcessMessages();
        return !(vcl::Application && vcl::Application->Terminated());
      });
}

}  // namespace velcor
