// zenthor: the payment service simulator on a loopback port; docs/zenthor.md.
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <asio/ip/address.hpp>
#include <iostream>
#include <optional>

#include "journal_command.h"
#include "zenthor/journal/store.h"
#include "zenthor/record/command.h"
#include "zenthor/server.h"

namespace {

// A fault on the command line: one line on standard error naming the option, exit status 2.
struct BadOption {
  std::string text;
};

std::string fieldText(const std::string& option, const std::string& text) {
  if (const std::string why = zenthor::checkFieldText(text); !why.empty()) throw BadOption{option + ": " + why};
  return text;
}

// Every client takes a descriptor: allow this process as many as the system lets it.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int run(int argc, char** argv) {
  CLI::App app{"Payment service simulator: answers payment requests by rules."};
  zenthor::Options options;
  int port = options.port;
  std::int64_t idle = options.idleTimeout.count(), delay = 0;
  std::int32_t status = 0;
  std::string rulesFile, action, receipt, text, responseCode;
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    throw BadOption{e.what()};
  }

  asio::error_code badAddress;
  asio::ip::make_address(options.address, badAddress);
  if (badAddress) throw BadOption{"--address: \"" + options.address + "\" is not an IP address"};
  options.port = static_cast<std::uint16_t>(port);
  options.idleTimeout = std::chrono::milliseconds(idle);
  if (app.count("--journal") && options.journal.empty()) throw BadOption{"--journal: give a file, or :memory:"};
  options.journalByPort = !app.count("--journal");
  if (!rulesFile.empty()) {
    zenthor::RulesResult loaded = zenthor::loadRules(rulesFile);
    if (!loaded.error.empty()) throw BadOption{"--rules: " + loaded.error};
    options.rules = std::move(loaded.rules);
  }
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

  raiseDescriptorLimit();
  // A log reader that goes away must not end the simulator; its lines are then lost.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string where = options.address + ":" + std::to_string(port);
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
  std::cout << "zenthor listening on " << app.get_option("--address")->as<std::string>() << ":"
            << server->port() << "\n"
            << "zenthor keeps its journal " << (server->journal() == ":memory:" ? "in memory" : "in " + server->journal())
            << std::endl;
  server->run();
  server.reset();  // its last lines go out before the closing one
  std::cout << "zenthor stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
