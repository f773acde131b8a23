/*
 * Runs the change-event rules against the SettingsForm interface, so any form that implements it
 * gets the same behaviour. fieldChanged checks the control's new state and repairs a bad entry by
 * writing a new text, which re-enters fieldChanged through the form's change event. It records an
 * accepted value as the loaded one, enables Save when that value differed, and enables or disables
 * dependent controls. resetToDesign and loadSettings also drive the form through its setters, so
 * their writes pass through fieldChanged as well. loadSettings writes each loaded value before its
 * setter so that the rule sees no change.
 */
#include "rules/FieldRules.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <type_traits>

#include "rules/Design.h"
#include "settings/IniFile.h"
#include "settings/Text.h"

namespace velcor {
namespace {

using C = Control;

std::string withoutLastChar(const std::string& text) {
  // An empty text stays empty instead of asking for minus one characters.
  return firstChars(text, charCount(text) == 0 ? 0 : charCount(text) - 1);
}

// Takes an invalid text's last character away, caret at the end; the nested run judges
// what is left.
void dropLastChar(SettingsForm& form, C c, std::string_view why) {
  // The note is recorded before setText, because setText starts the nested run, which may record a
  // further repair.
  form.repairing(c, Repair::DroppedLast, why);
  const std::string shorter = withoutLastChar(form.text(c));
  form.setText(c, shorter);
  // Example: "12a" becomes "12" with the caret at 2, and the nested run accepts "12".
  form.setSelStart(c, static_cast<int>(charCount(form.text(c))));
}

void setEnabled(SettingsForm& form, std::initializer_list<C> controls, bool enabled) {
  for (C c : controls) form.setEnabled(c, enabled);
}

// A field's value that differs from its loaded value becomes the loaded value and
// enables Save; true if it did.
template <typename T>
bool accept(SettingsForm& form, T& loaded, const T& current) {
  // An equal value leaves Save as it was, so a repair that brings back the loaded text enables
  // nothing.
  if (current == loaded) return false;
  loaded = current;
  form.enableSave();
  return true;
}

// Rule 2: an integer text, compared as text.
void integerText(SettingsForm& form, C c, std::string& loaded) {
  // Because the texts are compared rather than values, "080" after a loaded "80" counts as a
  // change.
  if (!toInt32(form.text(c))) return dropLastChar(form, c, "not an integer");
  accept(form, loaded, form.text(c));
}

// Rules 5 and 6: an integer value, with an upper limit for some fields. Texts with the
// same value ("07" after "7") count as unchanged.
template <typename T>
void integerValue(SettingsForm& form, C c, T& loaded, std::optional<T> limit = std::nullopt,
                  bool limitEnablesSave = false) {
  std::optional<T> value;
  if constexpr (std::is_same_v<T, std::int64_t>)
    value = toInt64(form.text(c));
  else
    value = toInt32(form.text(c));
  if (!value) return dropLastChar(form, c, "not an integer");
  // Example: PreSelectTimeout "150" is above 99 and becomes "99". That setText runs this rule
  // again, and the nested run compares 99 with the loaded value.
  if (limit && *value > *limit) {
    form.repairing(c, Repair::Limited, "at most " + std::to_string(*limit));
    form.setText(c, std::to_string(*limit));  // the nested run compares the limit itself
    // With limitEnablesSave, Save is enabled even when the nested run found the limit equal to the
    // loaded value, e.g. typing "991" when 99 was loaded.
    if (limitEnablesSave) form.enableSave();
    return;
  }
  accept(form, loaded, *value);
}

void flag(SettingsForm& form, C c, bool& loaded) { accept(form, loaded, form.checked(c)); }

// Port and reader names match without regard to case; no match selects item 0.
void selectMatching(SettingsForm& form, C c, const std::string& value) {
  const std::string wanted = foldName(value);
  const std::vector<std::string> items = form.items(c);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (foldName(items[i]) == wanted) {
      form.setItemIndex(c, static_cast<int>(i));
      return;
    }
  }
  // An empty list gets -1, so nothing is selected.
  form.setItemIndex(c, items.empty() ? -1 : 0);
}

int indexOf(const std::vector<std::string>& items, const std::string& text) {
  auto it = std::find(items.begin(), items.end(), text);
  // An exact, case-sensitive match, unlike selectMatching; -1 when the text is absent.
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// A stored text that does not parse loads as 0.
std::int32_t asInt32(const std::string& decimal) { return toInt32(decimal).value_or(0); }

}  // namespace

void fieldChanged(SettingsForm& form, Control c) {
  LoadedValues& l = form.loaded();
  switch (c) {
    // Rule 1: any text.
    case C::TID: accept(form, l.tid, form.text(c)); break;
    case C::IPAdr: accept(form, l.loaderAddress, form.text(c)); break;
    case C::IPPort: integerText(form, c, l.loaderPort); break;

    // Rule 3: a TCP port; the caret steps back from where the bad character went in.
    case C::TCPPortEdit: {
      auto port = toInt32(form.text(c));
      // Example: "65536" is above 65535, so it becomes "6553" and the caret moves from wherever it
      // was to one place earlier.
      if (!port || *port > 65535) {
        form.repairing(c, Repair::DroppedLast, port ? "above 65535" : "not an integer");
        // The caret is read before setText, which moves it and runs the nested rule.
        const int caret = form.selStart(c);
        form.setText(c, withoutLastChar(form.text(c)));
        form.setSelStart(c, caret - 1);
        return;
      }
      accept(form, l.tcpPort, form.text(c));
      break;
    }

    // Rule 4: one digit; the field is never left empty.
    case C::NumReplyRevers: {
      const std::string text = form.text(c);
      // Only digits pass here; the length is not checked, so the design's maxLength of 1 is what
      // keeps the entry to one digit.
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        form.repairing(c, Repair::Reset, "one digit 0 to 9");
        // The reset "1" runs this rule again, and that run accepts it against the loaded value.
        form.setText(c, "1");
        form.setSelStart(c, 0);
        return;
      }
      accept(form, l.replies, text);
      break;
    }

    case C::ResponseTimeout: integerValue(form, c, l.responseTimeout); break;
    case C::ParkID: integerValue(form, c, l.parkId); break;
    case C::BinRange: integerValue(form, c, l.bin); break;
    // For VendMaxAmount, hitting the limit does not enable Save by itself; the nested run's
    // comparison decides.
    case C::VendMaxAmount: integerValue<std::int32_t>(form, c, l.maxCredit, 65535, false); break;
    case C::PreSelectTimeout: integerValue<std::int32_t>(form, c, l.preselect, 99, true); break;
    case C::DispenseTimeout: integerValue<std::int32_t>(form, c, l.dispense, 99, true); break;
    case C::SessionTimeout: integerValue<std::int32_t>(form, c, l.session, 99, true); break;
    case C::RestoreSessionTimeout: integerValue<std::int32_t>(form, c, l.approve, 30, true); break;

    // Rule 7.
    case C::MaxPin_Length: accept(form, l.maxPinLength, form.value(c)); break;

    // Rule 8: the loaded position stays the one of loading.
    case C::TimingMDB:
      // The loaded position is never updated, so once Save is enabled, moving the bar back to the
      // loaded position does not undo it.
      if (form.value(c) != l.timingMdb) form.enableSave();
      break;

    // Rule 9.
    case C::BaudRG: accept(form, l.contactlessBaud, form.itemIndex(c)); break;
    case C::VendScale_BG: accept(form, l.scaleUnit, form.itemIndex(c)); break;
    case C::VendMode_BG:
      // Only a real change of mode touches SessionTimeout, so picking the same mode again leaves
      // the field as it is.
      if (!accept(form, l.vendMode, form.itemIndex(c))) return;
      if (form.itemIndex(c) == 1) {  // SELECT FIRST has no session time
        // Writing "0" fires SessionTimeout's own rule, which records 0 as loaded and enables Save
        // if the value differed.
        form.setText(C::SessionTimeout, "0");
        form.setEnabled(C::SessionTimeout, false);
      } else {
        // Leaving SELECT FIRST enables the field again but leaves its text at "0".
        form.setEnabled(C::SessionTimeout, true);
      }
      break;

    // Rule 10.
    case C::RiderLCD_CB: flag(form, c, l.readerScreen); break;
    case C::ShortLogCB: flag(form, c, l.shortLog); break;
    case C::HyperTmsProtocol: flag(form, c, l.hyperTms); break;
    case C::HyperSSL_CB: flag(form, c, l.hyperSsl); break;
    case C::NotCloseSessionCB: flag(form, c, l.multiVend); break;
    case C::VendPollingCB: flag(form, c, l.vendPolling); break;
    case C::LogCB:
      flag(form, c, l.logging);
      if (form.checked(c)) {
        form.setEnabled(C::ShortLogCB, true);
      } else {
        l.shortLog = false;  // first, so that the short log's own rule sees no change
        // Unchecking fires ShortLogCB's rule, which finds shortLog already false and enables
        // nothing.
        form.setChecked(C::ShortLogCB, false);
        form.setEnabled(C::ShortLogCB, false);
      }
      break;
    case C::MakeOfflineCB:
      // The loader address and port, with their labels, take input only while local loading is
      // off.
      setEnabled(form, {C::Label1, C::Label65, C::IPAdr, C::IPPort}, !form.checked(c));
      flag(form, c, l.localLoading);
      break;

    // Rule 11: every event counts, the same item picked again included.
    case C::ExtTerm_PC:
    case C::MC_RiderCBox:
    case C::MC_Rider_BaudList:
    case C::MDB_RiderCBox:
    case C::Prn_CBox:
    case C::ScReader_CB:
    case C::ScReaderPark_CB:
    // These lists keep no loaded value, so each event enables Save without a comparison.
    case C::CB_DynKeysLoad: form.enableSave(); break;
    case C::CB_EPP:
      // Item 0 of the EPP list, the one loading selects when the file names no model, disables the
      // PIN length and the dynamic key option.
      setEnabled(form, {C::MaxPinLength_Label, C::MaxPin_Length, C::CB_DynKeysLoad}, form.itemIndex(c) != 0);
      form.enableSave();
      break;

    case C::Label1:
    case C::Label65:
    case C::MaxPinLength_Label:
    // Labels and None have no rule; listing them keeps the switch covering every enumerator.
    case C::None: break;
  }
}

