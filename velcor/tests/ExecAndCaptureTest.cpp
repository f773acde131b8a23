// The console process runner on real child processes.
#include "discovery/ExecAndCapture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "TempDir.h"
#include "host/files.h"
#include "vcl/Vcl.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;
using host::testing::TempDir;

class ExecAndCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(saved_); }

  fs::path file(const std::string& name, const std::string& bytes, bool executable = false) {
    host::writeFileAtomic(dir_ / name, bytes);
    if (executable) ::chmod((dir_ / name).c_str(), 0755);
    return dir_ / name;
  }

  TempDir dir_;

 private:
  fs::path saved_;
};

// Printable text of `size` bytes that repeats no short pattern.
std::string bulk(std::size_t size) {
  std::string text(size, ' ');
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    text[i] = (i % 81 == 80) ? '\n' : static_cast<char>('!' + (x >> 16) % 90);
  }
  return text;
}

TEST_F(ExecAndCaptureTest, CapturesWhatTheChildPrinted) {
  const std::string big = bulk(5 * 1024 * 1024);  // far beyond the pipe's buffer
  struct Case {
    const char* name;
    std::string commandLine;
    std::string expected;
  };
  const Case cases[] = {
      {"missing file", (dir_ / "no such program").string(), ""},
      {"no output", "/bin/true", ""},
      {"scanner without its catalogue", SWEEPCOM_EXE, "There isnt file devs.xml\n"},
      {"more than the pipe holds", "/bin/cat " + file("big.txt", big).string(), big},
      {"zero byte ends the piece", "/bin/cat " + file("zero.bin", std::string("ab\0cd", 5)).string(), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output = "left from before";
    ExecAndCapture(c.commandLine, output);
    EXPECT_EQ(output.size(), c.expected.size());
    EXPECT_TRUE(output == c.expected);
  }
}

TEST_F(ExecAndCaptureTest, TimersKeepFiringAndLaterPiecesFollowAZeroByte) {
  // The child prints a piece with a zero byte, then waits (30 s at most) until the
  // caller's timer has fired three times before it prints the next piece.
  const fs::path go = dir_ / "go";
  const fs::path child = file("child",
                              "#!/bin/sh\nprintf 'ab\\000cd'\n"
                              "i=0; while [ ! -e '" + go.string() + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                              "printf ef\n",
                              true);
  vcl::TTimer timer(nullptr);
  timer.SetInterval(200);
  int ticks = 0;
  timer.OnTimer = [&](vcl::TObject*) {
    if (++ticks == 3) std::ofstream{go};
  };
  std::string output;
  ExecAndCapture(child.string(), output);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(output, "abef");
}

}  // namespace
}  // namespace velcor
