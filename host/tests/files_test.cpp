/*
 * Tests the host's file helpers, each in its own temporary folder. Covered are: files versus
 * folders, moves and their flags, the read-only attribute, atomic writes that keep mode, owner and
 * symbolic links, a lock shared between processes, name patterns, the finder, and FolderCopy.
 * Checks that need another process fork through inChild, whose exit code carries the result back.
 * Checks needing root or a second file system skip when the machine lacks them.
 */
#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "TempDir.h"

namespace {

using host::testing::TempDir;
using host::testing::writeBytes;

TEST(Files, ExistsDeleteRenameOnFilesNotFolders) {
  TempDir dir;
  writeBytes(dir / "a.txt", "A");
  std::filesystem::create_directory(dir / "sub");
  EXPECT_TRUE(host::fileExists(dir / "a.txt"));
  EXPECT_FALSE(host::fileExists(dir / "sub"));
  // deleteFile refuses a folder and a missing name alike.
  EXPECT_FALSE(host::deleteFile(dir / "sub"));
  EXPECT_FALSE(host::deleteFile(dir / "missing"));

  writeBytes(dir / "b.txt", "B");
  EXPECT_FALSE(host::renameFile(dir / "a.txt", dir / "b.txt"));  // never over an existing file
  EXPECT_TRUE(host::renameFile(dir / "a.txt", dir / "c.txt"));
  EXPECT_EQ(host::readFile(dir / "c.txt"), "A");
  EXPECT_TRUE(host::deleteFile(dir / "c.txt"));
  EXPECT_FALSE(host::fileExists(dir / "c.txt"));
}

TEST(Files, MoveFlags) {
  TempDir dir;
  writeBytes(dir / "src", "new");
  writeBytes(dir / "dst", "old");
  // With no flags an existing target is refused and keeps its contents.
  EXPECT_FALSE(host::moveFile(dir / "src", dir / "dst", 0));
  EXPECT_EQ(host::readFile(dir / "dst"), "old");
  EXPECT_TRUE(host::moveFile(dir / "src", dir / "dst", host::kMoveReplaceExisting | host::kMoveWriteThrough));
  EXPECT_EQ(host::readFile(dir / "dst"), "new");
  EXPECT_FALSE(host::fileExists(dir / "src"));

  // Folders move too, but never replace anything.
  std::filesystem::create_directories(dir / "f1/inner");
  EXPECT_TRUE(host::moveFile(dir / "f1", dir / "f2", 0));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "f2/inner"));
  std::filesystem::create_directory(dir / "f3");
  // A folder target is not replaced, even with kMoveReplaceExisting.
  EXPECT_FALSE(host::moveFile(dir / "f2", dir / "f3", host::kMoveReplaceExisting));
}

TEST(Files, MoveAcrossFileSystemsNeedsCopyAllowed) {
  TempDir dir;
  // /dev/shm is commonly a separate memory file system, so a move there usually crosses file
  // systems.
  std::filesystem::path shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no second file system";
  std::filesystem::path far = shm / ("tormela-move-" + std::to_string(::getpid()));
  writeBytes(dir / "x", "payload");
  // If a plain move works, both are on one file system and the check cannot run.
  bool plain = host::moveFile(dir / "x", far, 0);
  if (plain) {
    std::filesystem::remove(far);
    GTEST_SKIP() << "/dev/shm is on the same file system here";
  }
  EXPECT_TRUE(host::moveFile(dir / "x", far, host::kMoveCopyAllowed));
  EXPECT_EQ(host::readFile(far), "payload");
  EXPECT_FALSE(host::fileExists(dir / "x"));
  std::filesystem::remove(far);

  std::filesystem::create_directories(dir / "folder/sub");
  writeBytes(dir / "folder/sub/data", "inside");
  // Without kMoveCopyAllowed the folder stays put; with it the whole tree is copied and the source
  // removed.
  EXPECT_FALSE(host::moveFile(dir / "folder", far, 0));
  EXPECT_TRUE(host::moveFile(dir / "folder", far, host::kMoveCopyAllowed | host::kMoveWriteThrough));
  EXPECT_EQ(host::readFile(far / "sub/data"), "inside");
  EXPECT_FALSE(std::filesystem::exists(dir / "folder"));
  std::filesystem::remove_all(far);
}

