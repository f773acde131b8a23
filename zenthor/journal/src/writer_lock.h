#pragma once
// One journal file, one writer: an advisory lock (flock) on the file itself, held for as long
// as the writer has it open. SQLite's own locks are POSIX record locks taken for each
// transaction, which on Linux never meet a flock; this one says which process owns the file.
#include <string>

namespace zenthor::journal {

class WriterLock {
 public:
  // Creates the file when it is missing. Throws JournalError naming the file and the process
  // that holds it when another writer (in this process or another) has it.
  explicit WriterLock(const std::string& path);
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace zenthor::journal
