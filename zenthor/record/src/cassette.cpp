#include "zenthor/record/cassette.h"

#include <chrono>
#include <filesystem>
#include <map>

#include "names.h"
#include "sqlite.h"

namespace zenthor::record {

namespace kp = kestlink::protocol;
namespace sql = journal::sql;
namespace fs = std::filesystem;

namespace {

// Non-frame events leave kind, seq and fields null. readCassette never reads kind, seq or fields;
// it decodes the frame again from bytes, so those three columns are written for other readers of
// the file.
constexpr std::string_view kSchema = R"(
CREATE TABLE connection (
  id INTEGER PRIMARY KEY,
  client TEXT NOT NULL,
  service TEXT NOT NULL,
  opened INTEGER NOT NULL
) STRICT;
CREATE TABLE event (
  id INTEGER PRIMARY KEY,
  connection INTEGER NOT NULL REFERENCES connection(id),
  time INTEGER NOT NULL,
  side TEXT NOT NULL,
  what TEXT NOT NULL,
  kind TEXT,
  seq INTEGER,
  bytes BLOB NOT NULL,
  fields TEXT,
  note TEXT
) STRICT;
)";

// An entry's position is its enum's value: Side::Till is 0, so "till"; What::Partial is 2, so
// "partial". Reordering an enum or its array changes what is written and what old files read back
// as.
constexpr const char* kSides[] = {"till", "service"};
constexpr const char* kWhats[] = {"frame", "broken", "partial", "close"};

// Maps stored text back to an enum by position: "close" gives What::Close (index 3); text outside
// the table gives nullopt.
template <class E, std::size_t N>
std::optional<E> named(const char* const (&names)[N], const std::string& text) {
  for (std::size_t i = 0; i < N; ++i)
    if (text == names[i]) return static_cast<E>(i);
  return std::nullopt;
}

// The header bytes of an open file, to tell a cassette from anything else before SQLite does.
void checkIdentity(sql::Connection& db, const std::string& path) {
  std::int64_t applicationId = 0, version = 0;
  // A file SQLite cannot read fails here, and is reported as no cassette rather than as an SQL
  // fault.
  try {
    applicationId = db.pragma("application_id");
    version = db.pragma("user_version");
  } catch (const sql::Error& e) {
    throw CassetteError(path + ": not a Zenthor cassette (" + e.what() + ")");
  }
  if (applicationId != kApplicationId) throw CassetteError(path + ": not a Zenthor cassette");
  // Only the exact version is accepted; older and newer files are both refused.
  if (version != kCassetteVersion)
    throw CassetteError(path + ": a cassette of version " + std::to_string(version) +
                        ", and this Zenthor reads version " + std::to_string(kCassetteVersion) + " only");
}

// The answer field a later request names its original by.
constexpr int kReferences[] = {kp::field::kAuthorizationCode, kp::field::kReferenceNumber};

}  // namespace

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Events must come in recorded order. Each till event that is neither a close nor a cancel frame
// opens an exchange, including till bytes that are no frame; every other event joins an exchange
// of its connection.
std::vector<Exchange> exchangesOf(const std::vector<Connection>& connections, const std::vector<Event>& events) {
  std::map<std::int64_t, const Connection*> byId;
  for (const Connection& c : connections) byId[c.id] = &c;
  std::vector<Exchange> exchanges;
  std::map<std::int64_t, std::size_t> current;  // connection -> index of its latest exchange
  // A frame with a request's sequence number belongs to that request's exchange, also when
  // the till has sent more requests since (pipelined); others to the latest one.
  std::map<std::pair<std::int64_t, std::uint32_t>, std::size_t> bySeq;
  // The references an answer handed out, so that a later request can be led back to it.
  std::map<std::pair<int, std::string>, std::size_t> handedOut;
  for (const Event& e : events) {
    const auto latest = current.find(e.connection);
    if (e.side == Side::Till && e.what != What::Close &&
        !(e.what == What::Frame && e.frame.kind == kp::Kind::Cancel)) {
      Exchange x;
      // Numbers are index plus one, so refersTo values are exchange numbers, not indexes.
      x.number = exchanges.size() + 1;
      const auto c = byId.find(e.connection);
      x.connection = c == byId.end() ? nullptr : c->second;
      x.request = e;
      // AuthorizationCode is tried before ReferenceNumber. Example: #3's response carried
      // AuthorizationCode "A1"; a later request carrying "A1" gets refersTo 3.
      if (x.isRequest())
        for (int id : kReferences)
          if (const auto* value = kp::valueOf<std::string>(e.frame.fields, id))
            if (const auto found = handedOut.find({id, *value}); found != handedOut.end()) {
              x.refersTo = found->second;
              break;
            }
      // The latest exchange may be broken till bytes; later service events then join it.
      current[e.connection] = exchanges.size();
      // Only request frames are found by seq; a later request with the same seq on that connection
      // takes the key over.
      if (x.isRequest()) bySeq[{e.connection, e.frame.seq}] = exchanges.size();
      exchanges.push_back(std::move(x));
      continue;
    }
    // Events of a connection before its first request are dropped.
    if (latest == current.end()) continue;  // before the connection's first request
    std::size_t at = latest->second;
    // A service frame or a till cancel whose seq names an earlier request joins that request, even
    // if the till has sent more since.
    if (e.what == What::Frame)
      if (const auto owner = bySeq.find({e.connection, e.frame.seq}); owner != bySeq.end()) at = owner->second;
    Exchange& x = exchanges[at];
    if (e.what == What::Close) {
      (e.side == Side::Till ? x.tillClosed : x.serviceClosed) = e.time;
      // A hang-up means the service closed while no till close was yet on this exchange.
      if (e.side == Side::Service && !x.tillClosed) x.serviceHungUp = true;
    } else if (e.side == Side::Till) {
      // Only the first till frame with the request's seq counts as its cancel; other till frames
      // here are not kept.
      if (!x.cancelled && e.what == What::Frame && e.frame.seq == x.request.frame.seq) x.cancelled = e.time;
    } else {
      // emplace keeps the first exchange to hand out a value; empty values are never recorded.
      if (e.what == What::Frame && e.frame.kind == kp::Kind::Response)
        for (int id : kReferences)
          if (const auto* value = kp::valueOf<std::string>(e.frame.fields, id); value && !value->empty())
            handedOut.emplace(std::pair{id, *value}, x.number);
      // Every service event but a close is an answer, frames, broken and partial bytes alike, in
      // arrival order.
      x.answers.push_back(e);
    }
  }
  return exchanges;
}

