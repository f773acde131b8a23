/*
 * Wraps one settings file in a form without widgets, so that commands change it the way the window
 * would. The constructor reads the file, loads it with this machine's ports and readers, and keeps
 * the repair notes that loading produced. loadingRepairs() and refusals() then measure the file
 * and the save checks against that loaded state. enter() pushes one value through the field rules
 * and reports whether it stayed, and save() runs the checks and writes. entered_ links enter() to
 * save(): keys that were entered are left out of save()'s change notes.
 */
#include "cli/SettingsSession.h"

#include <algorithm>
#include <utility>

#include "host/pcsc.h"
#include "rules/FieldRules.h"
#include "settings/PortList.h"
#include "settings/SideFiles.h"
#include "settings/Text.h"

namespace velcor {
namespace {

using C = Control;

// Port and reader values are the ones enter() matches against list items through foldName rather
// than exactly.
bool isPortOrReader(Codec codec) {
  return codec == Codec::ContactlessPort || codec == Codec::ContactPort || codec == Codec::BusPort ||
         codec == Codec::Reader;
}

// Whether two texts of a key say the same to the editor: equal, or, where a file may spell
// one value several ways (ports, readers, numbers, the PIN pad's key scheme), read back
// alike. A missing value is the key a "Default" contact rate removes.
bool sameValue(const KeyDef& key, const std::string& a, const std::optional<std::string>& b) {
  // An encoding of nullopt means the save drops the key. It matches the file only for a contact
  // rate holding the first kContactBauds entry; for any other key, a value the save would drop
  // never counts as unchanged.
  if (!b) return key.codec == Codec::ContactBaud && a == kContactBauds[0];
  if (a == *b) return true;
  switch (key.codec) {
    case Codec::Integer:
    case Codec::Integer64: {
      // Numbers compare by value after trimming, so " 7" and "7" both read as 7 and match. If
      // either text fails to parse, they differ.
      auto x = toInt64(trimmed(a)), y = toInt64(trimmed(*b));
      return x && y && *x == *y;
    }
    case Codec::ContactlessPort:
    case Codec::ContactPort:
    case Codec::BusPort:
    case Codec::Reader:
    case Codec::PinWkIdx: {
      // Both texts are decoded into fresh Settings. A string field compares through foldName, and
      // any other field compares as the whole decoded Settings, so two spellings that decode alike
      // count as equal.
      Settings x, y;
      readKey(key, a, x);
      readKey(key, *b, y);
      if (auto* text = std::get_if<std::string Settings::*>(&key.field)) return foldName(x.**text) == foldName(y.**text);
      return x == y;
    }
    // Every other codec needs the exact same text.
    default: return false;
  }
}

std::string inQuotes(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out += '"';
  return out;
}

// For example, {"0", "1"} gives "0", "1" with the quotes; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : ", ") + inQuotes(v);
  return out;
}

}  // namespace

// An exact Section.Key match returns at once. A match on the bare key is only counted, so a key
// found in two sections yields null and the "several sections" error, never the first hit.
const KeyDef* findKey(std::string_view name, std::string& error) {
  const std::string wanted = foldName(name);
  const KeyDef* found = nullptr;
  int matches = 0;
  for (const auto& key : kSettingsKeys) {
    const std::string full = foldName(std::string(key.section) + "." + std::string(key.key));
    if (full == wanted) return &key;
    if (foldName(key.key) == wanted) {
      found = &key;
      ++matches;
    }
  }
  if (matches == 1) return found;
  error = matches > 1 ? inQuotes(name) + " is in several sections: name it as Section.Key"
                      : "no such setting: " + inQuotes(name) + " (velcor get lists them)";
  return nullptr;
}

// For example, section Vending and key Mode give "[Vending] Mode".
std::string keyLabel(const KeyDef& key) {
  std::string label(1, '[');
  label.append(key.section).append("] ").append(key.key);
  return label;
}

