#pragma once
// The field rules of the settings editor: what each field accepts, how a bad entry is
// repaired on the spot, which controls a field enables, and when there are unsaved
// changes. The window runs them from its change events, the command line from its form
// without widgets; a repair puts a new text into the field, which runs the same rule
// again in a nested call.
#include <string>
#include <vector>

#include "rules/SettingsForm.h"
#include "settings/SettingsKeys.h"

namespace velcor {

// The change event of a control: its rule and the dependencies that follow it.
void fieldChanged(SettingsForm& form, Control control);

// The reader lists after the PC/SC service listed its readers: "Отсутствует", then the
// readers in the service's order.
void readerListChanged(SettingsForm& form, const std::vector<std::string>& readers);

// The controls' values and enabled states as the form design leaves them (the lists'
// items stay): loading sets only what the file holds, so a second load starts from here.
void resetToDesign(SettingsForm& form);

// Loading: the port lists, then every control set from the settings through its change
// event, each loaded value recorded. The caller disables Save afterwards.
void loadSettings(SettingsForm& form, const Settings& settings, const std::vector<std::string>& portItems);

}  // namespace velcor
