#pragma once
// Copies a journal's log (its WAL) back into the file on a thread of its own. Left to itself,
// SQLite does it within a commit every thousand pages, flushing both files to the disk, and
// every request that commit answers waits for it.
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sqlite.h"

namespace zenthor::journal {

class Checkpointer {
 public:
  // Takes over the checkpoints of `writer`, the connection that writes the file at `path`.
  Checkpointer(sqlite3* writer, const std::string& path);
  ~Checkpointer();  // on the writer's thread, between its transactions
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  // After each commit of the writer, with the pages in the log.
  static int committed(void* self, sqlite3* writer, const char* database, int pages);
  void run();

  sqlite3* writer_;
  sql::Connection own_;  // the checkpoints' own connection
  std::mutex mutex_;
  std::mutex copying_;  // held by whichever checkpoint runs
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zenthor::journal
