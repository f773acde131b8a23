// The log as the viewer reads it: the byte transform, the tail of large files, the cut
// first line, files that cannot be read, and the conversion through a temporary file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "host/codec.h"
#include "host/files.h"
#include "logview/LogFile.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;
using host::testing::TempDir;

std::string transformed(std::string bytes) {
  logfile::transform(bytes.data(), bytes.size());
  return bytes;
}

// Bytes whose value tells their offset modulo 251, so a wrong start shows.
std::string pattern(std::int64_t size, std::int64_t from = 0) {
  std::string out(static_cast<std::size_t>(size), '\0');
  for (std::int64_t i = 0; i < size; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + (from + i) % 251);
  return out;
}

TEST(LogTransform, IsItsOwnInverseAndMapsEachByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string once = transformed(all);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(once[b]), (255 - b) ^ 2) << b;
  EXPECT_EQ(transformed(once), all);
  EXPECT_EQ(transformed(""), "");
}

TEST(LogTail, ReadsAtMostTheLastTwoMebibytesFromASixteenByteBoundary) {
  TempDir dir;
  const fs::path log = dir / "trx.log";
  struct Case {
    std::int64_t size;
    std::int64_t start;
    bool cut;
  };
  const Case cases[] = {
      {0, 0, false},
      {100, 0, false},
      {2097152, 0, false},
      {2097153, 16, true},
      {2097152 + 16, 16, true},
      {2097152 + 17, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    host::writeFileAtomic(log, pattern(c.size));
    const auto tail = logfile::readTail(log);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->cut, c.cut);
    EXPECT_EQ(tail->bytes, pattern(c.size - c.start, c.start));
  }
}

TEST(LogTail, AFiveGigabyteLogCostsOnlyItsTail) {
  TempDir dir;
  const fs::path log = dir / "trx.log";
  const std::int64_t size = 5LL * 1024 * 1024 * 1024 + 7;
  {
    host::writeFileAtomic(log, "");
    ASSERT_EQ(::truncate(log.c_str(), size - 11), 0);  // sparse: no 5 GB on the disk
    FILE* f = std::fopen(log.c_str(), "ab");
    std::fputs("\r\nlast line", f);
    std::fclose(f);
  }
  const auto text = logfile::loadText(log, false);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "last line");  // the zeros before it are the cut first line
  const std::int64_t start = (size - 2097152 + 15) / 16 * 16;
  EXPECT_EQ(static_cast<std::int64_t>(logfile::readTail(log)->bytes.size()), size - start);
}

TEST(LogTail, TheCutFirstLineGoesButTextNeverVanishes) {
  struct Case {
    const char* tail;
    const char* shown;
  };
  const Case cases[] = {
      {"cut\r\nnext\r\nlast", "next\r\nlast"},
      {"cut\n\r\n\rnext", "next"},  // every break after the first line goes with it
      {"\r\nnext", "next"},         // the cut fell on a line end
      {"no line end at all", "no line end at all"},
      {"only\r\n\r\n", "only"},     // nothing after the first line
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(logfile::dropCutFirstLine(c.tail), c.shown) << c.tail;
}

TEST(LogTail, APasswordUndoesTheTransformBeforeTheCut) {
  TempDir dir;
  const fs::path log = dir / "trx.log";
  // 2097153 bytes: the tail starts at 16, inside the first line.
  std::string plain = std::string(40, 'a') + "\r\n";
  const std::string cyrillic = host::cp1251::fromUtf8("Оплата одобрена\r\n");
  while (plain.size() + cyrillic.size() <= 2097153) plain += cyrillic;
  plain += std::string(2097153 - plain.size(), 'z');
  ASSERT_EQ(plain.size(), 2097153u);
  host::writeFileAtomic(log, transformed(plain));
  const auto text = logfile::loadText(log, true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->substr(0, 31), "Оплата одобрена\r\n");
  EXPECT_EQ(text->back(), 'z');
  // Without the password the transformed bytes are shown as they are.
  EXPECT_NE(logfile::loadText(log, false), text);
}

TEST(LogTail, FilesThatCannotBeReadGiveNothingAndNeverBlock) {
  TempDir dir;
  EXPECT_FALSE(logfile::readTail(dir / "missing.log"));
  EXPECT_FALSE(logfile::readTail(dir.path()));  // a folder
  const fs::path fifo = dir / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(logfile::readTail(fifo));  // opening it must not wait for a writer
  host::writeFileAtomic(dir / "trx.log", pattern(3 * 1024 * 1024));
  EXPECT_FALSE(logfile::readTail(dir / "trx.log", [] { return true; }));  // asked to stop
}

TEST(LogTail, AFileChangingWhileReadGivesWhatItHad) {
  TempDir dir;
  const fs::path log = dir / "trx.log";
  const std::int64_t size = 1024 * 1024;  // four chunks of reading
  // The stop check runs before each chunk: change the file there, after the first one.
  const auto changeAfterFirstChunk = [&](auto change) {
    host::writeFileAtomic(log, pattern(size));
    int calls = 0;
    return logfile::readTail(log, [&] {
      if (++calls == 2) change();
      return false;
    });
  };
  const auto grown = changeAfterFirstChunk([&] {
    FILE* f = std::fopen(log.c_str(), "ab");
    std::fputs("more", f);
    std::fclose(f);
  });
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->bytes, pattern(size));  // up to the size seen on opening
  const auto shrunk = changeAfterFirstChunk([&] { ASSERT_EQ(::truncate(log.c_str(), 300 * 1024), 0); });
  ASSERT_TRUE(shrunk);
  EXPECT_EQ(shrunk->bytes, pattern(300 * 1024));  // what is left
}

TEST(LogConvert, RewritesTheWholeFileOrNothing) {
  TempDir dir;
  const fs::path log = dir / "trx.log";
  const std::string plain = pattern(3 * 1024 * 1024 + 5);  // more than one chunk
  host::writeFileAtomic(log, plain);
  logfile::convert(log);
  EXPECT_EQ(host::readFile(log), transformed(plain));
  logfile::convert(log);
  EXPECT_EQ(host::readFile(log), plain);

  ASSERT_TRUE(host::setFileAttributes(log, host::kAttrReadOnly));
  EXPECT_THROW(logfile::convert(log), host::FileError);
  EXPECT_EQ(host::readFile(log), plain);
  EXPECT_THROW(logfile::convert(dir / "missing.log"), host::FileError);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

}  // namespace
}  // namespace velcor