void readerListChanged(SettingsForm& form, const std::vector<std::string>& readers) {
  std::vector<std::string> items{std::string(kAbsent)};
  items.insert(items.end(), readers.begin(), readers.end());
  // Both reader controls get the same list, so an index means the same reader in each.
  for (C c : {C::ScReader_CB, C::ScReaderPark_CB}) form.setItems(c, items);
}

void resetToDesign(SettingsForm& form) {
  // Walks every Control value below None, which relies on the enumerators running from 0 without
  // gaps up to None.
  for (int i = 0; i < static_cast<int>(C::None); ++i) {
    const C c = static_cast<C>(i);
    const ControlDesign& d = design(c);
    switch (d.kind) {
      case ControlKind::Edit: form.setText(c, std::string(d.text)); break;
      case ControlKind::Spin:
      case ControlKind::TrackBar: form.setValue(c, d.value); break;
      case ControlKind::CheckBox: form.setChecked(c, d.checked); break;
      case ControlKind::RadioGroup:
      case ControlKind::List: form.setItemIndex(c, -1); break;
      case ControlKind::TypedList:
        form.setItemIndex(c, -1);
        // A typed list's text is cleared separately, because it can hold a name that is not among
        // the items.
        form.setText(c, "");
        break;
      case ControlKind::Label: break;
    }
  }
  // Last, since the change events above enable and disable their dependants.
  for (int i = 0; i < static_cast<int>(C::None); ++i) form.setEnabled(static_cast<C>(i), design(static_cast<C>(i)).enabled);
}

