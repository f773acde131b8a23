/*
 * Tests how chooseProgramFolder picks the program folder from the executable's folder and an
 * optional setting, and that an installed launcher run with "delayrun Tormela 0" starts
 * Tormela.exe. The second test copies the built binary into a fake usr/bin, forks, and the child
 * moves into an unrelated work folder before exec. It then waits for the launcher to exit and
 * polls for a marker file that only the started script writes.
 */
#include "settings/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "host/files.h"
#include "host/process.h"

namespace {

namespace fs = std::filesystem;
using host::testing::ScopedPrefix;
using host::testing::TempDir;

// An unset or empty setting keeps a build tree's own folder but sends an installed one to Tormela
// on the prefix's drive c; a Windows path is mapped under dosdevices/c:, and a native path is
// taken as it is.
TEST(ProgramFolder, Choice) {
  ScopedPrefix prefix;
  TempDir dir;
  const fs::path driveC = prefix.path() / "dosdevices" / "c:";
  const std::string native = (dir / "opt/tormela").string();
  struct Case {
    fs::path executableFolder;
    const char* setting;
    fs::path expected;
  } cases[] = {
      {dir / "build/velcor", nullptr, dir / "build/velcor"},  // a build tree: the executable's folder
      {dir / "build/velcor", "", dir / "build/velcor"},
      {dir / "usr/bin", nullptr, driveC / "Tormela"},  // installed
      {dir / "usr/bin", "", driveC / "Tormela"},
      {dir / "usr/bin", "C:\\Terminal\\Tormela", driveC / "Terminal" / "Tormela"},
      {dir / "build/velcor", native.c_str(), native},
  };
  for (const auto& c : cases) {
    const fs::path chosen = velcor::chooseProgramFolder(c.executableFolder, c.setting);
    EXPECT_EQ(chosen, c.expected) << c.executableFolder << " " << (c.setting ? c.setting : "(unset)");
    // Whenever the choice is not the executable's own folder, the chosen folder must exist as a
    // directory afterwards.
    if (c.expected != c.executableFolder) {
      EXPECT_TRUE(fs::is_directory(chosen)) << chosen;
    }
  }
}

// An installed copy of the program starts Tormela from Tormela's folder in the prefix,
// not from the shared bin folder nor the working directory.
TEST(ProgramFolder, InstalledLauncherStartsTormelaFromItsFolder) {
  ScopedPrefix prefix;
  TempDir dir;
  fs::create_directories(dir / "usr/bin");
  fs::copy_file(VELCOR_EXE, dir / "usr/bin/velcor");
  const fs::path folder = prefix.path() / "dosdevices/c:/Tormela";
  fs::create_directories(folder);
  fs::create_directories(dir / "work");
  const fs::path marker = dir / "started.txt";
  // The script writes to a .tmp name and renames it, so the poll below never sees a half-written
  // marker.
  host::writeFileAtomic(folder / "Tormela.exe", "#!/bin/sh\npwd > '" + marker.string() + ".tmp' && mv '" +
                                                    marker.string() + ".tmp' '" + marker.string() + "'\n");
  ::chmod((folder / "Tormela.exe").c_str(), 0755);

  pid_t pid = ::fork();
  if (pid == 0) {
    // Exit codes 126 and 127 tell a failed chdir from a failed exec in the status checked below.
    if (::chdir((dir / "work").c_str()) != 0) ::_exit(126);
    const std::string exe = (dir / "usr/bin/velcor").string();
    ::execl(exe.c_str(), exe.c_str(), "delayrun", "Tormela", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The launcher itself must end normally with status 0 before the started program's marker is
  // looked for.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A hang guard only: the stand-in runs detached and may start late on a busy machine.
  for (int i = 0; i < 1500 && !host::fileExists(marker); ++i) host::sleepMs(20);
  ASSERT_TRUE(host::fileExists(marker)) << "Tormela.exe was not started from " << folder;
}

}  // namespace
