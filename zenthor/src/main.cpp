// zenthor: the payment service simulator on a loopback port; docs/zenthor.md.
#include <CLI/CLI.hpp>
#include <iostream>

#include "zenthor/journal/command.h"
#include "zenthor/server.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "journal")
    return zenthor::journal::runCommand(argc - 1, argv + 1, std::cout, std::cerr);
  CLI::App app{"Payment service simulator: answers payment requests by rules."};
  zenthor::Options options;
  std::string rulesFile, action, receipt, text, responseCode;
  std::optional<std::int32_t> status;
  long long delayMs = 0, idleMs = options.idleTimeout.count();
  app.add_option("--address", options.address, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")->capture_default_str();
  app.add_option("--rules", rulesFile, "TOML rules file")->check(CLI::ExistingFile);
  app.add_option("--action", action,
                 "Answer when no rule matches: approve, decline, offline, reversal, no-connection, "
                 "status, drop, silent, malformed:<kind>");
  app.add_option("--status", status, "Status of the answer (with --action status, or alone)");
  app.add_option("--delay-ms", delayMs, "Delay before every default answer")->check(CLI::Range(0, 3'600'000));
  app.add_option("--receipt", receipt, "Receipt text of the default answer, \"~\" ends each line");
  app.add_option("--text", text, "TextResponse of the default answer");
  app.add_option("--response-code", responseCode, "ResponseCodeHost of the default answer");
  app.add_option("--idle-timeout-ms", idleMs, "Close a client that sends no frame for this long")
      ->check(CLI::Range(1, 86'400'000))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  if (!rulesFile.empty()) {
    zenthor::RulesResult loaded = zenthor::loadRules(rulesFile);
    if (!loaded.error.empty()) {
      std::cerr << "zenthor: " << loaded.error << "\n";
      return 2;
    }
    options.rules = std::move(loaded.rules);
  }
  zenthor::Rule& fallback = options.rules.fallback;
  if (status) {
    fallback.action = zenthor::Action::Answer;
    fallback.status = *status;
  }
  if (!action.empty()) {
    if (const std::string why = zenthor::setAction(fallback, action); !why.empty()) {
      std::cerr << "zenthor: --action: " << why << "\n";
      return 2;
    }
  }
  if (app.count("--delay-ms")) fallback.delay = std::chrono::milliseconds(delayMs);
  if (app.count("--receipt")) fallback.receipt = receipt;
  if (app.count("--text")) fallback.textResponse = text;
  if (app.count("--response-code")) fallback.responseCode = responseCode;
  options.idleTimeout = std::chrono::milliseconds(idleMs);
  options.stopOnSignals = true;

  try {
    zenthor::Server server(std::move(options));
    std::cout << "zenthor listening on " << app.get_option("--address")->as<std::string>() << ":"
              << server.port() << std::endl;
    server.run();
  } catch (const std::exception& e) {
    std::cerr << "zenthor: " << e.what() << "\n";
    return 1;
  }
  std::cout << "zenthor stopped" << std::endl;
  return 0;
}
