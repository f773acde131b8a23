#pragma once
// The editor's settings controls without widgets: each control's state as the form
// design leaves it, changed the way the form layer changes a widget (a value set from code
// fires the change event once per real change; a list selection fires nothing), with the
// field rules bound to the change events. The command line edits settings through it,
// so it takes the window's rules, repairs and dependencies as they are. A call that the
// control's kind does not take throws std::logic_error, as the window's does; the
// contract test runs one table of changes against both.
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "rules/Design.h"
#include "rules/SettingsForm.h"

namespace velcor {

class HeadlessForm : public SettingsForm {
 public:
  explicit HeadlessForm(const Edition& edition);

  const Edition& edition() const override { return edition_; }
  LoadedValues& loaded() override { return loaded_; }
  void enableSave() override {}  // the commands save when told, changed or not

  std::string text(Control c) const override;
  void setText(Control c, const std::string& text) override;
  int selStart(Control c) const override;
  void setSelStart(Control c, int position) override;
  bool checked(Control c) const override;
  void setChecked(Control c, bool checked) override;
  int itemIndex(Control c) const override;
  void setItemIndex(Control c, int index) override;
  std::vector<std::string> items(Control c) const override;
  void setItems(Control c, const std::vector<std::string>& items) override;
  int value(Control c) const override;
  void setValue(Control c, int value) override;
  bool enabled(Control c) const override { return state(c).enabled; }
  void setEnabled(Control c, bool enabled) override { state(c).enabled = enabled; }

  // A user's pick in a list: unlike a selection from code it fires the change event,
  // also for the item already selected.
  void choose(Control c, int index);

  // The repairs the rules made since the last call, in order.
  struct RepairNote {
    Control control;
    Repair repair;
    std::string why;
  };
  void repairing(Control c, Repair repair, std::string_view why) override;
  std::vector<RepairNote> takeRepairs();

 private:
  struct State {
    std::string text;  // edits, the spin field, a typed list's name
    int caret = 0;
    bool checked = false;
    int index = -1;  // radio groups, lists
    std::vector<std::string> items;
    int position = 0;  // the track bar
    bool enabled = true;
  };
  // The state of a control of one of `kinds`; throws std::logic_error for another kind.
  State& state(Control c, std::initializer_list<ControlKind> kinds);
  const State& state(Control c, std::initializer_list<ControlKind> kinds) const;
  State& state(Control c) { return states_.at(c); }
  const State& state(Control c) const { return states_.at(c); }

  Edition edition_;
  LoadedValues loaded_;
  std::map<Control, State> states_;
  std::vector<RepairNote> repairs_;
};

}  // namespace velcor
