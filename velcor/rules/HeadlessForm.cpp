#include "rules/HeadlessForm.h"

#include <algorithm>
#include <utility>

#include "rules/FieldRules.h"
#include "settings/Text.h"

namespace velcor {

HeadlessForm::HeadlessForm(const Edition& edition) : edition_(edition) {
  for (int i = 0; i < static_cast<int>(Control::None); ++i) {
    const ControlDesign& d = design(static_cast<Control>(i));
    State s;
    s.text = d.kind == ControlKind::Spin ? std::to_string(d.value) : std::string(d.text);
    s.checked = d.checked;
    s.position = d.value;
    s.enabled = d.enabled;
    for (std::string_view item : d.items) s.items.emplace_back(item);
    states_.emplace(d.id, std::move(s));
  }
}

std::string HeadlessForm::text(Control c) const {
  const State& s = state(c);
  switch (design(c).kind) {
    case ControlKind::List:
    case ControlKind::RadioGroup:
      return s.index >= 0 && s.index < static_cast<int>(s.items.size()) ? s.items[static_cast<std::size_t>(s.index)]
                                                                        : std::string();
    default: return s.text;
  }
}

void HeadlessForm::setText(Control c, const std::string& text) {
  State& s = state(c);
  switch (design(c).kind) {
    case ControlKind::List:
    case ControlKind::TypedList: {
      auto it = std::find(s.items.begin(), s.items.end(), text);
      s.index = it == s.items.end() ? -1 : static_cast<int>(it - s.items.begin());
      if (design(c).kind == ControlKind::TypedList) s.text = text;  // a typed list keeps any name
      return;
    }
    default:
      if (s.text == text) return;
      s.text = text;
      s.caret = std::min(s.caret, static_cast<int>(charCount(text)));
      fieldChanged(*this, c);
  }
}

// Clamped like a classic edit control's caret.
void HeadlessForm::setSelStart(Control c, int position) {
  state(c).caret = std::clamp(position, 0, static_cast<int>(charCount(state(c).text)));
}

void HeadlessForm::setChecked(Control c, bool checked) {
  if (state(c).checked == checked) return;
  state(c).checked = checked;
  fieldChanged(*this, c);
}

void HeadlessForm::setItemIndex(Control c, int index) {
  State& s = state(c);
  if (index < -1 || index >= static_cast<int>(s.items.size())) index = -1;
  if (s.index == index) return;
  s.index = index;
  if (design(c).kind == ControlKind::TypedList) s.text = index < 0 ? std::string() : s.items[static_cast<std::size_t>(index)];
  if (design(c).kind == ControlKind::RadioGroup) fieldChanged(*this, c);
}

void HeadlessForm::setItems(Control c, const std::vector<std::string>& items) {
  State& s = state(c);
  s.items = items;
  s.index = -1;
  if (design(c).kind == ControlKind::TypedList) s.text.clear();
}

int HeadlessForm::value(Control c) const {
  if (design(c).kind == ControlKind::TrackBar) return state(c).position;
  return toInt32(state(c).text).value_or(design(c).min);
}

void HeadlessForm::setValue(Control c, int value) {
  const ControlDesign& d = design(c);
  value = std::clamp(value, d.min, d.max);
  if (d.kind == ControlKind::Spin) return setText(c, std::to_string(value));
  if (state(c).position == value) return;
  state(c).position = value;
  fieldChanged(*this, c);
}

void HeadlessForm::choose(Control c, int index) {
  state(c).index = index;
  if (design(c).kind == ControlKind::TypedList) state(c).text = state(c).items.at(static_cast<std::size_t>(index));
  fieldChanged(*this, c);
}

void HeadlessForm::repairing(Control c, Repair repair, std::string_view why) {
  repairs_.push_back({c, repair, std::string(why)});
}

std::vector<HeadlessForm::RepairNote> HeadlessForm::takeRepairs() { return std::exchange(repairs_, {}); }

}  // namespace velcor