Recording readCassette(const std::string& path) {
  // Checked first so a missing file gets its own message instead of SQLite's.
  if (!fs::exists(path)) throw CassetteError(path + ": no cassette there");
  Recording r;
  try {
    sql::Connection db(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    // A reader may meet the writer's lock while it commits; it waits up to ten seconds before
    // failing.
    sqlite3_busy_timeout(db.handle(), 10'000);
    checkIdentity(db, path);
    sql::Statement connections = db.prepare("SELECT id, client, service, opened FROM connection ORDER BY id");
    while (connections.step())
      r.connections.push_back({connections.integer(0), connections.text(1), connections.text(2), connections.integer(3)});
    std::vector<Event> events;
    sql::Statement rows = db.prepare("SELECT id, connection, time, side, what, bytes, note FROM event ORDER BY id");
    while (rows.step()) {
      Event e;
      // Prefix for errors that name the event's id.
      const std::string at = path + ": event " + std::to_string(rows.integer(0));
      e.connection = rows.integer(1);
      e.time = rows.integer(2);
      const auto side = named<Side>(kSides, rows.text(3));
      const auto what = named<What>(kWhats, rows.text(4));
      if (!side || !what) throw CassetteError(at + ": unknown side or kind of event");
      e.side = *side;
      e.what = *what;
      e.bytes = rows.text(5);
      e.note = rows.text(6);
      if (e.what == What::Frame) {
        kp::DecodeResult decoded = kp::decode(e.bytes);
        // The bytes must decode to one complete frame using every byte; trailing bytes are refused
        // too.
        if (decoded.state != kp::DecodeResult::State::Complete || decoded.size != e.bytes.size())
          throw CassetteError(at + ": its bytes are no whole frame");
        e.frame = std::move(decoded.frame);
      }
      events.push_back(std::move(e));
    }
    r.exchanges = exchangesOf(r.connections, events);
  } catch (const sql::Error& e) {
    throw CassetteError(path + ": cannot be read (" + e.what() + ")");
  }
  return r;
}

// Owns the connection and prepared statements; after the constructor, only the writing thread uses
// them.
struct CassetteWriter::Store {
  std::string path;
  sql::Connection db;
  sql::Statement begin, commit, connection, event;
  explicit Store(const std::string& path)
      : path(path), db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX) {}
};

CassetteWriter::CassetteWriter(const std::string& path) {
  // Refused so an existing recording is never written over.
  if (fs::exists(path)) throw CassetteError(path + ": already there; a recording goes to a new file");
  try {
    store_ = std::make_unique<Store>(path);
    sql::Connection& db = store_->db;
    // Set outside the transaction below, since SQLite does not change journal mode inside one.
    db.execute("PRAGMA journal_mode = WAL");
    db.execute("PRAGMA synchronous = NORMAL");
    db.execute("BEGIN IMMEDIATE");
    db.execute(kSchema);
    db.execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    db.execute("PRAGMA user_version = " + std::to_string(kCassetteVersion));
    db.execute("COMMIT");
    store_->begin = db.prepare("BEGIN IMMEDIATE");
    store_->commit = db.prepare("COMMIT");
    // Ids come from nextConnection_, not SQLite, so open can return one before anything is
    // committed.
    store_->connection = db.prepare("INSERT INTO connection (id, client, service, opened) VALUES (?1, ?2, ?3, ?4)");
    // The bytes go in as a text of the given length and are kept as the blob they are.
    store_->event = db.prepare(
        "INSERT INTO event (connection, time, side, what, kind, seq, bytes, fields, note) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, CAST(?7 AS BLOB), ?8, ?9)");
  } catch (const sql::Error& e) {
    throw CassetteError(path + ": cannot be made (" + e.what() + ")");
  }
  // The thread starts only once every statement is prepared; when the constructor throws, none
  // runs.
  thread_ = std::thread([this] { work(); });
}

CassetteWriter::~CassetteWriter() {
  {
    std::lock_guard lock(mutex_);
    // work returns only when both queues are empty, so everything queued before this is still
    // written.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::int64_t CassetteWriter::open(const std::string& client, const std::string& service, std::int64_t time) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and rise by one per call. A connection is queued before its events, so it is
  // written in the same batch or an earlier one.
  const std::int64_t id = nextConnection_++;
  connections_.push_back({id, client, service, time});
  ++handed_;
  wake_.notify_one();
  return id;
}

void CassetteWriter::add(Event event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  ++handed_;
  wake_.notify_one();
}

void CassetteWriter::flush() {
  std::unique_lock lock(mutex_);
  // Waits for what was handed over by now, not for later calls; any failure ends the wait, also
  // one from before.
  const std::uint64_t target = handed_;
  done_.wait(lock, [&] { return committed_ >= target || !failure_.empty(); });
}

std::string CassetteWriter::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void CassetteWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Returns only when stopping with both queues empty, so stopping drains the queues first.
    wake_.wait(lock, [&] { return stopping_ || !events_.empty() || !connections_.empty(); });
    if (events_.empty() && connections_.empty()) return;
    std::deque<Connection> connections;
    std::deque<Event> events;
    // Swapped under the lock, then the lock is dropped so open and add do not wait for the disk.
    connections.swap(connections_);
    events.swap(events_);
    lock.unlock();
    std::string failed;
    try {
      // One transaction per batch: many events, one commit.
      store_->begin.with().run();
      for (const Connection& c : connections) store_->connection.with(c.id, c.client, c.service, c.opened).run();
      for (const Event& e : events) {
        const bool frame = e.what == What::Frame;
        store_->event
            .with(e.connection, e.time, kSides[static_cast<int>(e.side)], kWhats[static_cast<int>(e.what)],
                  frame ? std::optional<std::string>(kindName(e.frame.kind)) : std::nullopt,
                  frame ? std::optional<std::int64_t>(e.frame.seq) : std::nullopt, e.bytes,
                  frame ? std::optional<std::string>(describeFields(e.frame.fields)) : std::nullopt,
                  e.note.empty() ? std::nullopt : std::optional<std::string>(e.note))
            .run();
      }
      store_->commit.with().run();
    } catch (const sql::Error& e) {
      failed = store_->path + ": cannot be written (" + e.what() + ")";
    }
    lock.lock();
    // Only the first failure is kept.
    if (!failed.empty() && failure_.empty()) failure_ = failed;
    // The batch counts even when it failed, so flush waiters are not left blocked.
    committed_ += connections.size() + events.size();
    // notify_all, since several threads may be in flush.
    done_.notify_all();
  }
}

}  // namespace zenthor::record
