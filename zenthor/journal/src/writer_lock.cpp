/*
 * Gives a journal file a single writer. The constructor opens the file, creating it when missing,
 * and takes an exclusive non-blocking flock that the open descriptor holds until the destructor
 * closes it. When the lock is already taken, holderOf finds the holding pid by matching the file's
 * device and inode against /proc/locks, and describeProcess turns that pid into text for the
 * thrown JournalError.
 */
#include "writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zenthor/journal/store.h"

namespace zenthor::journal {

namespace {

// The process holding a flock on the file `fd` is open on, from /proc/locks, whose lines read
// "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1837 0 EOF"; 0 when it cannot be told (another
// mount namespace, no /proc).
long holderOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream in(line);
    std::string ordinal, type, advisory, mode, where;
    long pid = 0;
    // Lines of waiters, marked "->", and every lock type other than FLOCK are skipped, so only
    // granted flocks are matched.
    if (!(in >> ordinal >> type) || type == "->" || type != "FLOCK") continue;
    if (!(in >> advisory >> mode >> pid >> where)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The device field is major and minor in hex, then the inode in decimal, and all three must
    // equal the fstat of this descriptor.
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 && inode == st.st_ino &&
        major == ::major(st.st_dev) && minor == ::minor(st.st_dev))
      return pid;
  }
  return 0;
}

// "process 4242 (zenthor --port 2001)": its command line, arguments spaced, cut when long.
std::string describeProcess(long pid) {
  if (pid <= 0) return "another process";
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string command((std::istreambuf_iterator<char>(in)), {});
  while (!command.empty() && command.back() == '\0') command.pop_back();
  for (char& c : command)
    if (c == '\0') c = ' ';
  constexpr std::size_t kShown = 200;
  if (command.size() > kShown) command = command.substr(0, kShown) + "...";
  return "process " + std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
}

}  // namespace

WriterLock::WriterLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw JournalError(path + ": cannot be opened (" + std::strerror(errno) + ")");
  // Each open makes its own open file description, so a second WriterLock on the same file
  // conflicts even inside this process. LOCK_NB makes that fail at once with EWOULDBLOCK instead
  // of waiting.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  // errno is kept before the lookups and close below can change it.
  const int error = errno;
  const std::string holder = error == EWOULDBLOCK ? describeProcess(holderOf(fd_)) : "";
  ::close(fd_);
  if (error != EWOULDBLOCK) throw JournalError(path + ": cannot be locked (" + std::strerror(error) + ")");
  throw JournalError(path + ": in use by " + holder +
                     "; a journal serves one simulator at a time (give another file with --journal)");
}

WriterLock::~WriterLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zenthor::journal
