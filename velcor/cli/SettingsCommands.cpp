/*
 * Runs the get, set and check commands against a SettingsSession. runSettingsCommand parses with
 * CLI11, picks the file (check's FILE, else --ini, else the default location), takes a file lock
 * only for set, and calls one of the three. get prints the chosen keys grouped by section as INI
 * or JSON. set checks every assignment first, then enters each under the session's rules and saves
 * once. check lists the repairs made while loading, then the refusals. Exit codes: 0 success; 1
 * for findings, a missing file, a lock timeout or an exception; 2 for a usage error or a refused
 * value.
 */
#include "cli/SettingsCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <chrono>
#include <optional>
#include <ostream>

#include "cli/SettingsSession.h"
#include "host/files.h"
#include "host/paths.h"
#include "rules/Edition.h"
#include "settings/SettingsLocation.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;

// A check's message names its field on a line of its own; on a terminal a CR would
// write over it.
std::string oneLine(std::string text) {
  // Only CR is replaced; a line feed in the text is kept.
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

std::string line(const SettingsSession::Finding& f) {
  // A finding with no written value is a refusal. A repair prints the new value in quotes,
  // followed by its reason in parentheses when there is one.
  std::string text = keyLabel(*f.key) + "=" + f.value + ": ";
  if (!f.written) return text + "refused: " + oneLine(f.why);
  text += "becomes \"" + *f.written + "\"";
  return f.why.empty() ? text : text + " (" + f.why + ")";
}

// The keys to print: those named, else all, in table order.
bool selectKeys(const std::vector<std::string>& names, std::vector<const KeyDef*>& keys, std::ostream& err) {
  // With no names, every key of kSettingsKeys is printed, in table order.
  if (names.empty()) {
    for (const auto& key : kSettingsKeys) keys.push_back(&key);
    return true;
  }
  for (const auto& name : names) {
    std::string error;
    const KeyDef* key = findKey(name, error);
    // The first unknown name stops the command before anything is printed, with exit code 2.
    if (!key) {
      err << "velcor: " << error << '\n';
      return false;
    }
    keys.push_back(key);
  }
  return true;
}

int get(const SettingsSession& session, const std::vector<std::string>& names, const std::string& format,
        std::ostream& out, std::ostream& err) {
  std::vector<const KeyDef*> keys;
  if (!selectKeys(names, keys, err)) return 2;
  // Sections in the file's order; those it lacks after them in the order of their first
  // key, as a save writes an empty file.
  std::vector<std::string_view> sections;
  auto add = [&](std::string_view section) {
    if (std::find(sections.begin(), sections.end(), section) == sections.end()) sections.push_back(section);
  };
  // Example: if the file holds [B] then [A] and the keys come from A, B and C, the order is B, A,
  // C. File sections match case-insensitively through foldName, but each key's own spelling of its
  // section is printed, and sections with no chosen keys are left out.
  for (const std::string& name : session.file().sectionNames()) {
    const std::string folded = foldName(name);
    for (const KeyDef* key : keys)
      if (foldName(key->section) == folded) {
        add(key->section);
        break;
      }
  }
  // Sections the file lacks come after those it has, ordered by their first key; add() keeps each
  // section only once.
  for (const KeyDef* key : keys) add(key->section);
  const Settings settings = session.settings();
  // A key that encodes to nothing prints its readDefault.
  auto valueOf = [&](const KeyDef* key) { return encodeKey(*key, settings).value_or(std::string(key->readDefault)); };

  if (format == "json") {
    // ordered_json keeps insertion order, so the JSON follows the same section and key order as
    // the INI output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (std::string_view section : sections)
      for (const KeyDef* key : keys)
        if (key->section == section) json[std::string(section)][std::string(key->key)] = valueOf(key);
    out << json.dump(2) << '\n';
    return 0;
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // A blank line goes before every section except the first.
    out << (i ? "\n[" : "[") << sections[i] << "]\n";
    for (const KeyDef* key : keys)
      if (key->section == sections[i]) out << key->key << '=' << valueOf(key) << '\n';
  }
  return 0;
}

int set(SettingsSession& session, const std::vector<std::string>& assignments, std::ostream& err) {
  struct Assignment {
    const KeyDef* key;
    std::string value;
  };
  std::vector<Assignment> list;
  // Every assignment is parsed before any is entered, so a malformed one or an unknown key fails
  // with nothing changed.
  for (const auto& a : assignments) {
    // The split is at the first '=', so the value may contain more: "S.K=a=b" gives the value
    // "a=b".
    const auto eq = a.find('=');
    if (eq == std::string::npos) {
      err << "velcor: \"" << a << "\" is no KEY=VALUE\n";
      return 2;
    }
    std::string error;
    const KeyDef* key = findKey(a.substr(0, eq), error);
    if (!key) {
      err << "velcor: " << error << '\n';
      return 2;
    }
    list.push_back({key, a.substr(eq + 1)});
  }
  // Values are entered in the order given; the first refusal returns before save, so nothing is
  // written.
  for (const auto& [key, value] : list) {
    const auto outcome = session.enter(*key, value);
    const std::string label = keyLabel(*key) + "=" + value;
    if (outcome.kind == SettingsSession::Outcome::Refused) {
      err << "velcor: " << label << ": refused: " << outcome.why << "; nothing written\n";
      return 2;
    }
    // A repaired value is reported on the error stream but accepted.
    if (outcome.kind == SettingsSession::Outcome::Repaired)
      err << "velcor: " << label << ": becomes \"" << outcome.written << "\""
          << (outcome.why.empty() ? "" : " (" + outcome.why + ")") << '\n';
  }
  // save returns a refusal when it will not write; its notes are passed on to the error stream as
  // they come.
  if (auto refusal = session.save([&](const std::string& note) { err << "velcor: " << note << '\n'; })) {
    err << "velcor: refused: " << oneLine(refusal->message) << "; nothing written\n";
    return 2;
  }
  return 0;
}

int check(const SettingsSession& session, std::ostream& out) {
  // Repairs made while loading come first, then the refusals.
  auto findings = session.loadingRepairs();
  for (auto& refusal : session.refusals()) findings.push_back(std::move(refusal));
  for (const auto& f : findings) out << line(f) << '\n';
  return findings.empty() ? 0 : 1;
}

}  // namespace

