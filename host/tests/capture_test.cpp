/*
 * Tests runCaptured, which starts a command line as WinExec reads it and feeds the child's output
 * to a callback piece by piece. Between pieces it asks an idle callback whether to go on. The
 * tests check that bad lines start nothing and that the child gets only the output pipe. They also
 * check that stopping kills the child's process group, that a throwing callback leaves no process,
 * and that the child's end ends the run.
 */
#include "host/capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using host::CaptureEnd;
using host::testing::TempDir;
using namespace std::chrono_literals;

fs::path writeScript(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  host::writeFileAtomic(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

struct Captured {
  CaptureEnd end;
  std::string output;
  int idleCalls = 0;
};

// idle receives its call number; returning false asks the run to stop, so the default never stops.
Captured capture(const std::string& commandLine, std::function<bool(int)> idle = [](int) { return true; }) {
  Captured run{CaptureEnd::NotStarted, {}, 0};
  run.end = host::runCaptured(
      commandLine, 4096, 50ms, [&](std::string_view piece) { run.output.append(piece); },
      [&] { return idle(++run.idleCalls); });
  return run;
}

// Dead, or a zombie waiting for a parent that is not us.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The state letter comes two characters after the last ')', and rfind is used because the
  // command name itself may contain ')'.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool eventually(const std::function<bool()>& condition) {
  // About ten seconds of 20 ms waits, then one last check.
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

TEST(RunCaptured, StartsWithoutAShellAndGivesOnlyThePipe) {
  TempDir dir;
  // Left open across exec by this process: the child must not get it.
  const int stray = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(stray, 3);
  // A path with blanks, $1 and quotes: started without a shell, it stays one program with no
  // arguments, hence "args: 0".
  const fs::path script = writeScript(dir.path() / "a folder with blanks" / "child $1 'x'",
                                      "read line && echo \"read: $line\"\n"
                                      "echo \"args: $#\"\n"
                                      "echo to-stderr >&2\n"
                                      "readlink /proc/$$/fd/0 /proc/$$/fd/2\n"
                                      "[ -e /proc/$$/fd/" + std::to_string(stray) + " ] && echo leaked\n"
                                      "echo \"pid: $$\"\n");
  Captured run = capture(script.string());
  ::close(stray);
  EXPECT_EQ(run.end, CaptureEnd::Ended);
  // stdin is /dev/null, so read fails and no "read:" line appears; stderr also goes to /dev/null,
  // and the stray descriptor is absent, so nothing prints "leaked".
  const std::string expected = "args: 0\n/dev/null\n/dev/null\npid: ";
  ASSERT_EQ(run.output.substr(0, expected.size()), expected) << run.output;
  EXPECT_GE(run.idleCalls, 1);  // once more after the end, at least
  // Reaped: nothing of it is left for anyone to wait for.
  const pid_t pid = std::stoi(run.output.substr(expected.size()));
  // ECHILD shows that runCaptured has already reaped the child.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunCaptured, WhatCannotBeStartedStartsNothing) {
  TempDir dir;
  host::writeFileAtomic(dir.path() / "plain", "#!/bin/sh\necho no\n");  // not executable
  // writeScript gives "broken" its execute bit, and the rewrite below keeps that mode.
  writeScript(dir.path() / "broken", "");
  host::writeFileAtomic(dir.path() / "broken", "\x7f" "ELF garbage");  // executable, not a program
  for (const fs::path& path : {dir.path() / "missing", dir.path() / "plain", dir.path() / "broken", dir.path()}) {
    SCOPED_TRACE(path);
    Captured run = capture(path.string());
    EXPECT_EQ(run.end, CaptureEnd::NotStarted);
    EXPECT_EQ(run.output, "");
    // Nothing was started, so the idle callback is never called.
    EXPECT_EQ(run.idleCalls, 0);
  }
  EXPECT_EQ(capture("").end, CaptureEnd::NotStarted);
}

TEST(RunCaptured, ArgumentsAndQuotedProgramsAsWinExecTakesThem) {
  TempDir dir;
  const fs::path script = writeScript(dir.path() / "with blank" / "args", "for a in \"$@\"; do echo \"<$a>\"; done\n");
  EXPECT_EQ(capture("\"" + script.string() + "\" one \"two three\"").output, "<one>\n<two three>\n");
}

TEST(RunCaptured, StoppingKillsTheChildAndItsProcessGroup) {
  TempDir dir;
  const fs::path pids = dir.path() / "pids";
  const fs::path script = writeScript(dir.path() / "hang", "sleep 1000 &\necho \"$$ $!\" > '" + pids.string() +
                                                               "'\necho started\nwait\n");
  // The run continues until the script has written both pids; idle then returns false and the run
  // stops.
  Captured run = capture(script.string(), [&](int) { return !fs::exists(pids) || fs::file_size(pids) == 0; });
  EXPECT_EQ(run.end, CaptureEnd::Stopped);
  std::ifstream in(pids);
  pid_t child = 0, grandchild = 0;
  ASSERT_TRUE(in >> child >> grandchild);
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);  // reaped
  // The background sleep is in the script's process group, so killing the group ends it as well,
  // possibly after a short delay.
  EXPECT_TRUE(eventually([&] { return gone(grandchild); }));
}

TEST(RunCaptured, CallbackThatThrowsLeavesNoChildBehind) {
  TempDir dir;
  // exec makes the echoed shell pid the pid of the sleeping process itself.
  const fs::path script = writeScript(dir.path() / "talk", "echo \"$$\"\nexec sleep 1000\n");
  pid_t pid = 0;
  EXPECT_THROW(host::runCaptured(
                   script.string(), 4096, 50ms,
                   [&](std::string_view piece) {
                     // stoi stops at the newline after the echoed pid.
                     pid = std::stoi(std::string(piece));
                     throw std::runtime_error("no room");
                   },
                   [] { return true; }),
               std::runtime_error);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  // Even though the callback threw, the child was killed and reaped, so no /proc entry remains.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST(RunCaptured, EndsWhenTheChildEndsThoughADescendantHoldsThePipe) {
  TempDir dir;
  // The background sleep keeps the write end open long after the child is gone.
  const fs::path script = writeScript(dir.path() / "leave", "echo bye\nsleep 1000 &\necho \"$!\"\n");
  Captured run = capture(script.string());
  EXPECT_EQ(run.end, CaptureEnd::Ended);
  // The sleep's pid follows "bye\n"; the test kills it because the run ended without touching it.
  ASSERT_EQ(run.output.substr(0, 4), "bye\n");
  ::kill(std::stoi(run.output.substr(4)), SIGKILL);
}

}  // namespace