// The reader connector lives only for the constructor. Its callback passes the local ReaderList
// into the form. Init() runs before loadSettings() so that any reader list it reports is already
// in the form when the file's reader is chosen.
SettingsSession::SettingsSession(std::filesystem::path file, const Edition& edition)
    : file_(std::move(file)), form_(edition) {
  host::PCSCConnector readers;
  readers.OnReaderListChange = [&] { readerListChanged(form_, readers.ReaderList); };
  readers.Init();  // no service or no reader: empty reader lists, as in the window
  loadSettings(form_, readSettings(file_), portItems());
  // Taking the notes here keeps load repairs apart from the ones enter() reads after each change;
  // explain() uses them to say why a loaded value moved.
  loadRepairs_ = form_.takeRepairs();
}

// The values a key takes where it has a fixed set: flags, lists and radio groups, written
// as the file holds them. Empty for free text.
static std::vector<std::string> allowedValues(const KeyDef& key, const HeadlessForm& form) {
  std::vector<std::string> values;
  // Port codecs encode each item the form lists for the control, so the result follows this
  // machine's ports; an item whose encoding is nullopt is skipped.
  auto encodeEach = [&](const std::vector<std::string>& items) {
    for (const auto& item : items) {
      Settings s;
      if (auto* text = std::get_if<std::string Settings::*>(&key.field)) s.*(*text) = item;
      if (auto v = encodeKey(key, s)) values.push_back(*v);
    }
  };
  // Fixed sets return their constant tables. Free-text codecs fall through to an empty list, which
  // callers read as "any value".
  switch (key.codec) {
    case Codec::Flag:
    case Codec::NotZeroFlag:
    case Codec::InvertedFlag: return {"0", "1"};
    case Codec::StartArea: return {"0", "590"};
    case Codec::ContactlessPort:
    case Codec::ContactPort:
    case Codec::BusPort: encodeEach(form.items(key.control)); break;
    case Codec::ContactBaud: return {kContactBauds.begin(), kContactBauds.end()};
    case Codec::EppName: return {kEppModels.begin(), kEppModels.end()};
    case Codec::ContactlessBaud: return {kContactlessBauds.begin(), kContactlessBauds.end()};
    case Codec::VendMode: return {kVendModes.begin(), kVendModes.end()};
    case Codec::ScaleUnit: return {"100", "1"};
    default: break;
  }
  return values;
}

std::string SettingsSession::explain(const KeyDef& key, const std::string& raw) const {
  // A note left by loading comes first, because it names the editor's own reason for changing that
  // control. Next comes the session time while the vending radio sits at index 1 (SELECT FIRST).
  // Only then does a reason by codec apply, which may be empty.
  for (const auto& note : loadRepairs_)
    if (note.control == key.control) return note.why;
  if (key.control == C::SessionTimeout && form_.itemIndex(C::VendMode_BG) == 1) return "no session time in SELECT FIRST";
  switch (key.codec) {
    case Codec::Integer:
    case Codec::Integer64: return "not an integer";
    // A text that parses as a 32-bit integer can only have failed the range, so it is explained as
    // out of range; anything else is not a number.
    case Codec::TimingMdb: return toInt32(raw) ? "0 to 10" : "not an integer";
    case Codec::PinLength: return "a length of 4 to 12";
    case Codec::Text:
      // Text is explained only when key.maxLength is nonzero and the character count exceeds it;
      // otherwise the reason is empty.
      return key.maxLength && charCount(raw) > static_cast<std::size_t>(key.maxLength)
                 ? "longer than " + std::to_string(key.maxLength) + " characters"
                 : std::string();
    case Codec::Reader:
      return form_.items(key.control).empty() ? "PC/SC lists no SAM reader" : "not an attached SAM reader";
    case Codec::ContactlessPort:
    case Codec::ContactPort:
    case Codec::BusPort: return "not a port of this machine: " + joined(allowedValues(key, form_));
    default: {
      auto allowed = allowedValues(key, form_);
      return allowed.empty() ? std::string() : "not one of " + joined(allowed);
    }
  }
}