int runSettingsCommand(const std::vector<std::string>& args, const fs::path& executableFolder, std::ostream& out,
                       std::ostream& err) {
  CLI::App app{"Velcor, the configurator of Tormela's settings file Tor-Mela.ini.\n"
               "  velcor [--ini FILE | --in-program-folder]   the editor window\n"
               "  velcor rerun [NAME]                        update and restart Tormela\n"
               "  velcor delayrun [NAME [SECONDS]]           start Tormela after a pause\n"
               "  velcor get|set|check ...                   the settings commands below\n"
               "Without --ini the settings file is Tor-Mela.ini in the working folder, or, when there is none "
               "and Velcor is installed, in Tormela's folder (C:\\Tormela of the machine prefix).",
               "velcor"};
  app.footer("See man velcor.");
  // Exactly one subcommand is required.
  app.require_subcommand(1);
  std::string ini, format = "ini", checked;
  std::vector<std::string> keys, assignments;
  auto* getCmd = app.add_subcommand("get", "print the settings as the editor loads them (defaults filled in)");
  getCmd->add_option("KEY", keys, "Section.Key (or a key found in one section only); all when none");
  // Any format other than ini or json is a parse error and exits with 2.
  getCmd->add_option("--format", format, "ini or json")->check(CLI::IsMember({"ini", "json"}))->capture_default_str();
  auto* setCmd = app.add_subcommand(
      "set", "change settings with the editor's field rules and save them as its Save button does; a value "
             "the editor refuses is refused (exit status 2) and nothing is written");
  setCmd->add_option("KEY=VALUE", assignments, "Section.Key=value, in the order the editor would take them")
      ->required();
  auto* checkCmd = app.add_subcommand(
      "check", "list every value the editor would repair or refuse, one line each (exit status 1 if any)");
  checkCmd->add_option("FILE", checked, "the settings file");
  // Used only by set; the wait ranges from 0 to 86400 s and defaults to 30.
  int wait = 30;
  setCmd->add_option("--wait", wait, "seconds to wait while another program changes the file")
      ->check(CLI::Range(0, 86400))
      ->capture_default_str();
  // Every subcommand writes its --ini into the same variable.
  for (auto* cmd : {getCmd, setCmd, checkCmd}) cmd->add_option("--ini", ini, "the settings file");

  // args lacks the program name, so "velcor" is put first as argv[0] for the parser.
  std::vector<const char*> argv{"velcor"};
  for (const auto& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // A help request makes exit return 0 and ends with 0; every other parse error ends with 2.
    return app.exit(e, out, err) == 0 ? 0 : 2;
  }

  // check's positional FILE takes precedence over --ini.
  if (!checked.empty()) ini = checked;
  fs::path file = ini.empty() ? defaultSettingsFile(fs::current_path(), host::programFolder(), executableFolder)
                              : fs::path(ini);
  std::error_code ec;
  // Only an explicitly named file is checked, and only for get and check; set goes on to the
  // session with the path as given.
  if (!ini.empty() && !setCmd->parsed() && !fs::exists(file, ec)) {
    err << "velcor: " << file.string() << ": no such file\n";
    return 1;
  }
  try {
    // A change is read, made and written under the lock, so a second writer of the file
    // waits and then changes what the first one wrote. Reads need none: a file is
    // replaced whole.
    std::optional<host::FileLock> lock;
    // Only set takes the lock, and it holds it until the function returns.
    if (setCmd->parsed()) {
      try {
        // The callback reports who holds the file while waiting; FileBusy means it was still held
        // after the wait.
        lock.emplace(file, std::chrono::seconds(wait), [&](const host::LockHolder& holder) {
          err << "velcor: " << file.string() << " is being changed by " << holder.describe() << "; waiting up to "
              << wait << " s\n";
        });
      } catch (const host::FileBusy& e) {
        err << "velcor: " << file.string() << " is still being changed by " << e.holder().describe() << " after "
            << wait << " s; nothing written\n";
        return 1;
      }
    }
    // The session reads the file after the lock is taken, so a set sees the last writer's result.
    SettingsSession session(file, startEdition());
    if (getCmd->parsed()) return get(session, keys, format, out, err);
    if (setCmd->parsed()) return set(session, assignments, err);
    return check(session, out);
  } catch (const std::exception& e) {
    err << "velcor: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace velcor