TEST(Files, ReadOnlyAttributeRefusesDeleteAndWrite) {
  TempDir dir;
  writeBytes(dir / "ro.ini", "keep");
  // A plain file reads as kAttrNormal, a folder as kAttrDirectory, and a missing name as
  // kAttrInvalid.
  EXPECT_EQ(host::fileAttributes(dir / "ro.ini"), host::kAttrNormal);
  EXPECT_EQ(host::fileAttributes(dir.path()), host::kAttrDirectory);
  EXPECT_EQ(host::fileAttributes(dir / "missing"), host::kAttrInvalid);

  ASSERT_TRUE(host::setFileAttributes(dir / "ro.ini", host::kAttrReadOnly));
  EXPECT_EQ(host::fileAttributes(dir / "ro.ini"), host::kAttrReadOnly);
  // The read-only file refuses both deletion and replacement, and keeps "keep".
  EXPECT_FALSE(host::deleteFile(dir / "ro.ini"));
  EXPECT_THROW(host::writeFileAtomic(dir / "ro.ini", "lost"), host::FileError);
  EXPECT_EQ(host::readFile(dir / "ro.ini"), "keep");

  ASSERT_TRUE(host::setFileAttributes(dir / "ro.ini", host::kAttrNormal));
  host::writeFileAtomic(dir / "ro.ini", "changed");
  EXPECT_EQ(host::readFile(dir / "ro.ini"), "changed");
}

TEST(Files, AtomicWriteKeepsModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  writeBytes(dir / "prog", "1");
  ::chmod((dir / "prog").c_str(), 0750);
  host::writeFileAtomic(dir / "prog", std::string(100000, 'x'));
  struct stat st{};
  ::stat((dir / "prog").c_str(), &st);
  // The mode survives replacement: 0750 stays 0750.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(host::fileSize(dir / "prog"), 100000);
  // Exactly one entry remains, so the temporary file used for the write is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  EXPECT_THROW(host::writeFileAtomic(dir / "no/such/folder/file", "x"), host::FileError);
  // A folder cannot be written as if it were a file.
  EXPECT_THROW(host::writeFileAtomic(dir.path(), "x"), host::FileError);
  EXPECT_THROW(host::readFile(dir / "missing"), host::FileError);
  // fileSize reports a missing file as -1 instead of throwing.
  EXPECT_EQ(host::fileSize(dir / "missing"), -1);
}

// Runs `body` in a child process and gives its exit status; 127 when it threw.
int inChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // The child leaves through _exit, which runs no atexit handlers or static destructors of its
  // copy of the test framework.
  if (pid == 0) {
    // Stays 127 when body throws, because the exception is swallowed.
    int rc = 127;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 when the child did not exit normally, for example when a signal killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Root replacing a user's file leaves it the user's; a user who may not hand the new file
// to its owner gets an error and the old file.
TEST(Files, AtomicWriteKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // The folder is next made writable by everyone, so the unprivileged child below can create its
  // temporary file there and fails only when giving it to the owner.
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const auto file = dir / "Tor-Mela.ini";
  writeBytes(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
  // 02640 includes the set-group-ID bit, which a change of owner clears unless the write restores
  // it.
  ASSERT_EQ(::chmod(file.c_str(), 02640), 0);
  host::writeFileAtomic(file, "new");
  struct stat st{};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);  // the set-group bit survives the change of owner
  EXPECT_EQ(host::readFile(file), "new");

  ::chmod(file.c_str(), 0666);
  const int rc = inChild([&] {
    // The group is dropped first, because after setuid to a non-root user a setgid call would be
    // refused.
    if (::setgid(4545) != 0 || ::setuid(4545) != 0) return 2;
    try {
      host::writeFileAtomic(file, "taken");
    } catch (const host::FileError& e) {
      // Returns 0 only when the error names the owner and the EPERM text, 3 for another error, 1
      // when the write succeeded, and 2 when the ids could not be dropped.
      return std::string(e.what()).find("owner 4242:4343 (Operation not permitted)") != std::string::npos ? 0 : 3;
    }
    return 1;
  });
  EXPECT_EQ(rc, 0);
  // The refused write keeps "new" and leaves no temporary file behind.
  EXPECT_EQ(host::readFile(file), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// A link is written through to its final target, relative links counted from their own
// folder; the links stay links, and a dangling one gets its target made.
TEST(Files, AtomicWriteThroughSymbolicLinks) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "shared");
  fs::create_directories(dir / "a");
  writeBytes(dir / "shared/real.ini", "old");
  // Relative to its own folder a/, so the chain runs second → a/first → shared/real.ini.
  fs::create_symlink("../shared/real.ini", dir / "a/first");
  fs::create_symlink(dir / "a/first", dir / "second");
  host::writeFileAtomic(dir / "second", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "second"));
  EXPECT_TRUE(fs::is_symlink(dir / "a/first"));
  EXPECT_EQ(host::readFile(dir / "shared/real.ini"), "new");
  // transformFileAtomic hands the current bytes to the callback to change in place, so "new"
  // becomes "xxx".
  host::transformFileAtomic(dir / "a/first", [](char* bytes, std::size_t n) { std::fill(bytes, bytes + n, 'x'); });
  EXPECT_EQ(host::readFile(dir / "shared/real.ini"), "xxx");
  // Only real.ini is there, so no temporary file remains beside the target.
  EXPECT_EQ(entries(dir / "shared"), 1u);

  // The target is counted from dir, so writing through it creates shared/made.ini.
  fs::create_symlink("shared/made.ini", dir / "dangling");
  host::writeFileAtomic(dir / "dangling", "made");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(host::readFile(dir / "shared/made.ini"), "made");

  // A link to itself never resolves, so the write throws.
  fs::create_symlink("loop", dir / "loop");
  EXPECT_THROW(host::writeFileAtomic(dir / "loop", "x"), host::FileError);
}

