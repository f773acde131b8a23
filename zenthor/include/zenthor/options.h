#pragma once
// How a simulator is started: where it listens, its rules, its journal and its log.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "zenthor/rules.h"
#include "zenthor/staged.h"

namespace zenthor {

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 2000;  // 0 picks a free port; see Server::port()
  Rules rules;
  // A client that for this long neither sends a frame nor takes any of its replies is
  // disconnected; other clients never wait for it. The simulator's own delay of an answer
  // does not count.
  std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
  // The journal (docs/zenthor.md, "The journal"): a file, ":memory:" for one that lives and
  // goes with the server, or empty for none, every answer then by the rules alone with
  // nothing remembered.
  std::string journal = ":memory:";
  // Instead of `journal`, the file journal::defaultPath() of the port listened on: the
  // program's default, so that simulators on different ports never share a journal.
  bool journalByPort = false;
  // One line per transaction and per event of a connection (UTF-8, no line end), called on
  // the serving thread. Unset: the lines go to `logFd` in batches, each within a few
  // milliseconds.
  std::function<void(const std::string&)> log;
  int logFd = 1;
  // run() also ends on SIGINT and SIGTERM (for the program; tests leave it off).
  bool stopOnSignals = false;
  // The control plane's hooks (zenthor/control); unset, the rules alone answer.
  StagedSource staged;
  DeciderSink decided;
};

}  // namespace zenthor
