/*
 * Validates and writes the editor's settings. collectSettings reads each control by its kind into
 * a Settings value, and checkSettings lists every failed rule in a fixed order. prepareSave runs
 * both on the form and returns only the first refusal. saveSettings then writes in sequence: the
 * parking reader's config line, the settings copy with an optional connection script, the settings
 * file, and last any terminal-ID change. That change renames the database section and moves the
 * terminal's folder before the database is written.
 */
#include "rules/Saving.h"

#include <stdexcept>
#include <system_error>

#include "host/files.h"
#include "settings/Scripts.h"
#include "settings/SideFiles.h"
#include "settings/Text.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;
using C = Control;

// A terminal ID names a folder beside the database; it must stay one.
bool usableAsFolderName(const std::string& tid) {
  // Refuses "." and ".." and any slash, backslash or NUL, so the ID cannot leave or split the
  // folder path; the explicit length 3 is needed because a plain "/\\\0" literal would stop at the
  // NUL and never search for it.
  return tid != "." && tid != ".." && tid.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::vector<Refusal> checkSettings(const Settings& s, bool vending) {
  std::vector<Refusal> refusals;
  // Only a length below eight characters after trimming is refused: "1234567" fails, while "
  // 12345678 " trims to eight and passes.
  if (charCount(trimmed(s.TID)) < 8)
    refusals.push_back(
        {0, "Неверный \"Идентификатор устройства\".\rИдентификатор должен состоять из 8 букв (цифр).", {C::TID}});
  auto timeout = toInt32(trimmed(s.ResponseTimeout));
  // An empty or non-numeric text gives no value and is refused like a small one: "5" passes, "4"
  // and "abc" fail.
  if (!timeout || *timeout < 5)
    refusals.push_back({1, "Неверное \"Макс. время ожидания ответа от хоста\".\rЗначение должно быть больше 4 сек.",
                        {C::ResponseTimeout}});
  const std::string absent(kAbsent);
  const std::string &contactless = s.ExtTerm_PC, &contact = s.MC_RiderCBox;
  // Two readers may both be absent or both on USB; any other shared name is refused, and the
  // refusal marks both lists.
  if (contactless == contact && contactless != absent && contactless != "USB")
    refusals.push_back(
        {-1, "COM порты контактного и бесконтактного ридеров совпадают", {C::ExtTerm_PC, C::MC_RiderCBox}});
  if (vending) {
    const std::string &mdb = s.MDB_RiderCBox, &printer = s.Prn_CBox;
    const struct {
      const std::string& a;
      const std::string& b;
      Control ca, cb;
      const char* message;
    } pairs[] = {
        {contactless, mdb, C::ExtTerm_PC, C::MDB_RiderCBox, "COM порты MDB-шины и бесконтактного ридера совпадают"},
        {contactless, printer, C::ExtTerm_PC, C::Prn_CBox, "COM порты принтера и бесконтактного ридера совпадают"},
        {contact, mdb, C::MC_RiderCBox, C::MDB_RiderCBox, "COM порты MDB-шины и контактного ридера совпадают"},
        {contact, printer, C::MC_RiderCBox, C::Prn_CBox, "COM порты принтера и контактного ридера совпадают"},
        {mdb, printer, C::MDB_RiderCBox, C::Prn_CBox, "COM порты принтера и MDB-шины совпадают"},
    };
    // Each pair is checked on its own and adds its own refusal, so one port shared by the
    // contactless reader, the bus and the printer yields three; unlike the reader pair above,
    // "USB" is not exempt here.
    for (const auto& p : pairs)
      if (p.a == p.b && p.a != absent) refusals.push_back({-1, p.message, {p.ca, p.cb}});
  } else {
    const std::string &reader = s.ScReader_CB, &parkReader = s.ScReaderPark_CB;
    // Without the vending page the two encryption-module names are compared instead; equal names
    // are refused unless absent or empty.
    if (reader == parkReader && reader != absent && !reader.empty())
      refusals.push_back({-1, "Cовпадают имена модуля шифрования и модуля шифр. парковочных карт",
                          {C::ScReader_CB, C::ScReaderPark_CB}});
  }
  // Refusals keep check order: the TID (page 0), then the timeout (page 1), then the port and
  // module clashes, which name no page.
  return refusals;
}

namespace {

// A file that cannot be read stops the save; one that cannot be written only costs a
// message.
void updateContactReaderConfig(const std::string& reader, const std::function<void(const std::string&)>& warn) {
  // With no parking reader named (absent, a single space or empty), the config file is left
  // untouched.
  if (reader == kAbsent || reader == " " || reader.empty()) return;
  // Constructed outside the try, so a file that cannot be read propagates and stops the save; only
  // a std::exception from replacing or saving becomes a warning.
  ContactReaderConfig config(ContactReaderConfig::defaultPath());
  try {
    // The file is written only when replaceReader reports a change.
    if (config.replaceReader(reader)) config.save();
  } catch (const std::exception&) {
    warn("Ошибка сохранения имени парковочного smartcard-ридера");
  }
}

}  // namespace

// Reads each control through the accessor for its kind (text, checked state, spin or track value,
// radio index) without validating anything; the rules run afterwards in checkSettings.
Settings collectSettings(const SettingsForm& f) {
  Settings s;
  s.LogCB = f.checked(C::LogCB);
  s.ShortLogCB = f.checked(C::ShortLogCB);
  s.TCPPortEdit = f.text(C::TCPPortEdit);
  s.ExtTerm_PC = f.text(C::ExtTerm_PC);
  s.MC_RiderCBox = f.text(C::MC_RiderCBox);
  s.MDB_RiderCBox = f.text(C::MDB_RiderCBox);
  s.MC_Rider_BaudList = f.text(C::MC_Rider_BaudList);
  s.Prn_CBox = f.text(C::Prn_CBox);
  s.RiderLCD_CB = f.checked(C::RiderLCD_CB);
  s.ScReader_CB = f.text(C::ScReader_CB);
  s.ScReaderPark_CB = f.text(C::ScReaderPark_CB);
  s.CB_EPP = f.text(C::CB_EPP);
  s.CB_DynKeysLoad = f.checked(C::CB_DynKeysLoad);
  s.MaxPin_Length = f.value(C::MaxPin_Length);
  s.BaudRG = f.itemIndex(C::BaudRG);
  s.NumReplyRevers = f.text(C::NumReplyRevers);
  s.ParkID = f.text(C::ParkID);
  s.BinRange = f.text(C::BinRange);
  s.TID = f.text(C::TID);
  s.IPAdr = f.text(C::IPAdr);
  s.IPPort = f.text(C::IPPort);
  s.MakeOfflineCB = f.checked(C::MakeOfflineCB);
  s.HyperTmsProtocol = f.checked(C::HyperTmsProtocol);
  s.HyperSSL_CB = f.checked(C::HyperSSL_CB);
  s.ResponseTimeout = f.text(C::ResponseTimeout);
  s.VendMode_BG = f.itemIndex(C::VendMode_BG);
  s.VendMaxAmount = f.text(C::VendMaxAmount);
  s.VendScale_BG = f.itemIndex(C::VendScale_BG);
  s.PreSelectTimeout = f.text(C::PreSelectTimeout);
  s.DispenseTimeout = f.text(C::DispenseTimeout);
  s.SessionTimeout = f.text(C::SessionTimeout);
  s.RestoreSessionTimeout = f.text(C::RestoreSessionTimeout);
  s.TimingMDB = f.value(C::TimingMDB);
  s.NotCloseSessionCB = f.checked(C::NotCloseSessionCB);
  s.VendPollingCB = f.checked(C::VendPollingCB);
  return s;
}

std::optional<Refusal> prepareSave(SettingsForm& form) {
  // The bus and printer selections are cleared before collecting, so the Settings built below
  // carry those lists with nothing selected.
  if (!form.edition().vending) {
    form.setItemIndex(C::MDB_RiderCBox, -1);
    form.setItemIndex(C::Prn_CBox, -1);
  }
  std::vector<Refusal> refusals = checkSettings(collectSettings(form), form.edition().vending);
  if (refusals.empty()) return std::nullopt;
  // Only the first refusal in check order is returned, so a short TID hides a bad timeout.
  return std::move(refusals.front());
}

void saveSettings(const SaveTarget& target, const Settings& settings,
                  const std::function<void(const std::string&)>& warn) {
  // Runs first, so a config that cannot be read throws before the settings copy is touched.
  updateContactReaderConfig(settings.ScReaderPark_CB, warn);
  writeSettings(target.settings, settings);
  if (target.connectionScript) writeConnectionScript(target.settings, *target.connectionScript);
  // The settings file is written before the TID change, so if the folder move then throws, the new
  // settings are already on disk while the database file still holds the old ID.
  target.settings.updateFile();
  changeTerminalId(target.database, settings.TID, target.settings);
}

void changeTerminalId(const fs::path& databasePath, const std::string& newTid, IniFile& settings) {
  // Attributes are reset to normal before the database is opened and rewritten.
  host::setFileAttributes(databasePath, host::kAttrNormal);
  IniFile database(databasePath);
  std::string recorded = database.readString("Terminals", "TID1", "");
  // With no recorded ID or an unchanged one there is nothing to rename, and Loader TID is not
  // rewritten either.
  if (recorded.empty() || recorded == newTid) return;

  const fs::path newFolder = terminalFolder(newTid);
  const std::string moveError =
      "Произошла ошибка при попытке изменить идентификатор устройства. Возможно в директории \"" +
      newFolder.string() + "\" существуют файлы данных. Удалите в ней все файлы и повторите сохранение.";

  // Keys and values are copied out before the section is erased; the new section is then appended
  // at the end of the database.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& key : database.readSection(recorded)) {
    // With recorded "AB123456" and new "CD654321", a value "D:\data\AB123456\log" becomes
    // "D:\data\CD654321\log"; only the first occurrence changes.
    std::string value = database.readString(recorded, key, "");
    // The old ID gives way to the new one where it stands, at the start or inside.
    if (auto at = value.find(recorded); at != std::string::npos) value.replace(at, recorded.size(), newTid);
    entries.emplace_back(key, std::move(value));
  }
  // Until updateFile below these edits live only in memory, so a throw from the folder steps
  // leaves the database file as it was.
  database.eraseSection(recorded);
  database.writeString("Terminals", "TID1", newTid);
  for (const auto& [key, value] : entries) database.writeString(newTid, key, value);

  const fs::path oldFolder = terminalFolder(recorded);
  std::error_code ec;
  if (fs::is_directory(oldFolder, ec)) {
    // Both names are checked only when there is a folder to move; a database-only rename accepts
    // any ID.
    if (!usableAsFolderName(recorded) || !usableAsFolderName(newTid)) throw std::runtime_error(moveError);
    // With an error code, remove deletes an empty folder and silently leaves a non-empty one in
    // place for moveFile to meet.
    fs::remove(newFolder, ec);  // only an empty folder goes
    if (!host::moveFile(oldFolder, newFolder,
                        host::kMoveReplaceExisting | host::kMoveCopyAllowed | host::kMoveWriteThrough))
      throw std::runtime_error(moveError);
  }
  database.updateFile();
  // The settings copy records the new ID and is written a second time, after the database.
  settings.writeString("Config Settings", "Loader TID", newTid);
  settings.updateFile();
}

}  // namespace velcor
