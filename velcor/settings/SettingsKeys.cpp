/*
 * Maps each Tor-Mela.ini key to one Settings member through the table below, which both directions
 * use. readSettings starts from a default Settings and passes each key's text, or its readDefault,
 * to readKey, which decodes it by the entry's codec into the member that the entry's field points
 * at. writeSettings asks encodeKey for each entry's text in table order and writes it, or removes
 * the key when a ContactBaud entry gives none. An entry whose readOnlyWhen names another flag must
 * come after that flag's entry, because reading looks at the flag as already read: LogCB comes
 * before ShortLogCB, and HyperTmsProtocol before HyperSSL_CB.
 */
#include "settings/SettingsKeys.h"

#include <algorithm>

#include "settings/Text.h"

namespace velcor {

using S = Settings;
using C = Control;

// clang-format off
const std::array<KeyDef, 36> kSettingsKeys = {{
    {"Main Settings",    "Log Transactions",     "-",            Codec::NotZeroFlag,     C::LogCB,                 &S::LogCB},
    {"Main Settings",    "Short Log",            "-",            Codec::Flag,            C::ShortLogCB,            &S::ShortLogCB, 0, 0, &S::LogCB, &S::LogCB},
    {"Main Settings",    "TCP Port for Link",    "2000",         Codec::Text,            C::TCPPortEdit,           &S::TCPPortEdit, 5},
    {"Contactless",      "COM Port",             "1",            Codec::ContactlessPort, C::ExtTerm_PC,            &S::ExtTerm_PC},
    {"Contact",          "comPort",              "COM2",         Codec::ContactPort,     C::MC_RiderCBox,          &S::MC_RiderCBox},
    {"External Control", "COM Port",             "2",            Codec::BusPort,         C::MDB_RiderCBox,         &S::MDB_RiderCBox},
    {"Contact",          "COM_baudRate",         "Default",      Codec::ContactBaud,     C::MC_Rider_BaudList,     &S::MC_Rider_BaudList},
    {"Printer",          "COM Port",             "4",            Codec::BusPort,         C::Prn_CBox,              &S::Prn_CBox},
    {"Contactless",      "Screen",               "-",            Codec::Flag,            C::RiderLCD_CB,           &S::RiderLCD_CB},
    {"Main Settings",    "ScR Name",             " ",            Codec::Reader,          C::ScReader_CB,           &S::ScReader_CB},
    {"Config Settings",  "ScR Park Name",        " ",            Codec::Reader,          C::ScReaderPark_CB,       &S::ScReaderPark_CB},
    {"EPP",              "NAME",                 "Отсутствует",  Codec::EppName,         C::CB_EPP,                &S::CB_EPP},
    {"EPP",              "PIN WK IDX",           "-",            Codec::PinWkIdx,        C::None,                  &S::PinKeyScheme},
    {"EPP",              "START AREA",           "0",            Codec::StartArea,       C::CB_DynKeysLoad,        &S::CB_DynKeysLoad},
    {"EPP",              "MAX PIN LENGTH",       "-",            Codec::PinLength,       C::MaxPin_Length,         &S::MaxPin_Length},
    {"Contactless",      "Baudrate",             "19200",        Codec::ContactlessBaud, C::BaudRG,                &S::BaudRG},
    {"Config Settings",  "Num reply reversal",   "0",            Codec::Text,            C::NumReplyRevers,        &S::NumReplyRevers, 1},
    {"Config Settings",  "ParkID",               "0",            Codec::Integer,         C::ParkID,                &S::ParkID, 0, 0},
    {"Config Settings",  "BinRange",             "30000000",     Codec::Integer64,       C::BinRange,              &S::BinRange, 0, 0},
    {"Config Settings",  "Loader TID",           "T0000001",     Codec::Text,            C::TID,                   &S::TID, 8},
    {"Config Settings",  "Loader TCP Address",   "",             Codec::Text,            C::IPAdr,                 &S::IPAdr, 15},
    {"Config Settings",  "Loader TCP Port",      "",             Codec::Text,            C::IPPort,                &S::IPPort, 5},
    {"Config Settings",  "Loader Offline",       "1",            Codec::Flag,            C::MakeOfflineCB,         &S::MakeOfflineCB},
    {"Config Settings",  "Loader HyperTMS",      "0",            Codec::Flag,            C::HyperTmsProtocol,      &S::HyperTmsProtocol},
    {"Config Settings",  "HyperTMS SSL",         "0",            Codec::Flag,            C::HyperSSL_CB,           &S::HyperSSL_CB, 0, 0, &S::HyperTmsProtocol},
    {"Config Settings",  "Response Timeout",     "30",           Codec::Integer,         C::ResponseTimeout,       &S::ResponseTimeout, 0, 30},
    {"Vending",          "Mode",                 "CREDIT FIRST", Codec::VendMode,        C::VendMode_BG,           &S::VendMode_BG},
    {"Vending",          "MaxAmount",            "3000",         Codec::Integer,         C::VendMaxAmount,         &S::VendMaxAmount, 0, 0},
    {"Vending",          "ScaleUnit",            "1",            Codec::ScaleUnit,       C::VendScale_BG,          &S::VendScale_BG},
    {"Vending",          "HoldPreselectTimeout", "8",            Codec::Integer,         C::PreSelectTimeout,      &S::PreSelectTimeout, 0, 8},
    {"Vending",          "DispenseTimeout",      "5",            Codec::Integer,         C::DispenseTimeout,       &S::DispenseTimeout, 0, 5},
    {"Vending",          "SessionTimeout",       "30",           Codec::Integer,         C::SessionTimeout,        &S::SessionTimeout, 0, 30},
    {"Vending",          "HoldApproveTimeout",   "15",           Codec::Integer,         C::RestoreSessionTimeout, &S::RestoreSessionTimeout, 0, 15},
    {"Vending",          "TimingMDB",            "3",            Codec::TimingMdb,       C::TimingMDB,             &S::TimingMDB, 0, 3},
    {"Vending",          "AlwaysCancelSession",  "1",            Codec::InvertedFlag,    C::NotCloseSessionCB,     &S::NotCloseSessionCB},
    {"Vending",          "VendPolling",          "1",            Codec::Flag,            C::VendPollingCB,         &S::VendPollingCB},
}};
// clang-format on

namespace {

// Cuts to `count` characters before trimming, so "7   x" with 4 gives "7".
std::string cutTrimmed(std::string_view value, std::size_t count) {
  return std::string(trimmed(firstChars(value, count)));
}

// The text of a port item after "COM".
std::string afterFirstThree(std::string_view item) {
  // Skips three characters, not three bytes, by taking the byte length of firstChars; "COM7" gives
  // "7".
  std::string head = firstChars(item, 3);
  return std::string(item.substr(head.size()));
}

template <std::size_t N>
int indexOf(const std::array<std::string_view, N>& items, std::string_view text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

// Each lambda reaches the member through std::get on the variant, which throws
// std::bad_variant_access when the field holds another member type than the codec expects, so
// codec and field type must agree.
void readKey(const KeyDef& def, std::string_view raw, Settings& s) {
  std::string_view v = trimmed(raw);
  auto flag = [&]() -> bool& { return s.*std::get<bool S::*>(def.field); };
  auto number = [&]() -> int& { return s.*std::get<int S::*>(def.field); };
  auto text = [&]() -> std::string& { return s.*std::get<std::string S::*>(def.field); };

  // A dependent flag is forced off without looking at its text: Short Log reads as unticked
  // whenever Log Transactions is off.
  if (def.readOnlyWhen && !(s.*def.readOnlyWhen)) {
    flag() = false;
    return;
  }
  switch (def.codec) {
    // Only exactly "1" ticks a Flag; NotZeroFlag turns an empty or "-" text on, so Log
    // Transactions' default "-" reads as ticked; AlwaysCancelSession=1 unticks NotCloseSessionCB.
    case Codec::Flag: flag() = v == "1"; break;
    case Codec::NotZeroFlag: flag() = v != "0"; break;
    case Codec::InvertedFlag: flag() = v != "1"; break;
    case Codec::StartArea: flag() = v != "0"; break;
    // Cut by characters after trimming: a TID of "T00000012" keeps "T0000001".
    case Codec::Text: text() = def.maxLength ? firstChars(v, def.maxLength) : std::string(v); break;
    case Codec::Reader:
    case Codec::EppName: text() = std::string(v); break;
    // A malformed or overflowing text takes the entry's fallback, and the value is then stored in
    // plain decimal: "abc" for Response Timeout gives "30", and "+08" gives "8".
    case Codec::Integer: text() = std::to_string(toInt32(v).value_or(static_cast<std::int32_t>(def.fallback))); break;
    case Codec::Integer64: text() = std::to_string(toInt64(v).value_or(def.fallback)); break;
    case Codec::ContactlessPort: {
      // "7" reads as COM7 and "USB" stays as it is; text longer than four characters is cut to
      // four first.
      std::string port = charCount(v) > 4 ? cutTrimmed(v, 4) : std::string(v);
      text() = port == "USB" ? port : "COM" + port;
      break;
    }
    case Codec::ContactPort: {
      // "\\.\COM2" has eight characters, so it is not cut, but being over five it loses its first
      // four and becomes COM2; a plain COM2 stays as it is.
      std::string port = charCount(v) > 9 ? cutTrimmed(v, 9) : std::string(v);
      if (charCount(port) > 5) port = port.substr(firstChars(port, 4).size());
      text() = port;
      break;
    }
    case Codec::BusPort: text() = "COM" + (charCount(v) > 4 ? cutTrimmed(v, 4) : std::string(v)); break;
    // Only an index above 0 keeps the text, so an unknown rate and "Default" itself both become
    // "Default".
    case Codec::ContactBaud: text() = std::string(indexOf(kContactBauds, v) > 0 ? v : kContactBauds[0]); break;
    case Codec::PinWkIdx: {
      // Empty, "-", non-numeric and 0 give scheme 0, 30 gives 1, and any other number, such as 3,
      // gives 2.
      auto n = v.empty() || v == "-" ? std::nullopt : toInt32(v);
      number() = !n || *n == 0 ? 0 : *n == 30 ? 1 : 2;
      break;
    }
    case Codec::PinLength: {
      int n = toInt32(v).value_or(4);
      // Out-of-range or malformed lengths fall back to 4: "13" gives 4, "9" gives 9.
      number() = n < 4 || n > 12 ? 4 : n;
      break;
    }
    // "19200" gives 3; an unlisted rate such as 9600 gives -1, so no radio item is set.
    case Codec::ContactlessBaud: number() = indexOf(kContactlessBauds, v); break;
    case Codec::VendMode:
      // CREDIT is tested first, so "CREDIT CARD" gives 0; "CARD SELECT" gives 2, and "SELECT
      // FIRST" or a text with neither word gives 1.
      number() = v.find("CREDIT") != std::string_view::npos ? 0 : v.find("CARD") != std::string_view::npos ? 2 : 1;
      break;
    case Codec::ScaleUnit: number() = toInt32(v).value_or(1) == 1 ? 1 : 0; break;
    case Codec::TimingMdb:
      // Clamped to the track bar range: "25" gives 10, "-2" gives 0, and a malformed text gives
      // the fallback 3.
      number() = std::clamp<std::int32_t>(toInt32(v).value_or(static_cast<std::int32_t>(def.fallback)), 0, kTimingMdbMax);
      break;
  }
}

// The item lambda gives nullopt for an index outside the list, so a radio group with nothing
// chosen produces no text.
std::optional<std::string> encodeKey(const KeyDef& def, const Settings& s) {
  auto flag = [&] { return s.*std::get<bool S::*>(def.field); };
  auto number = [&] { return s.*std::get<int S::*>(def.field); };
  auto text = [&]() -> const std::string& { return s.*std::get<std::string S::*>(def.field); };
  auto item = [](const auto& items, int index) -> std::optional<std::string> {
    if (index < 0 || index >= static_cast<int>(items.size())) return std::nullopt;
    return std::string(items[static_cast<std::size_t>(index)]);
  };

  // Checked before the codec: HyperSSL_CB is written "0" whenever HyperTmsProtocol is off,
  // whatever its own state.
  if (def.writeZeroUnless && !(s.*def.writeZeroUnless)) return "0";
  switch (def.codec) {
    case Codec::Flag:
    case Codec::NotZeroFlag: return flag() ? "1" : "0";
    case Codec::InvertedFlag: return flag() ? "0" : "1";
    case Codec::StartArea: return flag() ? "590" : "0";
    case Codec::Text:
    case Codec::EppName:
    case Codec::Integer:
    // Written as held, with no cut to maxLength; trimming and cutting happen only on reading.
    case Codec::Integer64: return text();
    case Codec::Reader: return text() == kAbsent ? " " : text();
    case Codec::ContactlessPort:
      if (text() == kAbsent) return " ";
      return text() == "USB" ? text() : afterFirstThree(text());
    case Codec::ContactPort:
      if (text() == kAbsent) return " ";
      // Adds the four-character prefix that reading strips, so COM2 round-trips through
      // "\\.\COM2".
      return text() == "USB" ? text() : "\\\\.\\" + text();
    case Codec::BusPort: return text() == kAbsent ? " " : afterFirstThree(text());
    case Codec::ContactBaud:
      // nullopt makes writeSettings delete the key, so a Default rate leaves no COM_baudRate in
      // the file.
      if (text() == kContactBauds[0]) return std::nullopt;
      return text();
    case Codec::PinWkIdx: {
      // Derived from the chosen PIN pad, not from PinKeyScheme: ZT598L writes "30", which reads
      // back as scheme 1; the other models write "3", read back as 2; none or an unlisted name
      // writes "0".
      int model = indexOf(kEppModels, s.CB_EPP);
      return model <= 0 ? "0" : model == 1 ? "30" : "3";
    }
    case Codec::PinLength:
    case Codec::TimingMdb: return std::to_string(number());
    // -1, no rate chosen, is written as 19200.
    case Codec::ContactlessBaud: return item(kContactlessBauds, number()).value_or("19200");
    // When no mode is chosen this gives nullopt, and writeSettings then neither writes nor deletes
    // Mode, so the file keeps its old text.
    case Codec::VendMode: return item(kVendModes, number());
    case Codec::ScaleUnit: return number() == 0 ? "100" : "1";
  }
  return std::nullopt;
}

Settings readSettings(const IniFile& ini) {
  Settings settings;
  for (const auto& def : kSettingsKeys) readKey(def, ini.readString(def.section, def.key, def.readDefault), settings);
  return settings;
}

void writeSettings(IniFile& ini, const Settings& settings) {
  for (const auto& def : kSettingsKeys) {
    if (auto value = encodeKey(def, settings))
      ini.writeString(def.section, def.key, *value);
    else if (def.codec == Codec::ContactBaud)
      ini.deleteKey(def.section, def.key);
  }
}

}  // namespace velcor