// One writer at a time, across processes and across the names of one file: a second
// waits, is told who holds the lock, and gets it once the holder lets go; a wait that
// ends first names the holder.
TEST(Files, LockHasOneHolderAtATime) {
  TempDir dir;
  namespace fs = std::filesystem;
  writeBytes(dir / "real.ini", "x");
  fs::create_symlink("real.ini", dir / "link.ini");
  std::optional<host::FileLock> held;
  // A zero timeout: the constructor does not wait for the lock.
  held.emplace(dir / "link.ini", std::chrono::milliseconds(0));
  EXPECT_TRUE(fs::exists(dir / "real.ini.lock"));  // beside the target, not the link

  const long me = ::getpid();
  EXPECT_EQ(inChild([&] {
              try {
                // A 50 ms wait while the parent holds the lock throws FileBusy, naming the
                // parent's pid and the test program.
                host::FileLock second(dir / "real.ini", std::chrono::milliseconds(50));
              } catch (const host::FileBusy& e) {
                return e.holder().pid == me && e.holder().program == "host_tests" ? 0 : 3;
              }
              return 1;
            }),
            0);

  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(told[0]);
    // Waits up to five minutes; the callback tells the parent who holds the lock as soon as the
    // wait begins.
    host::FileLock second(dir / "real.ini", std::chrono::minutes(5), [&](const host::LockHolder& holder) {
      const char said = holder.pid == me ? 'y' : 'n';
      (void)!::write(told[1], &said, 1);
    });
    ::_exit(0);
  }
  ::close(told[1]);
  char said = 0;
  ASSERT_EQ(::read(told[0], &said, 1), 1);  // it waits now
  ::close(told[0]);
  EXPECT_EQ(said, 'y');
  // The release lets the waiting child take the lock and exit 0.
  held.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Files, PatternsMatchCaseInsensitively) {
  // '*' may match nothing (".tms", and "" against "*"), '?' matches exactly one character, and
  // "a**b" acts as "a*b". "abcabd" against "a*b?" needs a retry: after the first b, "?" takes c
  // and "abd" is left over; after the b at index 4, "?" takes the final d.
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"BD.tms", "*.tms", true},  {"bd.TMS", "*.tms", true},   {"BD.tmsx", "*.tms", false},
      {".tms", "*.tms", true},    {"a.b.tms", "*.tms", true},  {"x.tm", "*.tms", false},
      {"T01", "T??", true},       {"T1", "T??", false},        {"abc", "*", true},
      {"abcabd", "a*b?", true},   {"ab", "a**b", true},        {"", "*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(host::matchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(Files, FinderListsMatchingEntries) {
  TempDir dir;
  for (const char* name : {"one.tms", "two.TMS", "three.txt"}) writeBytes(dir / name, "");
  std::filesystem::create_directory(dir / "dir.tms");
  std::vector<std::string> names;
  // The pattern is the last part of the path; folders match too and carry kAttrDirectory.
  host::FileFinder finder(dir / "*.tms");
  std::string name;
  std::uint32_t attrs = 0;
  while (finder.next(name, attrs)) names.push_back(name + (attrs & host::kAttrDirectory ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dir.tms/", "one.tms", "two.TMS"}));

  // A folder that does not exist yields no entries rather than an error.
  host::FileFinder missing(dir / "nothing/*.tms");
  EXPECT_FALSE(missing.next(name, attrs));
}

}  // namespace

namespace copying {

namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  writeBytes(file, bytes);
}

// Lists every file and folder below, relative and sorted, so a stray temporary file or folder
// shows up in a comparison.
std::vector<std::string> namesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderCopy, CopiesRegularFilesKeepingTheTreeAndLeavingOutItsOwnTarget) {
  TempDir dir;
  const fs::path src = dir / "src";
  put(src / "a.tms", "desc");
  fs::create_directories(src / "T1/deep");
  put(src / "T1/deep/x.dat", "x");
  put(src / "T1/y.dat", "y");
  // A link and a FIFO: neither is a regular file, so neither is copied.
  fs::create_symlink("/etc/hostname", src / "link");
  ::mkfifo((src / "pipe").c_str(), 0600);  // would block a reader
  const fs::path to = src / "TMS";  // the target inside the source is not copied into itself
  fs::create_directories(to);
  put(to / "a.tms", "old");
  put(to / "keep.dat", "kept");

  std::vector<std::string> copied, asked;
  host::FolderCopy copy;
  // Called only for files that already exist in the target.
  copy.onOverwrite = [&](const fs::path& target) {
    asked.push_back(target.lexically_relative(to).string());
    return true;
  };
  copy.onCopied = [&](const fs::path& relative) { copied.push_back(relative.string()); };
  copy.run(src, to);

  // Files go in name order, 'T' before 'a', and onCopied receives paths relative to the source.
  EXPECT_EQ(copied, (std::vector<std::string>{"T1/deep/x.dat", "T1/y.dat", "a.tms"}));
  EXPECT_EQ(asked, std::vector<std::string>{"a.tms"});
  EXPECT_EQ(host::readFile(to / "a.tms"), "desc");
  EXPECT_EQ(host::readFile(to / "T1/deep/x.dat"), "x");
  // keep.dat is untouched, and the target was not copied into itself.
  EXPECT_EQ(namesBelow(to), (std::vector<std::string>{"T1", "T1/deep", "T1/deep/x.dat", "T1/y.dat", "a.tms", "keep.dat"}));
  EXPECT_EQ(host::readFile(src / "a.tms"), "desc");
}

