#pragma once
// File operations with the meaning the programs expect of them on Windows: results
// are flags, not exceptions, except for whole-file reads and writes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Whole-file read and write. A write goes to a temporary file in the same folder that
// is then renamed over the target, so the target is either old or new, never cut.
// A read-only target refuses the write. Both throw FileError.
std::string readFile(const fs::path& path);
void writeFileAtomic(const fs::path& path, std::string_view bytes);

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

// Rewrites a file in place through a temporary file and a rename, passing its bytes
// through `transform` chunk by chunk in file order, so files of any size need little
// memory and the file is left old or new, never cut. Refuses a read-only file.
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
