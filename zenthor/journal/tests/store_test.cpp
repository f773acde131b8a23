// The journal's file: where it lives, how it is made, which files it refuses without
// touching them, and readers beside a writer.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "TempDir.h"
#include "auth_code.h"
#include "requests.h"

using namespace zenthor::journal;
using namespace zenthor::journal::testing;
namespace fs = std::filesystem;

namespace {

// Runs SQL on a file the way another program would, and returns the first column of the
// last row.
std::string rawSql(const fs::path& path, const std::string& sql) {
  // sqlite3_open creates the file when it is missing, which the cases use to make a foreign
  // database.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string last;
  char* error = nullptr;
  const int rc = sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &last, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  return last;
}

// Snapshots every file in the folder as name to bytes, so a refused open can be shown to change
// nothing.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

std::string names(const std::map<std::string, std::string>& files) {
  std::string all;
  for (const auto& [name, bytes] : files) all += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return all;
}

// The Store is destroyed as the try block ends, so a successful open leaves no lock behind.
std::string openingError(const fs::path& path, Store::Access access) {
  try {
    Store store(path.string(), access);
  } catch (const JournalError& e) {
    return e.what();
  }
  return "opened";
}

class ScopedEnv {
 public:
  // A null value unsets the variable, and the destructor restores the old value or unsets it
  // again. name_ keeps only the pointer, so the name must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

// The folders data/zenthor do not exist yet, and opening for writing makes them.
TEST(JournalStore, ANewJournalIsMadeWithItsFolderInWalModeWithItsVersion) {
  host::testing::TempDir dir;
  const fs::path path = dir / "data/zenthor/journal.sqlite";
  { Store store(path.string(), Store::Access::Write); }
  EXPECT_EQ(rawSql(path, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(rawSql(path, "PRAGMA application_id"), std::to_string(kApplicationId));
  EXPECT_EQ(rawSql(path, "PRAGMA user_version"), "1");
  // Opening it again keeps what it holds.
  { Booked(path.string())(pay("1001")); }
  { Store store(path.string(), Store::Access::Write); }
  // The temporary Booked is destroyed before the next Store opens, so the writer lock is free
  // again and the row survives the reopening.
  EXPECT_EQ(rawSql(path, "SELECT count(*) FROM exchange"), "1");
}

TEST(JournalStore, TheDefaultFileIsInTheUsersDataFolder) {
  host::testing::TempDir dir;
  {
    // XDG_DATA_HOME, when set, is the data folder; otherwise HOME/.local/share is used.
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    EXPECT_EQ(defaultPath(), dir / "zenthor/journal.sqlite");
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", dir.path().c_str());
  EXPECT_EQ(defaultPath(), dir / ".local/share/zenthor/journal.sqlite");
  // One per port: simulators on two ports never share one.
  EXPECT_EQ(defaultPath(2000), defaultPath());
  EXPECT_EQ(defaultPath(2001), dir / ".local/share/zenthor/journal-2001.sqlite");
}

TEST(JournalStore, AFileHasOneWriterAtATimeAndTheRefusalNamesItsProcess) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  {
    Store first(path, Store::Access::Write);
    // A second Store in the same process conflicts on the flock, so the refusal names this very
    // test process.
    const std::string refused = openingError(path, Store::Access::Write);
    const std::string holder = path + ": in use by process " + std::to_string(::getpid()) + " (";
    EXPECT_EQ(refused.rfind(holder, 0), 0u) << refused;
    // The command line of this test binary follows the pid in the refusal.
    EXPECT_NE(refused.find("zenthor_journal_tests", holder.size()), std::string::npos) << refused;
    const std::string advice = "); a journal serves one simulator at a time (give another file with --journal)";
    EXPECT_EQ(refused.substr(refused.size() - advice.size()), advice) << refused;
    EXPECT_EQ(openingError(path, Store::Access::Read), "opened") << "readers are welcome";
  }
  EXPECT_EQ(openingError(path, Store::Access::Write), "opened") << "free again once the writer is gone";
}

TEST(JournalStore, AFileThatIsNoJournalOfThisVersionIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    const char* error;
  } cases[] = {
      {"another schema version",
       [](const fs::path& p) {
         Booked(p.string())(pay("1001"));
         rawSql(p, "PRAGMA user_version = 2");
       },
       "a journal of schema version 2, and this Zenthor reads and writes version 1 only; it is left as it is"},
      {"another program's database", [](const fs::path& p) { rawSql(p, "CREATE TABLE notes (text TEXT)"); },
       "not a Zenthor journal; it is left as it is"},
      {"not a database", [](const fs::path& p) { std::ofstream(p) << "id;amount\n1;1001\n"; },
       "not a Zenthor journal (file is not a database)"},
  };
  // Each case gets a fresh folder, and both access modes must refuse it with the expected message
  // and leave every byte as it was.
  for (const Case& c : cases) {
    host::testing::TempDir dir;
    const fs::path path = dir / "journal.sqlite";
    c.make(path);
    const auto before = filesIn(dir.path());
    for (const Store::Access access : {Store::Access::Write, Store::Access::Read}) {
      const std::string error = openingError(path, access);
      EXPECT_NE(error.find(path.string() + ": " + c.error), std::string::npos) << c.what << ": " << error;
      auto after = filesIn(dir.path());
      // A reader of a WAL file leaves SQLite's shared-memory index and an empty log beside it.
      if (access == Store::Access::Read)
        std::erase_if(after, [](const auto& f) {
          return f.first.ends_with("-shm") || (f.first.ends_with("-wal") && f.second.empty());
        });
      EXPECT_TRUE(after == before) << c.what << ": " << names(before) << " became " << names(after);
    }
  }
}

TEST(JournalStore, WhatCannotBeOpenedIsNamed) {
  host::testing::TempDir dir;
  // A regular file where a folder must go makes the folder impossible to create.
  std::ofstream(dir / "file") << "x";
  std::ofstream(dir / "empty.sqlite");
  EXPECT_NE(openingError(dir / "file/journal.sqlite", Store::Access::Write).find("its folder cannot be made"),
            std::string::npos);
  EXPECT_NE(openingError(dir / "missing.sqlite", Store::Access::Read).find("missing.sqlite: no journal there"),
            std::string::npos);
  EXPECT_NE(openingError(dir / "empty.sqlite", Store::Access::Read).find("empty.sqlite: holds no journal yet"),
            std::string::npos);
  EXPECT_NE(openingError(":memory:", Store::Access::Read).find("nothing to read"), std::string::npos);
  // A read-only open of a missing file must not create it.
  EXPECT_FALSE(fs::exists(dir / "missing.sqlite"));
}

TEST(JournalStore, AReaderSeesWhatIsCommittedWhileAWriterHoldsTheFile) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  Store writer(path, Store::Access::Write);
  Ledger ledger(writer, {});
  // The first payment is committed, while the second stays in an open transaction.
  writer.begin();
  ledger.decide(pay("1001"), "127.0.0.1:1");
  writer.commit();
  writer.begin();
  ledger.decide(pay("2002"), "127.0.0.1:1");  // the write lock stays held

  Store reader(path, Store::Access::Read);
  int rows = 0;
  reader.forEachRow({}, [&](const Row&) { ++rows; });
  // The reader sees only the committed row and its 1/1001.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(reader.batches({}).at(0).totals.debits, (Tally{1, 1001}));

  writer.commit();
  // After the commit the same reader sees both payments: 1001 + 2002 = 3003.
  EXPECT_EQ(reader.batches({}).at(0).totals.debits, (Tally{2, 3003}));
}

// The journal finds an original by its authorisation code through the code itself: each code
// leads back to its row among at most four ids, all with that code.
TEST(JournalStore, AnAuthorisationCodeLeadsBackToItsRow) {
  // Besides every id from 1 to 20000, the ids include 2^31 and 2^32 - 1.
  std::vector<std::int64_t> ids = {1'291'467'969, 2'147'483'648, 4'294'967'295};
  for (std::int64_t id = 1; id <= 20'000; ++id) ids.push_back(id);
  for (const std::int64_t id : ids) {
    const std::string code = authCodeOf(id);
    const std::vector<std::int64_t> found = idsWithAuthCode(code);
    ASSERT_NE(std::find(found.begin(), found.end(), id), found.end()) << id << " " << code;
    ASSERT_LE(found.size(), 4u);
    for (const std::int64_t other : found) ASSERT_EQ(authCodeOf(other), code) << other;
  }
  // Wrong lengths and characters outside the codes' alphabet lead to no ids.
  for (const char* notACode : {"", "7K3D0", "7K3D0AA", "7K3D0a", "7K3DIA", "7K3D0\xD0"})
    EXPECT_TRUE(idsWithAuthCode(notACode).empty()) << notACode;
}
