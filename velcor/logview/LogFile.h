#pragma once
// The terminal program's transaction log as the viewer reads it: the file's place, the
// byte transform a log password puts on it, and the tail that is shown. No widgets.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velcor::logfile {

// At most this many bytes of the end of the log are read and shown.
inline constexpr std::int64_t kTailBytes = 2097152;
// The tail starts at a multiple of this.
inline constexpr std::int64_t kTailAlignment = 16;

// <program folder>/Logs/trx.log
std::filesystem::path logPath();

// Every byte b becomes (255 - b) XOR 2. Applying it twice gives the bytes back, so the
// same call stores and reads. It is obfuscation, not encryption: anyone can undo it.
void transform(char* bytes, std::size_t n);

struct Tail {
  std::string bytes;
  bool cut = false;  // the file was longer than kTailBytes: the first line may be partial
};

// The last kTailBytes of the file, from a multiple of kTailAlignment, or the whole file
// when it is not longer. nullopt when it cannot be opened or read (missing, not a
// regular file, unreadable) or when `stopped` says so between reads.
std::optional<Tail> readTail(const std::filesystem::path& path, const std::function<bool()>& stopped = {});

// The text to show of a tail that was cut: what follows the first line break (and any
// breaks right after it). A tail whose cut line is all it has is shown as it is, and one
// that starts with a break loses only its leading breaks, so that a file with text
// never shows as empty.
std::string_view dropCutFirstLine(std::string_view bytes);

// readTail, the transform when a password is set, the cut, and Windows-1251 to UTF-8:
// the text the viewer shows. nullopt as for readTail.
std::optional<std::string> loadText(const std::filesystem::path& path, bool passwordSet,
                                    const std::function<bool()>& stopped = {});

// Applies the transform to the whole file through a temporary file and a rename.
// Throws host::FileError when the file cannot be read or written; it is then unchanged.
void convert(const std::filesystem::path& path);

}  // namespace velcor::logfile
