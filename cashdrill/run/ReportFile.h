#pragma once
// A report file that is written whole or not at all, also when it grows during a long run:
// host's atomic writer keeps the bytes in a temporary file in the target's folder until
// the report is complete, and the file is removed otherwise, also when SIGINT or SIGTERM
// end the program.
#include <filesystem>
#include <string>
#include <string_view>

#include "host/files.h"

namespace cashdrill {

class ReportFile {
 public:
  // Creates the temporary file; throws host::FileError naming the target and the cause, so
  // that a report that could not be saved is known before the run.
  explicit ReportFile(std::filesystem::path target);
  ~ReportFile();  // removes the temporary file unless committed
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // A failed write is kept and reported by commit(), so that writing from inside a run
  // never throws.
  void write(std::string_view bytes);
  void commit();  // to disk, then over the target; throws host::FileError

 private:
  host::AtomicFileWriter file_;
  int slot_ = -1;  // in the list the signal handler clears
  std::string failure_;  // the first failed write, reported by commit()
};

}  // namespace cashdrill
