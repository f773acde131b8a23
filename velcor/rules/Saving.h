#pragma once
// Saving the editor's settings: the checks, the contact-reader line, the settings file and
// the terminal ID in the parameter database. The window's Save button and the command
// line's `set` run the same steps.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/SettingsForm.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"

namespace velcor {

// A check that stops the save: the page it names (-1: none) and its message.
struct Refusal {
  int page = -1;
  std::string message;
  std::vector<Control> fields;  // the controls the check looked at
};

// The state of the controls that the settings file holds.
Settings collectSettings(const SettingsForm& form);

// The save's checks, in their order: every one that fails.
std::vector<Refusal> checkSettings(const Settings& settings, bool vending);

// The first steps of a save: without the vending page the bus ports are left without a
// selection (so written empty); then the checks. The first failing check, if any.
std::optional<Refusal> prepareSave(SettingsForm& form);

// Where a save writes: the settings copy (written to its file), the parameter database,
// and the connection script when it was edited.
struct SaveTarget {
  IniFile& settings;
  std::filesystem::path database;
  const std::vector<std::string>* connectionScript = nullptr;
};

// Writes the checked settings: the contact-reader line of PCardConfig.xml for a parking
// reader, the settings file, then a TID change in the database with the terminal's
// folder. `warn` gets the texts that do not stop the save. Throws on what stops it (a
// PCardConfig.xml that cannot be read, a settings file that cannot be written, a folder
// that cannot move); what was written before stays.
void saveSettings(const SaveTarget& target, const Settings& settings,
                  const std::function<void(const std::string&)>& warn);

// Renames the terminal in the database and moves its data folder; the database is written
// only once the folder is in place. The settings copy is written again with the new TID.
void changeTerminalId(const std::filesystem::path& database, const std::string& newTid, IniFile& settings);

}  // namespace velcor
