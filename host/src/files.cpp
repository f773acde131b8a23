#include "host/files.h"

#include "NoCase.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace host {
namespace {

std::string describe(const char* what, const fs::path& path, const std::string& cause) {
  return std::string(what) + " \"" + path.string() + "\": " + cause;
}
std::string describe(const char* what, const fs::path& path, int err) { return describe(what, path, std::strerror(err)); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void syncFolderOf(const fs::path& path) {
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A new file named after `path` with a random suffix, opened for writing; -1 with errno.
int openTempBeside(const fs::path& path, mode_t mode, fs::path& temp) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path;
    temp += ".~" + std::to_string(random() % 1000000000);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool copyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::permissions(to, fs::status(from, ec).permissions(), ec);
  return true;
}

}  // namespace

bool fileExists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool deleteFile(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (fileAttributes(path) & kAttrReadOnly) return false;  // a read-only file refuses deletion
  return ::unlink(path.c_str()) == 0;
}

bool renameFile(const fs::path& from, const fs::path& to) { return moveFile(from, to, 0); }

bool moveFile(const fs::path& from, const fs::path& to, unsigned flags) {
  struct stat src{};
  if (::lstat(from.c_str(), &src) != 0) return false;
  struct stat dst{};
  bool targetExists = ::lstat(to.c_str(), &dst) == 0;
  if (targetExists) {
    // Replacing never applies to folders, and a read-only target stays.
    if (!(flags & kMoveReplaceExisting) || S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode) ||
        (fileAttributes(to) & kAttrReadOnly))
      return false;
  }
  // rename() would replace silently; without the flag a target that appears meanwhile
  // must not be overwritten.
  int rc = (flags & kMoveReplaceExisting) ? ::rename(from.c_str(), to.c_str())
                                          : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && errno == EXDEV && (flags & kMoveCopyAllowed)) {
    // Copy beside the target first, so that a failed copy leaves no half target.
    fs::path temp = to;
    temp += ".~move";
    std::error_code ec;
    bool copied = S_ISDIR(src.st_mode) ? (fs::copy(from, temp, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec), !ec)
                                       : copyFile(from, temp);
    if (!copied) {
      fs::remove_all(temp, ec);
      return false;
    }
    if (::rename(temp.c_str(), to.c_str()) != 0) {
      fs::remove_all(temp, ec);
      return false;
    }
    fs::remove_all(from, ec);
    rc = 0;
  }
  if (rc != 0) return false;
  if (flags & kMoveWriteThrough) {
    int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    syncFolderOf(to);
    syncFolderOf(from);
  }
  return true;
}

std::uint32_t fileAttributes(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return kAttrInvalid;
  std::uint32_t attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= kAttrDirectory;
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attrs |= kAttrReadOnly;
  return attrs ? attrs : kAttrNormal;
}

bool setFileAttributes(const fs::path& path, std::uint32_t attributes) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return ::chmod(path.c_str(), mode) == 0;
}

