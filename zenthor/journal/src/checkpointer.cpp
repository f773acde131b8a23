#include "checkpointer.h"

namespace zenthor::journal {

namespace {

// Pages in the log from which the thread copies them back, as SQLite would itself.
constexpr int kBackground = 1000;
// Pages from which the writer copies them back itself after its commit: the log starts over
// only once it is copied back to its end, which a busy writer may never give the thread time
// for; then most of it is copied already. It waits for a copy of the thread that is under
// way (two checkpoints of one file never run at once), so the log stays under kInline pages
// and one commit's worth: with the journal's pages of 1 KiB, under 8 MB (docs/zenthor.md).
constexpr int kInline = 2 * kBackground;

}  // namespace

Checkpointer::Checkpointer(sqlite3* writer, const std::string& path)
    : writer_(writer), own_(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) {
  // A connection that has never read the file has not opened its log either, and its
  // checkpoints find nothing to copy.
  own_.execute("SELECT count(*) FROM sqlite_schema");
  // A passive checkpoint waits for nobody; a busy file only postpones it.
  thread_ = std::thread([this] { run(); });
  sqlite3_wal_hook(writer_, &Checkpointer::committed, this);
}

Checkpointer::~Checkpointer() {
  sqlite3_wal_hook(writer_, nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

int Checkpointer::committed(void* self, sqlite3* writer, const char* database, int pages) {
  auto& c = *static_cast<Checkpointer*>(self);
  if (pages >= kInline) {
    std::lock_guard copying(c.copying_);
    sqlite3_wal_checkpoint_v2(writer, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  if (pages >= kBackground) {
    std::lock_guard lock(c.mutex_);
    if (!c.due_) {
      c.due_ = true;
      c.wake_.notify_one();
    }
  }
  return SQLITE_OK;
}

void Checkpointer::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return due_ || stopping_; });
      if (stopping_) return;
      due_ = false;
    }
    std::lock_guard copying(copying_);
    sqlite3_wal_checkpoint_v2(own_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

}  // namespace zenthor::journal
