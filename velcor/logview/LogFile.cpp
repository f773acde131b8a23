#include "logview/LogFile.h"

#include <algorithm>
#include <array>

#include "host/codec.h"
#include "host/files.h"
#include "host/paths.h"

namespace velcor::logfile {
namespace {

constexpr std::array<unsigned char, 256> kTable = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>((255 - i) ^ 2);
  return t;
}();

bool isBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::filesystem::path logPath() { return host::joinPath(host::programFolder(), {"Logs", "trx.log"}); }

void transform(char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(kTable[static_cast<unsigned char>(bytes[i])]);
}

std::optional<Tail> readTail(const std::filesystem::path& path, const std::function<bool()>& stopped) {
  host::FileReader file;
  if (!file.open(path)) return std::nullopt;
  const std::int64_t size = file.size();
  if (size < 0) return std::nullopt;
  Tail tail;
  std::int64_t start = 0;
  if (size > kTailBytes) {
    start = (size - kTailBytes + kTailAlignment - 1) / kTailAlignment * kTailAlignment;
    tail.cut = true;
  }
  // Reads stop at the size seen on opening: a log that grows meanwhile shows what it
  // had, one that shrinks shows what is left.
  const auto wanted = static_cast<std::size_t>(size - start);
  tail.bytes.resize(wanted);
  constexpr std::size_t kChunk = 256 * 1024;  // lets a stop request end a slow read early
  std::size_t got = 0;
  try {
    while (got < wanted) {
      if (stopped && stopped()) return std::nullopt;
      const std::size_t n =
          file.readAt(start + static_cast<std::int64_t>(got), tail.bytes.data() + got, std::min(kChunk, wanted - got));
      if (n == 0) break;
      got += n;
    }
  } catch (const host::FileError&) {
    return std::nullopt;
  }
  tail.bytes.resize(got);
  return tail;
}

std::string_view dropCutFirstLine(std::string_view bytes) {
  const auto lineEnd = std::find_if(bytes.begin(), bytes.end(), isBreak);
  if (lineEnd == bytes.end()) return bytes;  // one cut line: better shown than nothing
  const auto next = std::find_if_not(lineEnd, bytes.end(), isBreak);
  if (next == bytes.end()) {
    // Only breaks after the first line; the cut line itself is all there is.
    return bytes.substr(0, static_cast<std::size_t>(lineEnd - bytes.begin()));
  }
  return bytes.substr(static_cast<std::size_t>(next - bytes.begin()));
}

std::optional<std::string> loadText(const std::filesystem::path& path, bool passwordSet,
                                    const std::function<bool()>& stopped) {
  std::optional<Tail> tail = readTail(path, stopped);
  if (!tail) return std::nullopt;
  if (passwordSet) transform(tail->bytes.data(), tail->bytes.size());
  const std::string_view shown = tail->cut ? dropCutFirstLine(tail->bytes) : std::string_view(tail->bytes);
  return host::cp1251::toUtf8(shown);
}

void convert(const std::filesystem::path& path) { host::transformFileAtomic(path, transform); }

}  // namespace velcor::logfile
