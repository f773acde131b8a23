/*
 * Runs the proxy, cassette show, cassette diff and replay command lines. Each parses with CLI11;
 * option values the code checks itself are rejected by throwing BadOption, which the entry points
 * print and turn into status 2. show prints each exchange with its events as offsets from the
 * request; diff pairs exchanges by position and names the first difference of each pair. proxy and
 * runReplay build their server in a std::optional so its construction can fail inside a try, then
 * run it on the calling thread until a signal ends it.
 */
#include "zenthor/record/command.h"

#include <signal.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <optional>
#include <sstream>

#include "names.h"
#include "volatile.h"
#include "zenthor/record/cassette.h"
#include "zenthor/record/proxy.h"
#include "zenthor/record/replay.h"

namespace zenthor::record {

namespace kp = kestlink::protocol;

namespace {

// A command-line fault; runCommand and runReplay print its text and return 2.
struct BadOption {
  std::string text;
};

// The whole text must be a decimal integer from min to 65535: "2000x" fails the end check, "70000"
// the range, "" the empty check. min 0 lets a listening port be picked freely; a service needs 1
// or more.
std::uint16_t portOf(const std::string& option, const std::string& text, int min) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min || value > 65535)
    throw BadOption{option + ": \"" + text + "\" is not a port from " + std::to_string(min) + " to 65535"};
  return static_cast<std::uint16_t>(value);
}

// Parses `app`; --help prints and returns its status.
std::optional<int> parse(CLI::App& app, int argc, char** argv, std::ostream& out, std::ostream& err) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() != 0) throw BadOption{e.what()};
    return app.exit(e, out, err);
  }
  return std::nullopt;
}

// Local time to the second plus six digits: 1'500'000 micros gives second 1 and ".500000".
std::string timeText(std::int64_t micros) {
  const std::time_t second = micros / 1'000'000;
  std::tm local{};
  ::localtime_r(&second, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  char fraction[24];
  std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros % 1'000'000));
  return std::string(text) + fraction;
}

// 2500 micros gives "+2.500 ms".
std::string millis(std::int64_t micros) {
  std::ostringstream text;
  text << "+" << std::fixed << std::setprecision(3) << static_cast<double>(micros) / 1000 << " ms";
  return text.str();
}

