// zenthor: the payment service simulator on a loopback port; docs/zenthor.md.
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <asio/ip/address.hpp>
#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "journal_command.h"
#include "zenthor/control/control.h"
#include "zenthor/journal/store.h"
#include "zenthor/server.h"

namespace {

// A fault on the command line: one line on standard error naming the option, exit status 2.
struct BadOption {
  // The message, already naming the option; main prints it after "zenthor: " and exits with status
  // 2.
  std::string text;
};

// Accepts only the whole text as a decimal integer within [min, max]: "80x" stops before the x and
// fails, as does "70000" for a port. from_chars takes no leading blank or plus sign.
long long wholeNumber(const std::string& option, const std::string& text, long long min, long long max) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    throw BadOption{option + ": \"" + text + "\" is not a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max)};
  return value;
}

std::string fieldText(const std::string& option, const std::string& text) {
  // checkFieldText returns an empty reason when the text fits an answer field.
  if (const std::string why = zenthor::checkFieldText(text); !why.empty()) throw BadOption{option + ": " + why};
  return text;
}

// Every client takes a descriptor: allow this process as many as the system lets it.
void raiseDescriptorLimit() {
  rlimit limit{};
  // Raises the soft limit to the hard one; a failing call leaves the limit as it was.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// --control ADDR:PORT and --control-token FILE; none without --control.
std::optional<zenthor::control::ControlOptions> controlOptionsOf(const std::string& where, const std::string& tokenFile) {
  // Without --control the token file has no use, so giving it alone is an error.
  if (where.empty()) {
    if (!tokenFile.empty()) throw BadOption{"--control-token: needs --control"};
    return std::nullopt;
  }
  zenthor::control::ControlOptions options;
  // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080".
  const std::size_t colon = where.rfind(':');
  if (colon == std::string::npos) throw BadOption{"--control: \"" + where + "\" is not ADDR:PORT"};
  options.address = where.substr(0, colon);
  // Strips IPv6 brackets, "[::1]" giving "::1"; size > 2 leaves a bare "[]" as it is, and
  // make_address then rejects it.
  if (options.address.size() > 2 && options.address.front() == '[' && options.address.back() == ']')
    options.address = options.address.substr(1, options.address.size() - 2);
  asio::error_code badAddress;
  asio::ip::make_address(options.address, badAddress);
  if (badAddress) throw BadOption{"--control: \"" + options.address + "\" is not an IP address"};
  options.port = static_cast<std::uint16_t>(wholeNumber("--control", where.substr(colon + 1), 0, 65535));
  if (!tokenFile.empty()) {
    std::ifstream in(tokenFile, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) throw BadOption{"--control-token: " + tokenFile + " cannot be read"};
    options.token = text.str();
    // Trailing blanks and line ends are cut; a file of blanks only gives npos + 1, which is 0, so
    // everything is erased and the check below fails.
    options.token.erase(options.token.find_last_not_of(" \t\r\n") + 1);
    if (options.token.empty()) throw BadOption{"--control-token: " + tokenFile + " holds no token"};
  }
  // A control API off loopback must ask for a token.
  if (!zenthor::control::isLoopback(options.address) && options.token.empty())
    throw BadOption{"--control: " + options.address + " is not a loopback address; give --control-token FILE"};
  return options;
}

int run(int argc, char** argv) {
  CLI::App app{"Payment service simulator: answers payment requests by rules."};
  zenthor::Options options;
  // Port and idle time are read as text and parsed by wholeNumber, so a bad value gets this
  // program's message; idle's default is the one Options holds.
  std::string port = "2000", idle = std::to_string(options.idleTimeout.count());
  std::string rulesFile, action, status, delay, receipt, text, responseCode, control, tokenFile;
  app.add_option("--address", options.address, "IP address to listen on")->capture_default_str();
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")->capture_default_str();
  app.add_option("--rules", rulesFile, "TOML rules file");
  app.add_option("--action", action,
                 "Answer when no rule matches: approve, decline, offline, reversal, no-connection, "
                 "status, drop, silent, malformed:<kind>");
  app.add_option("--status", status, "Status of the answer (with --action status, or alone)");
  app.add_option("--delay-ms", delay, "Delay before every default answer, 0 to 3600000");
  app.add_option("--receipt", receipt, "Receipt text of the default answer, \"~\" ends each line");
  app.add_option("--text", text, "TextResponse of the default answer");
  app.add_option("--response-code", responseCode, "ResponseCodeHost of the default answer");
  app.add_option("--journal", options.journal,
                 "Journal file (SQLite), or :memory: to keep nothing; by default one per port in the user's data "
                 "folder");
  app.add_option("--idle-timeout-ms", idle,
                 "Disconnect a client that neither sends a frame nor takes a reply for this long")
      ->capture_default_str();
  app.add_option("--control", control,
                 "Serve the control API (HTTP) on ADDR:PORT; port 0 picks one; off unless given");
  app.add_option("--control-token", tokenFile,
                 "File holding the bearer token the control API asks for; needed off loopback");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // An exit code of 0 marks help output, which app.exit prints.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    throw BadOption{e.what()};
  }

  asio::error_code badAddress;
  asio::ip::make_address(options.address, badAddress);
  if (badAddress) throw BadOption{"--address: \"" + options.address + "\" is not an IP address"};
  options.port = static_cast<std::uint16_t>(wholeNumber("--port", port, 0, 65535));
  options.idleTimeout = std::chrono::milliseconds(wholeNumber("--idle-timeout-ms", idle, 1, 86'400'000));
  // count tells "--journal" given empty apart from not given at all.
  if (app.count("--journal") && options.journal.empty()) throw BadOption{"--journal: give a file, or :memory:"};
  // Without --journal, the server names the journal after the port it actually bound.
  options.journalByPort = !app.count("--journal");
  if (!rulesFile.empty()) {
    zenthor::RulesResult loaded = zenthor::loadRules(rulesFile);
    if (!loaded.error.empty()) throw BadOption{"--rules: " + loaded.error};
    options.rules = std::move(loaded.rules);
  }
  // --status applies before --action, so "--status 5 --action approve" answers with approve's
  // status, while "--status 5 --action status" answers with 5.
  zenthor::Rule& fallback = options.rules.fallback;
  if (app.count("--status")) {
    fallback.action = zenthor::Action::Answer;
    fallback.status = static_cast<std::int32_t>(wholeNumber("--status", status, INT32_MIN, INT32_MAX));
  }
  if (app.count("--action"))
    if (const std::string why = zenthor::setAction(fallback, action); !why.empty())
      throw BadOption{"--action: " + why};
  if (app.count("--delay-ms")) fallback.delay = std::chrono::milliseconds(wholeNumber("--delay-ms", delay, 0, 3'600'000));
  if (app.count("--receipt")) fallback.receipt = fieldText("--receipt", receipt);
  if (app.count("--text")) fallback.textResponse = fieldText("--text", text);
  if (app.count("--response-code")) fallback.responseCode = fieldText("--response-code", responseCode);
  options.stopOnSignals = true;
  // Read before options is moved into the server below; plane.hook takes options while it is still
  // here.
  const std::optional<zenthor::control::ControlOptions> controlOptions = controlOptionsOf(control, tokenFile);
  zenthor::control::Plane plane;
  if (controlOptions) plane.hook(options);

  raiseDescriptorLimit();
  // A log reader that goes away must not end the simulator; its lines are then lost.
  ::signal(SIGPIPE, SIG_IGN);
  // Built now, since options is moved away by emplace.
  const std::string where = options.address + ":" + port;
  std::optional<zenthor::Server> server;
  try {
    server.emplace(std::move(options));
  } catch (const std::system_error& e) {
    std::cerr << "zenthor: cannot listen on " << where << ": " << e.code().message() << "\n";
    return 1;
  } catch (const zenthor::journal::JournalError& e) {
    std::cerr << "zenthor: " << e.what() << "\n";
    return 1;
  }
  std::optional<zenthor::control::ControlServer> controlServer;
  // The control server is built on the running server's instance, so only after it exists.
  if (controlOptions) try {
      controlServer.emplace(*server, plane, *controlOptions);
    } catch (const std::system_error& e) {
      std::cerr << "zenthor: cannot serve the control API on " << control << ": " << e.code().message() << "\n";
      return 1;
    }
  // Prints the address as given and the bound port, which differs from --port when that is 0.
  std::cout << "zenthor listening on " << app.get_option("--address")->as<std::string>() << ":"
            << server->port() << "\n"
            << "zenthor keeps its journal " << (server->journal() == ":memory:" ? "in memory" : "in " + server->journal())
            << "\n";
  if (controlServer) {
    // IPv6 addresses are bracketed in the URL so the port's colon stays apart.
    const std::string host = controlOptions->address.find(':') != std::string::npos ? "[" + controlOptions->address + "]"
                                                                                     : controlOptions->address;
    std::cout << "zenthor control on http://" << host << ":" << controlServer->port() << "\n";
  }
  std::cout.flush();
  // Blocks until the server stops, for instance on SIGINT or SIGTERM.
  server->run();
  // The control server holds a reference to the server, so it goes first.
  controlServer.reset();
  server.reset();  // its last lines go out before the closing one
  std::cout << "zenthor stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "journal" runs the journal subcommand instead; argv is shifted so that it sees "journal" as
  // its argv[0].
  if (argc > 1 && std::string_view(argv[1]) == "journal")
    return zenthor::journal::runCommand(argc - 1, argv + 1, std::cout, std::cerr);
  try {
    return run(argc, argv);
  } catch (const BadOption& e) {
    std::cerr << "zenthor: " << e.text << "\n";
    return 2;
  }
}
