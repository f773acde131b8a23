#pragma once
// The editor's controls as the field rules, loading and saving see them. The main window
// implements it over its widgets; the command line over a form without widgets
// (HeadlessForm). Both follow the form layer's contract: a value set from code fires the
// control's change event once per real change (edits, the spin field, the track bar,
// check boxes, radio groups), a list selection set from code fires nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/Edition.h"
#include "settings/Controls.h"

namespace velcor {

// Per field, the value as last loaded or accepted by its rule; the rules compare the
// field with it.
struct LoadedValues {
  bool logging = true;
  bool shortLog = false;
  bool readerScreen = false;
  std::string tcpPort;
  std::string replies;
  int contactlessBaud = -1;
  int maxPinLength = 4;
  std::int32_t parkId = 0;
  std::int64_t bin = 0;
  std::string tid;
  std::string loaderAddress;
  std::string loaderPort;
  bool localLoading = false;
  bool hyperTms = false;
  bool hyperSsl = false;
  std::int32_t responseTimeout = 0;
  int vendMode = 0;
  std::int32_t maxCredit = 0;
  int scaleUnit = 0;
  std::int32_t dispense = 0;
  std::int32_t preselect = 0;
  std::int32_t session = 0;
  std::int32_t approve = 0;
  int timingMdb = 0;
  bool multiVend = true;
  bool vendPolling = true;
  bool operator==(const LoadedValues&) const = default;
};

// How a rule repaired a field's text: an invalid text loses its last character, a value
// above its limit becomes the limit, the reversal count becomes "1".
enum class Repair { DroppedLast, Limited, Reset };

class SettingsForm {
 public:
  virtual ~SettingsForm() = default;

  virtual const Edition& edition() const = 0;
  virtual LoadedValues& loaded() = 0;
  virtual void enableSave() = 0;

  // Edits and the spin field: text and caret. Lists: the selected item's text (or a
  // typed name); setting it selects the first item of that text (a typed list takes any
  // text) and fires nothing.
  virtual std::string text(Control c) const = 0;
  virtual void setText(Control c, const std::string& text) = 0;
  virtual int selStart(Control c) const = 0;
  virtual void setSelStart(Control c, int position) = 0;
  // Check boxes.
  virtual bool checked(Control c) const = 0;
  virtual void setChecked(Control c, bool checked) = 0;
  // Radio groups and lists (-1: none).
  virtual int itemIndex(Control c) const = 0;
  virtual void setItemIndex(Control c, int index) = 0;
  virtual std::vector<std::string> items(Control c) const = 0;
  virtual void setItems(Control c, const std::vector<std::string>& items) = 0;
  // The spin field's value (clamped to its range when set) and the track bar's position.
  virtual int value(Control c) const = 0;
  virtual void setValue(Control c, int value) = 0;
  virtual bool enabled(Control c) const = 0;
  virtual void setEnabled(Control c, bool enabled) = 0;

  // Told each time a rule repairs a field, before the repaired text goes in; `why` says
  // what was wrong. The window has nothing to do with it.
  virtual void repairing(Control, Repair, std::string_view /*why*/) {}
};

}  // namespace velcor