TEST(FolderCopy, AFailureChangesNoTargetAndLeavesNothingBehind) {
  TempDir dir;
  const fs::path src = dir / "src", to = dir / "to";
  put(src / "a.dat", "new a");
  put(src / "b/n.dat", "new n");
  put(src / "z.dat", "z");
  fs::create_directories(to / "z.dat");  // the last file cannot take the place of a folder
  put(to / "a.dat", "old a");

  host::FolderCopy copy;
  bool told = false;
  copy.onCopied = [&](const fs::path&) { told = true; };
  // The failing last file stops the run before any target changes, so onCopied never runs.
  EXPECT_THROW(copy.run(src, to), host::FileError);
  EXPECT_FALSE(told);
  EXPECT_EQ(host::readFile(to / "a.dat"), "old a");
  EXPECT_EQ(namesBelow(to), (std::vector<std::string>{"a.dat", "z.dat"}));  // no temporaries, no new folder b

  // A refused overwrite keeps the old file; a read-only target folder refuses the copy.
  fs::remove(to / "z.dat");
  // Returning false keeps the existing a.dat, while new files such as b/n.dat still go in.
  copy.onOverwrite = [](const fs::path&) { return false; };
  copy.run(src, to);
  EXPECT_EQ(host::readFile(to / "a.dat"), "old a");
  EXPECT_EQ(host::readFile(to / "b/n.dat"), "new n");
  ASSERT_TRUE(host::setFileAttributes(to, host::kAttrReadOnly));
  // With the callback cleared, the read-only folder makes the run throw and a.dat keeps its old
  // contents.
  copy.onOverwrite = {};
  EXPECT_THROW(copy.run(src, to), host::FileError);
  EXPECT_EQ(host::readFile(to / "a.dat"), "old a");
  host::setFileAttributes(to, host::kAttrNormal);

  // A source folder that does not exist also throws FileError.
  EXPECT_THROW(copy.run(dir / "missing", to), host::FileError);
}

}  // namespace copying