// For each key the file holds, the loaded settings are re-encoded and compared with the raw text;
// a difference means loading changed the value. Keys missing from the file are skipped.
std::vector<SettingsSession::Finding> SettingsSession::loadingRepairs() const {
  std::vector<Finding> findings;
  const Settings loaded = collectSettings(form_);
  for (const auto& key : kSettingsKeys) {
    if (!file_.valueExists(key.section, key.key)) continue;  // a default
    const std::string raw = file_.readString(key.section, key.key, "");
    std::optional<std::string> written = encodeKey(key, loaded);
    if (sameValue(key, raw, written)) continue;
    findings.push_back({&key, raw, written, explain(key, raw)});
  }
  return findings;
}

// The first key bound to the control, or null when none is.
static const KeyDef* keyOf(Control control) {
  for (const auto& key : kSettingsKeys)
    if (key.control == control) return &key;
  return nullptr;
}

// Runs the save checks on the form as it stands. Each refusal is reported against the key of its
// first field, together with that key's current encoding (empty when the save would drop it).
std::vector<SettingsSession::Finding> SettingsSession::refusals() const {
  std::vector<Finding> findings;
  const Settings settings = collectSettings(form_);
  for (const Refusal& r : checkSettings(settings, form_.edition().vending)) {
    const KeyDef* key = keyOf(r.fields.front());
    findings.push_back({key, encodeKey(*key, settings).value_or(""), std::nullopt, r.message});
  }
  return findings;
}

// Fixed texts for controls the form reports as disabled; any control not listed gets the generic
// text.
std::string SettingsSession::disabledReason(Control c) const {
  switch (c) {
    case C::IPAdr:
    case C::IPPort: return "the editor takes it only while [Config Settings] Loader Offline is 0";
    case C::MaxPin_Length:
    case C::CB_DynKeysLoad: return "the editor takes it only with a PIN pad: set [EPP] NAME first";
    case C::SessionTimeout: return "the editor takes no session time in [Vending] Mode SELECT FIRST";
    case C::ShortLogCB: return "the editor takes it only while [Main Settings] Log Transactions is 1";
    case C::ParkID:
    case C::ScReaderPark_CB: return "the vending edition does not take it";
    default: return "the editor does not take it now";
  }
}

