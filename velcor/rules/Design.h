#pragma once
// What the main window's form design gives each control that carries a setting: its
// kind, page, limits, design values and the editions that show it. The window's design
// builds its controls from this, and the command line's form without widgets starts
// from it, so both begin in the same state.
#include <span>
#include <string_view>

#include "rules/Edition.h"
#include "settings/Controls.h"

namespace velcor {

enum class ControlKind { Edit, Spin, TrackBar, RadioGroup, CheckBox, List, TypedList, Label };

// Which editions show a control: the vending page, the parking fields, and the controls
// the design hides in every edition.
enum class ShownIn { Every, Vending, Parking, None };

struct ControlDesign {
  Control id;
  std::string_view name;
  ControlKind kind;
  int page;  // 0 devices, 1 parameters, 2 vending
  ShownIn shownIn = ShownIn::Every;
  bool enabled = true;
  int maxLength = 0;        // edits and the spin field: characters a user can type
  std::string_view text = {};  // edits: the design text
  bool checked = false;     // check boxes
  int min = 0, max = 0;     // spin field and track bar
  int value = 0;            // their design value
  std::span<const std::string_view> items = {};  // radio groups and fixed lists
};

// The design of a control; every control of Control except None has one.
const ControlDesign& design(Control control);

// Whether the edition's window shows the control.
bool shownIn(Control control, const Edition& edition);

}  // namespace velcor