void loadSettings(SettingsForm& form, const Settings& s, const std::vector<std::string>& ports) {
  // The items go in first, because selectMatching searches them; in HeadlessForm, setItems also
  // clears any selection.
  for (C c : {C::ExtTerm_PC, C::MC_RiderCBox, C::MDB_RiderCBox, C::Prn_CBox}) form.setItems(c, ports);
  LoadedValues& l = form.loaded();

  l.logging = s.LogCB;
  // The short log loads only while logging is on; both loaded flags are written before setChecked
  // so the check boxes' rules see no change.
  l.shortLog = s.LogCB && s.ShortLogCB;
  form.setChecked(C::LogCB, s.LogCB);
  form.setChecked(C::ShortLogCB, l.shortLog);

  selectMatching(form, C::MC_RiderCBox, s.MC_RiderCBox);
  // An exact match only; a baud rate not in the list leaves nothing selected.
  form.setItemIndex(C::MC_Rider_BaudList, indexOf(form.items(C::MC_Rider_BaudList), s.MC_Rider_BaudList));
  selectMatching(form, C::MDB_RiderCBox, s.MDB_RiderCBox);
  selectMatching(form, C::Prn_CBox, s.Prn_CBox);
  selectMatching(form, C::ExtTerm_PC, s.ExtTerm_PC);
  selectMatching(form, C::ScReader_CB, s.ScReader_CB);
  selectMatching(form, C::ScReaderPark_CB, s.ScReaderPark_CB);

  form.setItemIndex(C::CB_EPP, 0);
  if (s.CB_EPP != kAbsent) {
    // The stored model replaces item 0 only when it names an item of the list.
    if (int model = indexOf(form.items(C::CB_EPP), s.CB_EPP); model >= 0) form.setItemIndex(C::CB_EPP, model);
  }
  const bool keyScheme = s.PinKeyScheme != 0;
  setEnabled(form, {C::MaxPinLength_Label, C::MaxPin_Length, C::CB_DynKeysLoad}, keyScheme);
  // Without a selected model, a key scheme of 1 picks item 1 and any other non-zero scheme picks
  // item 2; example: scheme 3 with no model selects item 2.
  if (keyScheme && form.itemIndex(C::CB_EPP) == 0) form.setItemIndex(C::CB_EPP, s.PinKeyScheme == 1 ? 1 : 2);
  // This only sets the box; a false in the file leaves it as it was before loading.
  if (s.CB_DynKeysLoad) form.setChecked(C::CB_DynKeysLoad, true);

  l.maxPinLength = s.MaxPin_Length;
  form.setValue(C::MaxPin_Length, s.MaxPin_Length);
  l.contactlessBaud = s.BaudRG;
  form.setItemIndex(C::BaudRG, s.BaudRG);
  l.readerScreen = s.RiderLCD_CB;
  form.setChecked(C::RiderLCD_CB, s.RiderLCD_CB);

  l.tcpPort = s.TCPPortEdit;
  form.setText(C::TCPPortEdit, s.TCPPortEdit);
  l.replies = s.NumReplyRevers;
  form.setText(C::NumReplyRevers, s.NumReplyRevers);
  l.parkId = asInt32(s.ParkID);
  form.setText(C::ParkID, s.ParkID);
  l.bin = toInt64(s.BinRange).value_or(0);
  form.setText(C::BinRange, s.BinRange);
  l.tid = s.TID;
  form.setText(C::TID, s.TID);
  // An empty stored address keeps the field's current text and records that text as loaded, so no
  // change is seen.
  l.loaderAddress = s.IPAdr.empty() ? form.text(C::IPAdr) : s.IPAdr;
  if (!s.IPAdr.empty()) form.setText(C::IPAdr, s.IPAdr);
  l.loaderPort = s.IPPort.empty() ? form.text(C::IPPort) : s.IPPort;
  if (!s.IPPort.empty()) form.setText(C::IPPort, s.IPPort);

  l.localLoading = s.MakeOfflineCB;
  form.setChecked(C::MakeOfflineCB, s.MakeOfflineCB);
  l.hyperTms = s.HyperTmsProtocol;
  form.setChecked(C::HyperTmsProtocol, s.HyperTmsProtocol);
  l.hyperSsl = s.HyperSSL_CB;  // off whenever HyperTMS is off
  form.setChecked(C::HyperSSL_CB, s.HyperSSL_CB);

  l.responseTimeout = asInt32(s.ResponseTimeout);
  form.setText(C::ResponseTimeout, s.ResponseTimeout);

  l.vendMode = s.VendMode_BG;
  form.setItemIndex(C::VendMode_BG, s.VendMode_BG);
  l.maxCredit = asInt32(s.VendMaxAmount);
  form.setText(C::VendMaxAmount, s.VendMaxAmount);
  l.scaleUnit = s.VendScale_BG;
  form.setItemIndex(C::VendScale_BG, s.VendScale_BG);
  l.dispense = asInt32(s.DispenseTimeout);
  form.setText(C::DispenseTimeout, s.DispenseTimeout);
  l.preselect = asInt32(s.PreSelectTimeout);
  form.setText(C::PreSelectTimeout, s.PreSelectTimeout);

  l.session = asInt32(s.SessionTimeout);
  // This is needed here because the setItemIndex above ran VendMode_BG's rule with vendMode
  // already equal. That rule returned early and did not touch SessionTimeout.
  if (form.itemIndex(C::VendMode_BG) == 1) {  // SELECT FIRST waits for no session
    form.setText(C::SessionTimeout, "0");
    form.setEnabled(C::SessionTimeout, false);
  } else {
    form.setText(C::SessionTimeout, s.SessionTimeout);
  }
  l.approve = asInt32(s.RestoreSessionTimeout);
  form.setText(C::RestoreSessionTimeout, s.RestoreSessionTimeout);

  // A stored position above the design maximum loads clamped, and the clamped value is recorded,
  // so it counts as unchanged.
  l.timingMdb = std::min(s.TimingMDB, design(C::TimingMDB).max);
  form.setValue(C::TimingMDB, l.timingMdb);

  l.multiVend = s.NotCloseSessionCB;
  form.setChecked(C::NotCloseSessionCB, s.NotCloseSessionCB);
  l.vendPolling = s.VendPollingCB;
  form.setChecked(C::VendPollingCB, s.VendPollingCB);

  // A vending edition that also shows the parking fields takes no input in them.
  if (form.edition().vending) setEnabled(form, {C::ParkID, C::ScReaderPark_CB}, false);
}

}  // namespace velcor
