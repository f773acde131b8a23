/*
 * Keeps each control's state in a map keyed by Control, built from the design table, and
 * implements SettingsForm's getters and setters on that map. Every access checks the control's
 * kind against the kinds the call allows, and throws std::logic_error for any other kind. Setters
 * for edits, spin fields, check boxes, radio groups and the track bar call fieldChanged only on a
 * real change, so the rules run nested inside them. A list selection from code and setItems fire
 * nothing; choose is the only call that fires a list's rule. Repairs the rules report queue up
 * until takeRepairs takes them.
 */
#include "rules/HeadlessForm.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "rules/FieldRules.h"
#include "settings/Text.h"

namespace velcor {

namespace {

using K = ControlKind;

}  // namespace

HeadlessForm::HeadlessForm(const Edition& edition) : edition_(edition) {
  for (int i = 0; i < static_cast<int>(Control::None); ++i) {
    const ControlDesign& d = design(static_cast<Control>(i));
    State s;
    // A spin field keeps its value as text, so its design value is written out as digits; value
    // parses it back.
    s.text = d.kind == ControlKind::Spin ? std::to_string(d.value) : std::string(d.text);
    s.checked = d.checked;
    s.position = d.value;
    s.enabled = d.enabled;
    for (std::string_view item : d.items) s.items.emplace_back(item);
    states_.emplace(d.id, std::move(s));
  }
}

HeadlessForm::State& HeadlessForm::state(Control c, std::initializer_list<ControlKind> kinds) {
  // Reuses the const overload's kind check and casts the const away from the result; the object is
  // not const in this overload.
  return const_cast<State&>(std::as_const(*this).state(c, kinds));
}

const HeadlessForm::State& HeadlessForm::state(Control c, std::initializer_list<ControlKind> kinds) const {
  if (std::find(kinds.begin(), kinds.end(), design(c).kind) == kinds.end())
    throw std::logic_error("a control of another kind: " + std::string(design(c).name));
  return state(c);
}

std::string HeadlessForm::text(Control c) const {
  const State& s = state(c, {K::Edit, K::Spin, K::RadioGroup, K::List, K::TypedList});
  switch (design(c).kind) {
    case ControlKind::List:
    case ControlKind::RadioGroup:
      // An index outside the items yields an empty text.
      return s.index >= 0 && s.index < static_cast<int>(s.items.size()) ? s.items[static_cast<std::size_t>(s.index)]
                                                                        : std::string();
    default: return s.text;
  }
}

void HeadlessForm::setText(Control c, const std::string& text) {
  State& s = state(c, {K::Edit, K::Spin, K::List, K::TypedList});
  switch (design(c).kind) {
    case ControlKind::List:
    case ControlKind::TypedList: {
      auto it = std::find(s.items.begin(), s.items.end(), text);
      // A text that is not among the items selects nothing; a plain list then loses the name,
      // while a typed list keeps it. No change event fires.
      s.index = it == s.items.end() ? -1 : static_cast<int>(it - s.items.begin());
      if (design(c).kind == ControlKind::TypedList) s.text = text;  // a typed list keeps any name
      return;
    }
    default:
      // An equal text returns before the rule runs, which ends the nested repair runs once the
      // text settles.
      if (s.text == text) return;
      s.text = text;
      s.caret = 0;  // a text set from code puts the caret at the start, as in an edit control
      fieldChanged(*this, c);
  }
}

int HeadlessForm::selStart(Control c) const { return state(c, {K::Edit, K::Spin}).caret; }

// Clamped like a classic edit control's caret.
void HeadlessForm::setSelStart(Control c, int position) {
  State& s = state(c, {K::Edit, K::Spin});
  s.caret = std::clamp(position, 0, static_cast<int>(charCount(s.text)));
}

bool HeadlessForm::checked(Control c) const { return state(c, {K::CheckBox}).checked; }

void HeadlessForm::setChecked(Control c, bool checked) {
  State& s = state(c, {K::CheckBox});
  if (s.checked == checked) return;
  s.checked = checked;
  fieldChanged(*this, c);
}

int HeadlessForm::itemIndex(Control c) const { return state(c, {K::RadioGroup, K::List, K::TypedList}).index; }

void HeadlessForm::setItemIndex(Control c, int index) {
  State& s = state(c, {K::RadioGroup, K::List, K::TypedList});
  // An index out of range becomes -1; example: 5 in a three-item group selects nothing.
  if (index < -1 || index >= static_cast<int>(s.items.size())) index = -1;
  if (s.index == index) return;
  s.index = index;
  if (design(c).kind == ControlKind::TypedList) s.text = index < 0 ? std::string() : s.items[static_cast<std::size_t>(index)];
  // Of the selection setters from code, only a radio group's fires its rule.
  if (design(c).kind == ControlKind::RadioGroup) fieldChanged(*this, c);
}

std::vector<std::string> HeadlessForm::items(Control c) const {
  return state(c, {K::RadioGroup, K::List, K::TypedList}).items;
}

void HeadlessForm::setItems(Control c, const std::vector<std::string>& items) {
  State& s = state(c, {K::List, K::TypedList});
  s.items = items;
  s.index = -1;
  if (design(c).kind == ControlKind::TypedList) s.text.clear();
}

int HeadlessForm::value(Control c) const {
  const State& s = state(c, {K::Spin, K::TrackBar});
  if (design(c).kind == ControlKind::TrackBar) return s.position;
  // A spin text that does not parse reads as the design minimum.
  return toInt32(s.text).value_or(design(c).min);
}

void HeadlessForm::setValue(Control c, int value) {
  const ControlDesign& d = design(c);
  State& s = state(c, {K::Spin, K::TrackBar});
  // The value is clamped to the design range first; example: 20 for MaxPin_Length (4 to 12)
  // becomes 12. For a spin field, setText then fires the rule only if the text changed.
  value = std::clamp(value, d.min, d.max);
  if (d.kind == ControlKind::Spin) return setText(c, std::to_string(value));
  if (s.position == value) return;
  s.position = value;
  fieldChanged(*this, c);
}

void HeadlessForm::choose(Control c, int index) {
  state(c).index = index;
  if (design(c).kind == ControlKind::TypedList) state(c).text = state(c).items.at(static_cast<std::size_t>(index));
  // Fires the rule even when the index is unchanged, as a user's pick does.
  fieldChanged(*this, c);
}

void HeadlessForm::repairing(Control c, Repair repair, std::string_view why) {
  repairs_.push_back({c, repair, std::string(why)});
}

// Returns the queued notes and leaves the queue empty for the next run.
std::vector<HeadlessForm::RepairNote> HeadlessForm::takeRepairs() { return std::exchange(repairs_, {}); }

}  // namespace velcor