// Bytes 0x41 0x42 give "41 42": each byte is printed with a space, then the last space is dropped;
// no bytes give "".
std::string hex(const std::string& bytes) {
  std::string text;
  // Two digits, a space and the terminating NUL.
  char two[4];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X ", c);
    text += two;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// One line of text per event; "?" covers values outside the enum.
std::string describe(const Event& e) {
  switch (e.what) {
    case What::Frame: {
      std::string text = std::string(kindName(e.frame.kind)) + " seq " + std::to_string(e.frame.seq);
      return e.frame.fields.empty() ? text : text + ": " + describeFields(e.frame.fields);
    }
    case What::Broken: return "bytes that are no frame (" + e.note + "), " + std::to_string(e.bytes.size()) + " bytes";
    case What::Partial: return "a frame cut short by the close, " + std::to_string(e.bytes.size()) + " bytes";
    case What::Close: return "closed";
  }
  return "?";
}

// Per exchange: the request line, then its answers, cancel and closes as offsets from the
// request's time. A CassetteError from readCassette goes to runCommand.
int show(const std::string& path, bool bytes, std::ostream& out) {
  const Recording r = readCassette(path);
  out << "cassette " << path << ": " << r.connections.size() << " connections, " << r.exchanges.size()
      << " exchanges\n";
  for (const Connection& c : r.connections)
    out << "connection " << c.id << ": " << c.client << " -> " << c.service << ", opened " << timeText(c.opened)
        << "\n";
  for (const Exchange& x : r.exchanges) {
    const std::int64_t t0 = x.request.time;
    out << "#" << x.number << " connection " << x.request.connection << " at " << timeText(t0) << ", till "
        << describe(x.request);
    if (x.refersTo) out << " (refers to #" << x.refersTo << ")";
    out << "\n";
    if (bytes) out << "    " << hex(x.request.bytes) << "\n";
    std::vector<std::pair<std::int64_t, std::string>> lines;
    for (const Event& e : x.answers) lines.emplace_back(e.time, "service " + describe(e) + (bytes ? "\n      " + hex(e.bytes) : ""));
    if (x.cancelled) lines.emplace_back(*x.cancelled, "till cancelled");
    if (x.tillClosed) lines.emplace_back(*x.tillClosed, "till closed");
    if (x.serviceClosed) lines.emplace_back(*x.serviceClosed, "service closed");
    // stable_sort keeps equal times in the order pushed: answers in recorded order, then cancel,
    // till close, service close.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [time, line] : lines) out << "  " << millis(time - t0) << " " << line << "\n";
  }
  return 0;
}

// The first difference of two frames' fields, volatile ones aside; "" when none.
std::string fieldDifference(const kp::Fields& a, const kp::Fields& b) {
  std::set<int> ids;
  for (const auto* fields : {&a, &b})
    for (const auto& [id, value] : *fields) ids.insert(id);
  for (int id : ids) {
    if (isVolatile(id)) continue;
    const auto ia = a.find(id), ib = b.find(id);
    auto text = [](const kp::Fields& frame, kp::Fields::const_iterator it) -> std::string {
      if (it == frame.end()) return "(none)";
      kp::Value value = it->second;
      if (auto* t = std::get_if<std::string>(&value)) *t = maskVolatile(frame, *t);
      return describeValue(value);
    };
    const std::string ta = text(a, ia), tb = text(b, ib);
    if (ta != tb) return fieldName(id) + ": " + ta + " | " + tb;
  }
  return {};
}

std::string eventDifference(const Event& a, const Event& b) {
  if (a.what != b.what) return "what was sent: " + describe(a) + " | " + describe(b);
  // Non-frames compare bytes, except closes, which carry none.
  if (a.what != What::Frame) return a.bytes == b.bytes || a.what == What::Close ? "" : "bytes: " + hex(a.bytes) + " | " + hex(b.bytes);
  if (a.frame.kind != b.frame.kind)
    return std::string("kind: ") + kindName(a.frame.kind) + " | " + kindName(b.frame.kind);
  // Sequence numbers are not compared, only kind and fields.
  return fieldDifference(a.frame.fields, b.frame.fields);
}

// Where two exchanges first differ; "" when they do not.
std::string exchangeDifference(const Exchange& a, const Exchange& b) {
  // Order of checks: request, answers pairwise up to the shorter list, their count, then the
  // hang-up. Times, cancels and till closes are not compared.
  if (std::string d = eventDifference(a.request, b.request); !d.empty()) return "request " + d;
  for (std::size_t i = 0; i < std::min(a.answers.size(), b.answers.size()); ++i)
    if (std::string d = eventDifference(a.answers[i], b.answers[i]); !d.empty())
      return "answer" + (i ? " " + std::to_string(i + 1) : std::string()) + " " + d;
  if (a.answers.size() != b.answers.size())
    return "answers: " + std::to_string(a.answers.size()) + " | " + std::to_string(b.answers.size());
  if (a.serviceHungUp != b.serviceHungUp)
    return std::string("service closed: ") + (a.serviceHungUp ? "yes" : "no") + " | " + (b.serviceHungUp ? "yes" : "no");
  return {};
}

int diff(const std::string& pathA, const std::string& pathB, std::ostream& out) {
  const Recording a = readCassette(pathA), b = readCassette(pathB);
  std::size_t differ = 0;
  // Exchanges are paired by position; an exchange past the other's end is reported as only in its
  // file.
  const std::size_t count = std::max(a.exchanges.size(), b.exchanges.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::string d;
    if (i >= a.exchanges.size())
      d = "only in " + pathB + ": till " + describe(b.exchanges[i].request);
    else if (i >= b.exchanges.size())
      d = "only in " + pathA + ": till " + describe(a.exchanges[i].request);
    else
      d = exchangeDifference(a.exchanges[i], b.exchanges[i]);
    if (d.empty()) continue;
    ++differ;
    out << "exchange " << i + 1 << ": " << d << "\n";
  }
  if (differ) {
    out << differ << " of " << count << " exchanges differ\n";
    // Any difference exits 1; an unreadable cassette exits 2 through runCommand.
    return 1;
  }
  out << "no differences in " << count << " exchanges\n";
  return 0;
}

int proxy(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Forwards tills to a payment service and records the exchanges to a cassette."};
  ProxyOptions options;
  std::string to, port = "2000";
  app.add_option("--to", to, "The service, HOST:PORT")->required();
  app.add_option("--cassette", options.cassette, "The cassette to record to, a new file")->required();
  app.add_option("--address", options.address, "IP address to listen on")->capture_default_str();
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")->capture_default_str();
  if (auto status = parse(app, argc, argv, out, err)) return *status;
  // The last colon splits, so "localhost:9000" gives host "localhost" and port 9000; a leading
  // colon would leave no host and is refused.
  const std::size_t colon = to.rfind(':');
  if (colon == std::string::npos || colon == 0) throw BadOption{"--to: \"" + to + "\" is not HOST:PORT"};
  options.serviceHost = to.substr(0, colon);
  options.servicePort = portOf("--to", to.substr(colon + 1), 1);
  options.port = portOf("--port", port, 0);
  // run() ends on SIGINT or SIGTERM. SIGPIPE is ignored next, so a write to a socket the peer
  // closed fails rather than ending the process.
  options.stopOnSignals = true;
  // std::endl flushes each log line as it is written.
  options.log = [&out](const std::string& line) { out << line << std::endl; };
  ::signal(SIGPIPE, SIG_IGN);
  std::optional<Proxy> running;
  try {
    // A CassetteError from here is not caught; runCommand reports it and returns 1.
    running.emplace(std::move(options));
  } catch (const std::system_error& e) {
    err << "zenthor proxy: cannot listen on " << app.get_option("--address")->as<std::string>() << ":" << port
        << " or reach " << to << ": " << e.code().message() << "\n";
    return 1;
  }
  out << "zenthor proxy listening on " << app.get_option("--address")->as<std::string>() << ":" << running->port()
      << ", forwarding to " << to << ", recording to " << app.get_option("--cassette")->as<std::string>()
      << std::endl;
  running->run();
  // Destroying the proxy commits all it recorded before "stopped" is printed.
  running.reset();
  out << "zenthor proxy stopped" << std::endl;
  return 0;
}

}  // namespace

int runCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // The verb stands in argv[0], where CLI11 expects the program name, so parsing skips it.
  const std::string verb = argv[0];
  try {
    if (verb == "proxy") return proxy(argc, argv, out, err);
    CLI::App app{"Shows a cassette, or compares two."};
    app.require_subcommand(1);
    std::string file, a, b;
    bool bytes = false;
    CLI::App* showCommand = app.add_subcommand("show", "Lists a cassette's connections and exchanges");
    showCommand->add_option("FILE", file, "The cassette")->required();
    showCommand->add_flag("--bytes", bytes, "Every frame's bytes in hexadecimal too");
    CLI::App* diffCommand = app.add_subcommand("diff", "Names where two cassettes' exchanges first differ");
    diffCommand->add_option("A", a, "A cassette")->required();
    diffCommand->add_option("B", b, "Another cassette")->required();
    if (auto status = parse(app, argc, argv, out, err)) return *status;
    // require_subcommand(1) ensures that when show was not parsed, diff was.
    return showCommand->parsed() ? show(file, bytes, out) : diff(a, b, out);
  } catch (const BadOption& e) {
    err << "zenthor " << verb << ": " << e.text << "\n";
    return 2;
  } catch (const CassetteError& e) {
    err << "zenthor " << verb << ": " << e.what() << "\n";
    // A diff exits 1 for a difference; a cassette it cannot read is no answer at all.
    return verb == "cassette" && argc > 1 && std::strcmp(argv[1], "diff") == 0 ? 2 : 1;
  }
}

// Matches "--replay" exactly or "--replay=FILE"; "--replay-speed" matches neither.
bool wantsReplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--replay") == 0 || std::strncmp(argv[i], "--replay=", 9) == 0) return true;
  return false;
}

int runReplay(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Answers as a recorded payment service did."};
  ReplayOptions options;
  std::string port = "2000", speed = "1";
  std::vector<std::string> ignore;
  app.add_option("--replay", options.cassette, "The cassette to answer from")->required();
  app.add_option("--address", options.address, "IP address to listen on")->capture_default_str();
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")->capture_default_str();
  app.add_option("--replay-speed", speed, "Recorded pace times this: 1 as recorded, 10 faster, 0 at once")
      ->capture_default_str();
  app.add_option("--replay-ignore", ignore, "A field left out of the match: OperationCode, CRMID or Amount");
  try {
    if (auto status = parse(app, argc, argv, out, err)) return *status;
    options.port = portOf("--port", port, 0);
    double factor = -1;
    const auto [end, ec] = std::from_chars(speed.data(), speed.data() + speed.size(), factor);
    // The negated test also refuses "nan", since comparisons with NaN are false; "inf" fails the
    // upper bound.
    if (ec != std::errc() || end != speed.data() + speed.size() || !(factor >= 0 && factor <= 1e6))
      throw BadOption{"--replay-speed: \"" + speed + "\" is not a number from 0 to 1000000"};
    options.speed = factor;
    for (const std::string& name : ignore) {
      const auto id = fieldId(name);
      // Names are resolved by fieldId; only the three match fields may be left out.
      if (!id || (*id != kp::field::kOperationCode && *id != kp::field::kCRMID && *id != kp::field::kAmount))
        throw BadOption{"--replay-ignore: \"" + name + "\" is not OperationCode, CRMID or Amount"};
      options.ignore.insert(*id);
    }
  } catch (const BadOption& e) {
    err << "zenthor: " << e.text << "\n";
    return 2;
  }
  options.stopOnSignals = true;
  options.log = [&out](const std::string& line) { out << line << std::endl; };
  ::signal(SIGPIPE, SIG_IGN);
  std::optional<Replay> replay;
  try {
    replay.emplace(std::move(options));
  } catch (const CassetteError& e) {
    err << "zenthor: " << e.what() << "\n";
    return 1;
  } catch (const std::system_error& e) {
    err << "zenthor: cannot listen on " << app.get_option("--address")->as<std::string>() << ":" << port << ": "
        << e.code().message() << "\n";
    return 1;
  }
  out << "zenthor listening on " << app.get_option("--address")->as<std::string>() << ":" << replay->port() << "\n"
      << "zenthor replays " << app.get_option("--replay")->as<std::string>() << std::endl;
  replay->run();
  // Counts are read after run() returns and before the Replay is destroyed.
  const ReplayCounts counts = replay->counts();
  replay.reset();
  out << "zenthor stopped: " << counts.replayed << " requests replayed, " << counts.unmatched
      << " without a recorded exchange" << std::endl;
  return 0;
}

}  // namespace zenthor::record
