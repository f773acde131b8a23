#pragma once
// One settings file as the editor would have it: read, loaded into the editor's controls
// without widgets (with this machine's serial ports and SAM readers, as the window lists
// them), changed through the field rules and saved with the window's checks and steps.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/HeadlessForm.h"
#include "rules/Saving.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"

namespace velcor {

// The key of the settings table that `name` names: "Section.Key", or a key alone where
// only one section has it; names compare without case. Null when there is none (or more
// than one), `error` saying why.
const KeyDef* findKey(std::string_view name, std::string& error);

// "[Section] Key", as messages name a key.
std::string keyLabel(const KeyDef& key);

class SettingsSession {
 public:
  // Reads the file (a missing one reads as empty) and loads it like the editor. Throws
  // host::FileError when the file cannot be read.
  SettingsSession(std::filesystem::path file, const Edition& edition);

  const IniFile& file() const { return file_; }

  // The settings as the editor holds them; encodeKey() writes a key of them the way the
  // file holds it (nullopt: the save removes the key, a "Default" contact rate).
  Settings settings() const { return collectSettings(form_); }

  // A value of the file that the editor repairs on loading, or that a save would refuse.
  struct Finding {
    const KeyDef* key;
    std::string value;                      // as the file holds it
    std::optional<std::string> written;     // what the editor makes of it (refusals: none)
    std::string why;
  };
  std::vector<Finding> loadingRepairs() const;
  std::vector<Finding> refusals() const;

  // Puts a value into the key's control the way a user would change it, running the field
  // rules. Refused: `why` says what the window would not take, and the form may be left
  // half changed (the command writes nothing then).
  struct Outcome {
    enum Kind { Accepted, Repaired, Refused } kind = Accepted;
    std::string written;  // accepted or repaired: the value the save writes
    std::string why;
  };
  Outcome enter(const KeyDef& key, std::string_view value);

  // The save as the window's Save button runs it: the checks first (the first failing one
  // is returned and nothing is written), then the files. `note` gets, before writing, each
  // key of the file whose value the save changes besides those entered (with the reason
  // where there is one), and the warnings that do not stop the save. Throws on errors
  // that stop it. Like a start of the editor, it first points the TMS software at the
  // parameter database.
  std::optional<Refusal> save(const std::function<void(const std::string&)>& note);

 private:
  std::string explain(const KeyDef& key, const std::string& raw) const;
  std::string disabledReason(Control control) const;

  IniFile file_;
  HeadlessForm form_;
  std::vector<HeadlessForm::RepairNote> loadRepairs_;
  std::vector<const KeyDef*> entered_;
};

}  // namespace velcor