std::int64_t fileSize(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  off_t end = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

std::string readFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(describe("Cannot open", path, errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw FileError(describe("Cannot read", path, err));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path

// The file a write of `path` replaces: the final target of a chain of symbolic links
// (a relative target counts from its link's folder), or the path itself.
fs::path finalTarget(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) throw FileError(describe("Cannot follow the link", current, ec.message()));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  throw FileError(describe("Cannot write", path, ELOOP));
}

std::string userName(uid_t uid) {
  char buffer[1024];
  passwd entry{}, *found = nullptr;
  return ::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found ? found->pw_name : std::to_string(uid);
}
std::string groupName(gid_t gid) {
  char buffer[1024];
  group entry{}, *found = nullptr;
  return ::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found ? found->gr_name : std::to_string(gid);
}

// Gives a new file the owner, group and mode of `old`. The owner first: a change of owner
// clears the set-user and set-group bits, which the mode then restores. False with errno.
bool takeOwnerAndMode(int fd, const struct stat& old) {
  struct stat made{};
  if (::fstat(fd, &made) != 0) return false;
  const uid_t uid = made.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
  const gid_t gid = made.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
  if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) && ::fchown(fd, uid, gid) != 0) return false;
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path) : path_(path), target_(finalTarget(path)) {
  struct stat old{};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw FileError(describe("Cannot write", path_, EISDIR));
  if (exists && !(old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) throw FileError(describe("Cannot write", path_, EACCES));
  // Private until it has the old file's owner and mode.
  fd_ = openTempBeside(target_, exists ? 0600 : 0666, temp_);
  if (fd_ < 0) throw FileError(describe("Cannot write", path_, errno));
  if (exists && !takeOwnerAndMode(fd_, old)) {
    const std::string cause = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    throw FileError(describe("Cannot write", path_,
                             "cannot give the new file the old one's owner " + userName(old.st_uid) + ":" +
                                 groupName(old.st_gid) + " (" + cause + "); the file is left as it was"));
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (fd_ < 0 || !writeAll(fd_, bytes)) throw FileError(describe("Cannot write", path_, fd_ < 0 ? EBADF : errno));
}

void AtomicFileWriter::commit() {
  if (fd_ < 0) throw FileError(describe("Cannot write", path_, EBADF));
  int err = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !err) err = errno;
  fd_ = -1;
  if (!err && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err) throw FileError(describe("Cannot write", path_, err));
  committed_ = true;
  syncFolderOf(target_);
}

void writeFileAtomic(const fs::path& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

std::string LockHolder::describe() const {
  if (pid <= 0) return "another process";
  const std::string process = "process " + std::to_string(pid);
  return program.empty() ? process : program + " (" + process + ")";
}

namespace {

LockHolder holderOf(int fd) {
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return {};
  LockHolder holder{probe.l_pid, {}};
  try {
    holder.program = readFile("/proc/" + std::to_string(probe.l_pid) + "/comm");
  } catch (const FileError&) {
    // gone meanwhile, or not ours to see: the pid alone
  }
  while (!holder.program.empty() && holder.program.back() == '\n') holder.program.pop_back();
  return holder;
}

// The lock file beside the target, made with the target's owner, group and read and
// write permissions when this call makes it.
int openLockFile(const fs::path& target, const fs::path& lockPath) {
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat st{};
    // Best effort: a process that may not give it the target's owner may not replace
    // the target either, and is told so by its write.
    if (::stat(target.c_str(), &st) == 0 && ::fchown(fd, st.st_uid, st.st_gid) == 0) ::fchmod(fd, st.st_mode & 0666);
    return fd;
  }
  if (errno != EEXIST) return -1;
  return ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

FileLock::FileLock(const fs::path& path, std::chrono::milliseconds wait,
                   const std::function<void(const LockHolder&)>& waiting) {
  const fs::path target = finalTarget(path);
  fs::path lockPath = target;
  lockPath += ".lock";
  fd_ = openLockFile(target, lockPath);
  if (fd_ < 0) throw FileError(describe("Cannot lock", lockPath, errno));

  // Record locks have no waiting with a time limit; tries at short intervals stand in.
  constexpr std::chrono::milliseconds kRetry{20};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  for (;;) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) == 0) return;
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
      const int err = errno;
      ::close(fd_);
      throw FileError(describe("Cannot lock", lockPath, err));
    }
    const LockHolder holder = holderOf(fd_);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::close(fd_);
      throw FileBusy(describe("Cannot lock", path, "in use by " + holder.describe()), holder);
    }
    if (!told && waiting) waiting(holder);
    told = true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetry, deadline - now));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileReader::open(const fs::path& path) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  // O_NONBLOCK keeps open() from waiting for the writer of a FIFO.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st{};
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  return fd_ >= 0;
}

