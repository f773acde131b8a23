// zenthor: the payment service simulator and its commands (journal, proxy, cassette); docs/zenthor.md.
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <asio/ip/address.hpp>
#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "zenthor/journal_command.h"
#include "zenthor/control/control.h"
#include "zenthor/journal/store.h"
#include "zenthor/record/command.h"
#include "zenthor/server.h"

namespace {

// A fault on the command line: one line on standard error naming the option, exit status 2.
struct BadOption {
  std::string text;
};

// Returns the text unchanged when checkFieldText finds no fault; otherwise throws a BadOption such
// as "--receipt: <why>".
std::string fieldText(const std::string& option, const std::string& text) {
  if (const std::string why = zenthor::checkFieldText(text); !why.empty()) throw BadOption{option + ": " + why};
  return text;
}

// Every client takes a descriptor: allow this process as many as the system lets it.
void raiseDescriptorLimit() {
  rlimit limit{};
  // Raises only the soft limit, up to the hard one; a failure of either call is ignored and the
  // process keeps its old limit.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// --control ADDR:PORT and --control-token FILE; none without --control.
std::optional<zenthor::control::ControlOptions> controlOptionsOf(const std::string& where, const std::string& tokenFile) {
  // An empty --control keeps the API off; a token file given without --control is a fault, not
  // ignored.
  if (where.empty()) {
    if (!tokenFile.empty()) throw BadOption{"--control-token: needs --control"};
    return std::nullopt;
  }
  zenthor::control::ControlOptions options;
  // The split is at the last colon, so "[::1]:8080" gives the address "[::1]" and the port "8080";
  // the brackets are removed just below.
  const std::size_t colon = where.rfind(':');
  if (colon == std::string::npos) throw BadOption{"--control: \"" + where + "\" is not ADDR:PORT"};
  options.address = where.substr(0, colon);
  // Requires more than the two brackets, so "[]" stays as it is and fails the address check.
  if (options.address.size() > 2 && options.address.front() == '[' && options.address.back() == ']')
    options.address = options.address.substr(1, options.address.size() - 2);
  asio::error_code badAddress;
  asio::ip::make_address(options.address, badAddress);
  if (badAddress) throw BadOption{"--control: \"" + options.address + "\" is not an IP address"};
  const std::string portText = where.substr(colon + 1);
  unsigned port = 0;
  const auto [end, failed] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // Empty text, a sign, trailing text such as "80x", unsigned overflow and values above 65535 all
  // get the same message.
  if (portText.empty() || failed != std::errc{} || end != portText.data() + portText.size() || port > 65535)
    throw BadOption{"--control: \"" + portText + "\" is not a port from 0 to 65535"};
  options.port = static_cast<std::uint16_t>(port);
  if (!tokenFile.empty()) {
    std::ifstream in(tokenFile, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) throw BadOption{"--control-token: " + tokenFile + " cannot be read"};
    options.token = text.str();
    // Trailing spaces, tabs and line ends are cut. For a file of only whitespace, npos + 1 wraps
    // to 0 and everything is erased, so it is refused as holding no token.
    options.token.erase(options.token.find_last_not_of(" \t\r\n") + 1);
    if (options.token.empty()) throw BadOption{"--control-token: " + tokenFile + " holds no token"};
  }
  // A loopback address may run without a token; any other address must have one.
  if (!zenthor::control::isLoopback(options.address) && options.token.empty())
    throw BadOption{"--control: " + options.address + " is not a loopback address; give --control-token FILE"};
  return options;
}

// Reads the options into zenthor::Options and the default answer, starts the wire server and, when
// asked, the control API, then blocks in server->run() until the server stops. Option faults throw
// BadOption, which main turns into exit status 2; failing to listen or to open the journal returns
// 1.
int run(int argc, char** argv) {
  CLI::App app{"Payment service simulator: answers payment requests by rules."};
  zenthor::Options options;
  // Held in wider locals so that CLI11's range checks see the value before it is narrowed into
  // uint16_t and milliseconds.
  int port = options.port;
  std::int64_t idle = options.idleTimeout.count(), delay = 0;
  std::int32_t status = 0;
  std::string rulesFile, action, receipt, text, responseCode, control, tokenFile;
  app.add_option("--address", options.address, "IP address to listen on")->capture_default_str();
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--rules", rulesFile, "TOML rules file");
  app.add_option("--action", action,
                 "Answer when no rule matches: approve, decline, offline, reversal, no-connection, "
                 "status, drop, silent, malformed:<kind>");
  app.add_option("--status", status, "Status of the answer (with --action status, or alone)");
  app.add_option("--delay-ms", delay, "Delay before every default answer, 0 to 3600000")
      ->check(CLI::Range(std::int64_t{0}, std::int64_t{3'600'000}));
  app.add_option("--receipt", receipt, "Receipt text of the default answer, \"~\" ends each line");
  app.add_option("--text", text, "TextResponse of the default answer");
  app.add_option("--response-code", responseCode, "ResponseCodeHost of the default answer");
  app.add_option("--journal", options.journal,
                 "Journal file (SQLite), or :memory: to keep nothing; by default one per port in the user's data "
                 "folder");
  app.add_option("--idle-timeout-ms", idle,
                 "Disconnect a client that neither sends a frame nor takes a reply for this long")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{86'400'000}))
      ->capture_default_str();
  app.add_option("--control", control,
                 "Serve the control API (HTTP) on ADDR:PORT; port 0 picks one; off unless given");
  app.add_option("--control-token", tokenFile,
                 "File holding the bearer token the control API asks for; needed off loopback");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help as a ParseError with exit code 0; app.exit prints the help and returns
    // that code. Any other parse error becomes a one-line BadOption.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    throw BadOption{e.what()};
  }

  asio::error_code badAddress;
  asio::ip::make_address(options.address, badAddress);
  if (badAddress) throw BadOption{"--address: \"" + options.address + "\" is not an IP address"};
  options.port = static_cast<std::uint16_t>(port);
  options.idleTimeout = std::chrono::milliseconds(idle);
  if (app.count("--journal") && options.journal.empty()) throw BadOption{"--journal: give a file, or :memory:"};
  // The journal is placed per port only when --journal is absent; given but empty was refused just
  // above.
  options.journalByPort = !app.count("--journal");
  if (!rulesFile.empty()) {
    zenthor::RulesResult loaded = zenthor::loadRules(rulesFile);
    if (!loaded.error.empty()) throw BadOption{"--rules: " + loaded.error};
    options.rules = std::move(loaded.rules);
  }
  // Options given on the command line override the fallback rule, from the rules file or the
  // defaults, one field at a time, and only when given. --status alone makes the fallback answer
  // with that status; --action is applied after it, so --action decides the action.
  zenthor::Rule& fallback = options.rules.fallback;
  if (app.count("--status")) {
    fallback.action = zenthor::Action::Answer;
    fallback.status = status;
  }
  if (app.count("--action"))
    if (const std::string why = zenthor::setAction(fallback, action); !why.empty())
      throw BadOption{"--action: " + why};
  if (app.count("--delay-ms")) fallback.delay = std::chrono::milliseconds(delay);
  if (app.count("--receipt")) fallback.receipt = fieldText("--receipt", receipt);
  if (app.count("--text")) fallback.textResponse = fieldText("--text", text);
  if (app.count("--response-code")) fallback.responseCode = fieldText("--response-code", responseCode);
  options.stopOnSignals = true;
  // Checked before anything listens, so a bad --control or --control-token exits with status 2
  // without opening a port.
  const std::optional<zenthor::control::ControlOptions> controlOptions = controlOptionsOf(control, tokenFile);
  zenthor::control::Plane plane;
  // Hooked into the options before they are moved into the Server below.
  if (controlOptions) plane.hook(options);

  raiseDescriptorLimit();
  // A log reader that goes away must not end the simulator; its lines are then lost.
  ::signal(SIGPIPE, SIG_IGN);
  // Uses the requested port, possibly 0, so a failure message names what was asked for.
  const std::string where = options.address + ":" + std::to_string(port);
  std::optional<zenthor::Server> server;
  try {
    // Built inside an optional so that a constructor failure can be caught: a system_error here
    // means the address could not be had, and a JournalError means the journal failed.
    server.emplace(std::move(options));
  } catch (const std::system_error& e) {
    std::cerr << "zenthor: cannot listen on " << where << ": " << e.code().message() << "\n";
    return 1;
  } catch (const zenthor::journal::JournalError& e) {
    std::cerr << "zenthor: " << e.what() << "\n";
    return 1;
  }
  std::optional<zenthor::control::ControlServer> controlServer;
  if (controlOptions) try {
      controlServer.emplace(*server, plane, *controlOptions);
    } catch (const std::system_error& e) {
      std::cerr << "zenthor: cannot serve the control API on " << control << ": " << e.code().message() << "\n";
      return 1;
    }
  // Prints the address as given and server->port(), which is the bound port when 0 was asked for.
  std::cout << "zenthor listening on " << app.get_option("--address")->as<std::string>() << ":"
            << server->port() << "\n"
            << "zenthor keeps its journal " << (server->journal() == ":memory:" ? "in memory" : "in " + server->journal())
            << "\n";
  if (controlServer) {
    // An IPv6 literal is bracketed so that the printed URL is valid.
    const std::string host = controlOptions->address.find(':') != std::string::npos ? "[" + controlOptions->address + "]"
                                                                                     : controlOptions->address;
    std::cout << "zenthor control on http://" << host << ":" << controlServer->port() << "\n";
  }
  std::cout.flush();
  server->run();
  // The control server refers to the server, so it goes first; its destructor waits for journal
  // work still in flight.
  controlServer.reset();
  server.reset();  // its last lines go out before the closing one
  std::cout << "zenthor stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Subcommands are chosen by the first argument and get argv shifted by one, so each sees its own
  // name first; a replay request is checked before the simulator's options are parsed.
  if (argc > 1 && std::string_view(argv[1]) == "journal")
    return zenthor::journal::runCommand(argc - 1, argv + 1, std::cout, std::cerr);
  if (argc > 1 && (std::string_view(argv[1]) == "proxy" || std::string_view(argv[1]) == "cassette"))
    return zenthor::record::runCommand(argc - 1, argv + 1, std::cout, std::cerr);
  if (zenthor::record::wantsReplay(argc, argv)) return zenthor::record::runReplay(argc, argv, std::cout, std::cerr);
  try {
    return run(argc, argv);
  } catch (const BadOption& e) {
    std::cerr << "zenthor: " << e.text << "\n";
    return 2;
  }
}