SettingsSession::Outcome SettingsSession::enter(const KeyDef& key, std::string_view given) {
  auto refused = [](std::string why) { return Outcome{Outcome::Refused, {}, std::move(why)}; };
  // The key is recorded before any check, so a key that is refused is still left out of save()'s
  // notes.
  entered_.push_back(&key);
  const C c = key.control;
  // Keys without a control, pages this edition hides, disabled controls and line breaks are all
  // refused before the form is touched.
  if (c == C::None) return refused("it follows [EPP] NAME");
  switch (design(c).shownIn) {
    case ShownIn::Every: break;
    case ShownIn::Vending:
      if (!form_.edition().vending) return refused("on the vending page, which this edition does not show (VELCOR_EDITION=vending)");
      break;
    case ShownIn::Parking:
      if (!form_.edition().parking) return refused("a parking field, which this edition does not show (VELCOR_EDITION=parking)");
      break;
    case ShownIn::None: return refused("the editor shows it in no edition");
  }
  if (!form_.enabled(c)) return refused(disabledReason(c));
  if (given.find_first_of("\r\n") != std::string_view::npos) return refused("a value holds no line break");

  const ControlDesign& d = design(c);
  const std::vector<std::string> allowed = allowedValues(key, form_);
  const std::string text(given);
  // Fixed-set values must match exactly, except on plain lists: those get a looser match below,
  // where one value may have several spellings.
  if (!allowed.empty() && d.kind != ControlKind::List &&
      std::find(allowed.begin(), allowed.end(), text) == allowed.end())
    return refused("not one of " + joined(allowed));

  Settings decoded;
  readKey(key, text, decoded);
  // Stale notes are dropped here, so the notes read after the change come from this change alone.
  form_.takeRepairs();
  switch (d.kind) {
    case ControlKind::CheckBox: {
      Settings on;
      on.*std::get<bool Settings::*>(key.field) = true;
      // The box is ticked only when the text equals the encoding of the field set to true; any
      // other allowed text clears it.
      form_.setChecked(c, encodeKey(key, on) == text);
      break;
    }
    case ControlKind::Edit:
      if (charCount(text) > static_cast<std::size_t>(d.maxLength))
        return refused("at most " + std::to_string(d.maxLength) + " characters");
      form_.setText(c, text);
      break;
    case ControlKind::Spin:
    case ControlKind::TrackBar: {
      auto n = toInt32(text);
      // For example, with min 0 and max 10, both "11" and "x" are refused and the control keeps
      // its value.
      if (!n || *n < d.min || *n > d.max)
        return refused("a whole number from " + std::to_string(d.min) + " to " + std::to_string(d.max));
      form_.setValue(c, *n);
      break;
    }
    case ControlKind::RadioGroup: form_.setItemIndex(c, decoded.*std::get<int Settings::*>(key.field)); break;
    case ControlKind::List:
    case ControlKind::TypedList: {
      const std::string name = decoded.*std::get<std::string Settings::*>(key.field);
      const std::vector<std::string> items = form_.items(c);
      int index = -1;
      // Blank text picks the kAbsent item. Ports and readers compare through foldName and other
      // items compare exactly; the first match wins.
      for (std::size_t i = 0; i < items.size() && index < 0; ++i) {
        const bool none = trimmed(text).empty() && items[i] == kAbsent;
        if (none || (isPortOrReader(key.codec) ? foldName(items[i]) == foldName(name) : items[i] == name))
          index = static_cast<int>(i);
      }
      if (index >= 0) {
        Settings picked;
        picked.*std::get<std::string Settings::*>(key.field) = items[static_cast<std::size_t>(index)];
        // On a plain list, the chosen item must encode back to the given text under sameValue, or
        // the match is dropped and the value refused.
        if (d.kind == ControlKind::List && !sameValue(key, text, encodeKey(key, picked))) index = -1;
      }
      if (index >= 0) {
        form_.choose(c, index);
      } else if (d.kind == ControlKind::TypedList) {
        form_.setText(c, name);  // a typed name, as the reader lists take one
        fieldChanged(form_, c);
      } else {
        return refused("not one of " + joined(allowed));
      }
      break;
    }
    case ControlKind::Label: return refused("not a setting");
  }

  // The value is read back from the whole form, because the rules may have altered it. A
  // DroppedLast note on this control means the value did not stay, so it is refused. Equal text
  // means Accepted; different text means Repaired, with the first note's reason and an empty
  // string when the save drops the key.
  const std::optional<std::string> written = encodeKey(key, settings());
  const auto repairs = form_.takeRepairs();
  for (const auto& r : repairs)
    if (r.control == c && r.repair == Repair::DroppedLast) return refused(r.why);
  if (sameValue(key, text, written)) return {Outcome::Accepted, written.value_or(text), {}};
  std::string why = repairs.empty() ? std::string() : repairs.front().why;
  return {Outcome::Repaired, written.value_or(""), why};
}

std::optional<Refusal> SettingsSession::save(const std::function<void(const std::string&)>& note) {
  // A failed check returns before anything is noted or written.
  if (auto refusal = prepareSave(form_)) return refusal;
  const Settings settings = collectSettings(form_);
  for (const auto& key : kSettingsKeys) {
    // Only keys present in the file and not entered are noted, and then only when the save's
    // encoding differs from their raw text.
    if (!file_.valueExists(key.section, key.key) ||
        std::find(entered_.begin(), entered_.end(), &key) != entered_.end())
      continue;
    const std::string raw = file_.readString(key.section, key.key, "");
    const std::optional<std::string> written = encodeKey(key, settings);
    if (sameValue(key, raw, written)) continue;
    std::string why = explain(key, raw);
    // Without the vending page, a bus port gets this reason instead of explain()'s list of ports.
    if (key.codec == Codec::BusPort && !form_.edition().vending) why = "the vending page is not in this edition";
    note(keyLabel(key) + "=" + raw + ": becomes " + inQuotes(written.value_or("")) + (why.empty() ? "" : " (" + why + ")"));
  }
  const std::filesystem::path database = parameterDatabasePath();
  // An empty tmsPath() skips pointing the TMS software at the database.
  if (std::string tms = tmsPath(); !tms.empty()) pointTmsAt(tms, database);
  saveSettings({file_, database, nullptr}, settings, note);
  return std::nullopt;
}

}  // namespace velcor