std::int64_t FileReader::size() const {
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::size_t FileReader::readAt(std::int64_t offset, char* buffer, std::size_t n) const {
  if (fd_ < 0) throw FileError(describe("Cannot read", path_, EBADF));
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, buffer + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError(describe("Cannot read", path_, errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void transformFileAtomic(const fs::path& path, const std::function<void(char* bytes, std::size_t n)>& transform) {
  FileReader reader;
  if (!reader.open(path)) throw FileError(describe("Cannot open", path, errno ? errno : EINVAL));
  AtomicFileWriter writer(path);
  std::string chunk(1 << 20, '\0');
  for (std::int64_t offset = 0;;) {
    const std::size_t n = reader.readAt(offset, chunk.data(), chunk.size());
    if (n == 0) break;
    transform(chunk.data(), n);
    writer.write(std::string_view(chunk.data(), n));
    offset += static_cast<std::int64_t>(n);
  }
  writer.commit();
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
  // Iterative wildcard match with one backtrack point for the last '*'.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || sameNoCase(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

FileFinder::FileFinder(const fs::path& pattern)
    : folder_(pattern.has_parent_path() ? pattern.parent_path() : fs::path(".")),
      pattern_(pattern.filename().string()) {
  dir_ = ::opendir(folder_.c_str());
}

FileFinder::~FileFinder() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

bool FileFinder::next(std::string& name, std::uint32_t& attributes) {
  if (!dir_) return false;
  while (dirent* entry = ::readdir(static_cast<DIR*>(dir_))) {
    std::string candidate = entry->d_name;
    if (!matchesPattern(candidate, pattern_)) continue;
    name = candidate;
    attributes = fileAttributes(folder_ / candidate);
    return true;
  }
  return false;
}

namespace {

// The regular files under `from`, relative to it and sorted, not descending into `skip`.
std::vector<fs::path> filesBelow(const fs::path& from, const fs::path& skip) {
  std::error_code ec;
  std::vector<fs::path> files;
  fs::path folder = from;  // the folder opened last: where a listing error comes from
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) {
      folder = it->path();
      if (fs::equivalent(folder, skip, ec)) it.disable_recursion_pending();
      ec.clear();
    } else if (fs::is_regular_file(status)) {
      files.push_back(it->path().lexically_relative(from));
    }
  }
  if (ec) throw FileError(describe("Cannot read folder", folder, ec.message()));
  std::sort(files.begin(), files.end());
  return files;
}

// Copies the bytes of `from` into a new temporary file beside `target`; its name.
fs::path copyToTemp(const fs::path& from, const fs::path& target) {
  // A folder without write permission is read-only for everyone, as a file is here.
  if (fileAttributes(target.parent_path()) & kAttrReadOnly) throw FileError(describe("Cannot write", target, EACCES));
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw FileError(describe("Cannot open", from, errno));
  fs::path temp;
  int out = openTempBeside(target, 0666, temp);
  if (out < 0) {
    int err = errno;
    ::close(in);
    throw FileError(describe("Cannot write", target, err));
  }
  char buffer[65536];
  ssize_t n = 0;
  bool written = true;
  while (written && ((n = ::read(in, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) written = writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n)));
  int err = errno;
  const bool readFailed = n < 0;
  written = written && !readFailed && ::fsync(out) == 0;
  if (!readFailed && !written) err = errno;
  written = (::close(out) == 0) && written;
  ::close(in);
  if (!written || readFailed) {
    ::unlink(temp.c_str());
    throw FileError(readFailed ? describe("Cannot read", from, err) : describe("Cannot write", target, err ? err : EIO));
  }
  return temp;
}

}  // namespace

void FolderCopy::run(const fs::path& from, const fs::path& to) {
  struct Pending {
    fs::path relative, temp, target;
  };
  std::vector<Pending> pending;
  std::vector<fs::path> madeFolders;
  auto undo = [&] {
    for (const Pending& p : pending) ::unlink(p.temp.c_str());
    std::error_code ec;
    for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder) fs::remove(*folder, ec);
  };
  try {
    for (const fs::path& relative : filesBelow(from, to)) {
      const fs::path target = to / relative;
      struct stat st{};
      if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw FileError(describe("Cannot write", target, EISDIR));
        if (onOverwrite && !onOverwrite(target)) continue;
      }
      // Each missing folder on the way, outermost first, so that a failure can take
      // back exactly the ones made here.
      std::vector<fs::path> missing;
      for (fs::path folder = target.parent_path(); !folder.empty() && ::lstat(folder.c_str(), &st) != 0;
           folder = folder.parent_path())
        missing.push_back(folder);
      for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0777) != 0) throw FileError(describe("Cannot create folder", *folder, errno));
        madeFolders.push_back(*folder);
      }
      pending.push_back({relative, copyToTemp(from / relative, target), target});
    }
  } catch (...) {
    undo();
    throw;
  }
  // From here each file is either in place or still a temporary to be removed.
  std::size_t placed = 0;
  try {
    for (; placed < pending.size(); ++placed) {
      const Pending& p = pending[placed];
      if (::rename(p.temp.c_str(), p.target.c_str()) != 0) throw FileError(describe("Cannot write", p.target, errno));
      if (onCopied) onCopied(p.relative);
    }
  } catch (...) {
    for (std::size_t i = placed; i < pending.size(); ++i) ::unlink(pending[i].temp.c_str());
    throw;
  }
  for (const Pending& p : pending) syncFolderOf(p.target);
}

}  // namespace host
