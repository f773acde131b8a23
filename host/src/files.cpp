#include "host/files.h"

#include "NoCase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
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

// Writes a new version of `path` through a temporary file in the same folder, filled by
// `fill` (false, with errno set, when it failed), then renames it over the target.
void replaceAtomic(const fs::path& path, const std::function<bool(int fd)>& fill) {
  struct stat old{};
  bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw FileError(describe("Cannot write", path, EISDIR));
  if (exists && (fileAttributes(path) & kAttrReadOnly)) throw FileError(describe("Cannot write", path, EACCES));

  fs::path temp;
  int fd = openTempBeside(path, exists ? (old.st_mode & 07777) : 0666, temp);
  if (fd < 0) throw FileError(describe("Cannot write", path, errno));
  if (exists) ::fchmod(fd, old.st_mode & 07777);  // keep the mode the umask would cut
  errno = 0;
  bool ok = false;
  try {
    ok = fill(fd) && ::fsync(fd) == 0;
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    throw FileError(describe("Cannot write", path, err ? err : EIO));
  }
  syncFolderOf(path);
}

}  // namespace

void writeFileAtomic(const fs::path& path, std::string_view bytes) {
  replaceAtomic(path, [&](int fd) { return writeAll(fd, bytes); });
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
  replaceAtomic(path, [&](int fd) {
    std::string chunk(1 << 20, '\0');
    for (std::int64_t offset = 0;;) {
      const std::size_t n = reader.readAt(offset, chunk.data(), chunk.size());
      if (n == 0) return true;
      transform(chunk.data(), n);
      if (!writeAll(fd, std::string_view(chunk.data(), n))) return false;
      offset += static_cast<std::int64_t>(n);
    }
  });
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
