#pragma once
// File operations with the meaning the programs expect of them on Windows: results
// are flags, not exceptions, except for whole-file reads and writes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace host {

namespace fs = std::filesystem;

// A file that could not be read or written; the message names the file and the cause.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool fileExists(const fs::path& path);  // a file (not a folder) is there
bool deleteFile(const fs::path& path);  // files only, never folders
bool renameFile(const fs::path& from, const fs::path& to);  // fails when `to` exists

enum MoveFlags : unsigned {
  kMoveReplaceExisting = 0x1,
  kMoveCopyAllowed = 0x2,  // across file systems: copy, then delete the source
  kMoveWriteThrough = 0x8,  // return only once the move is on disk
};
// Moves a file, or a folder within one file system.
bool moveFile(const fs::path& from, const fs::path& to, unsigned flags);

enum Attributes : std::uint32_t {
  kAttrReadOnly = 0x1,
  kAttrDirectory = 0x10,
  kAttrNormal = 0x80,
  kAttrInvalid = 0xFFFFFFFF,
};
// Read-only means no write permission bit is set; clearing it restores the owner's.
std::uint32_t fileAttributes(const fs::path& path);
bool setFileAttributes(const fs::path& path, std::uint32_t attributes);

// Size of a file opened read-only, or -1 when it cannot be opened.
std::int64_t fileSize(const fs::path& path);

// Whole-file read and write. A write goes to a temporary file in the target's folder,
// which is synced, renamed over the target and the folder synced, so the target is either
// old or new, never cut. The new file keeps the old one's owner, group and mode; when the
// process may not give it them (a user replacing another user's file), the write fails
// and the old file stays. A symbolic link is written through: its final target is
// replaced and the link stays a link. A read-only target refuses the write. Both throw
// FileError.
std::string readFile(const fs::path& path);
void writeFileAtomic(const fs::path& path, std::string_view bytes);

// The same write for bytes that come in pieces (a report growing during a run): nothing
// reaches the target before commit().
class AtomicFileWriter {
 public:
  // Makes the temporary file, with the old file's owner, group and mode already; throws
  // FileError, so a write that cannot succeed is known before any bytes.
  explicit AtomicFileWriter(const fs::path& path);
  ~AtomicFileWriter();  // removes the temporary file unless committed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Where the bytes go until commit(), for a signal handler that must remove it.
  const fs::path& temporaryPath() const { return temp_; }
  void write(std::string_view bytes);  // throws FileError
  void commit();                       // to disk, over the target; throws FileError

 private:
  fs::path path_;    // as given, for messages
  fs::path target_;  // links followed
  fs::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

// The process that holds a lock, as far as it can be told (pid 0: not visible here,
// another PID namespace).
struct LockHolder {
  long pid = 0;
  std::string program;      // its name, "" when unknown
  std::string describe() const;  // "velcor (process 1234)"
};

// The wait for a lock ended before its holder let go.
class FileBusy : public FileError {
 public:
  FileBusy(const std::string& what, LockHolder holder) : FileError(what), holder_(std::move(holder)) {}
  const LockHolder& holder() const { return holder_; }

 private:
  LockHolder holder_;
};

// An advisory lock for a read-modify-write of one file, held for the object's life. It
// is a POSIX record lock on "<file>.lock" beside the file the path finally names (links
// followed), so every name of one file shares one lock, and atomic writes, which replace
// the file itself, leave it in place. The lock file is made on first use with the file's
// owner, group and mode, so its users can all lock it, and it stays (removing it would
// let two writers lock two different files). Record locks belong to the process: the lock
// file is opened by this class only, since closing any descriptor of it would release it.
class FileLock {
 public:
  // Waits up to `wait` for the lock, telling `waiting` once, with the holder, when it
  // must wait. Throws FileBusy when the wait ends first, FileError when the lock file
  // cannot be made or opened.
  FileLock(const fs::path& path, std::chrono::milliseconds wait,
           const std::function<void(const LockHolder&)>& waiting = {});
  ~FileLock();
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// A regular file opened for reading. Opening never blocks (a FIFO or a device is
// refused rather than waited on); reads are positioned, so a file that grows or shrinks
// meanwhile gives what is there at the time of each read.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool open(const fs::path& path);  // false when missing, not a regular file or unreadable
  std::int64_t size() const;        // now; -1 when it cannot be told
  // Reads up to n bytes at offset; fewer only at the end of the file. Throws FileError.
  std::size_t readAt(std::int64_t offset, char* buffer, std::size_t n) const;

 private:
  int fd_ = -1;
  fs::path path_;
};

// Rewrites a file in place as writeFileAtomic() does, passing its bytes through
// `transform` chunk by chunk in file order, so files of any size need little memory.
// Throws FileError.
void transformFileAtomic(const fs::path& path, const std::function<void(char* bytes, std::size_t n)>& transform);

// Find first/next: the entries of one folder whose names match a pattern with '*' and
// '?' (compared case-insensitively), in the order the file system lists them.
class FileFinder {
 public:
  explicit FileFinder(const fs::path& pattern);  // "dir/*.tms"
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // Next matching name (without folder); false at the end or when the folder is missing.
  bool next(std::string& name, std::uint32_t& attributes);

 private:
  void* dir_ = nullptr;
  fs::path folder_;
  std::string pattern_;
};

bool matchesPattern(std::string_view name, std::string_view pattern);

// Copies the regular files of a folder and of its subfolders into another folder,
// keeping their relative paths and making the folders they need. Links and special
// files are left out, and so is the target itself when it lies inside the source.
// Every file is first copied to a temporary name beside its target, and only once all
// are copied are they renamed over their targets: a failure never leaves a file
// half-written, and one before the renames changes no target. The source is only read.
class FolderCopy {
 public:
  // Asked for each target that exists already; false keeps it. Unset: overwrite.
  std::function<bool(const fs::path& target)> onOverwrite;
  // Told of each file once it is in place, by its path relative to the source.
  std::function<void(const fs::path& relative)> onCopied;

  // Files go in the order of their relative paths. Throws FileError.
  void run(const fs::path& from, const fs::path& to);
};

}  // namespace host
