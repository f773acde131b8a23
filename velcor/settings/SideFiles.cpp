/*
 * Locates and edits the files beside Tor-Mela.ini. The TMS folder comes from the registry, the
 * database and terminal folders are built under the program folder, pointTmsAt rewrites one key of
 * that folder's default.ini, and terminalIds lists a database's terminals. ContactReaderConfig
 * turns PCardConfig.xml from CP1251 into UTF-8 lines in its constructor, and replaceReader changes
 * a line only in memory. Only save writes the lines back, converted again, through an atomic
 * write.
 */
#include "settings/SideFiles.h"

#include <algorithm>

#include "host/codec.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/registry.h"
#include "settings/Text.h"

namespace velcor {

std::string tmsPath() {
  return host::registry::read(host::registry::Hive::CurrentUser, "Software\\Kerrow", "TMSPath").value_or("");
}

std::filesystem::path parameterDatabasePath() { return host::joinPath(host::programFolder(), {"TMS", "BD.tms"}); }

std::filesystem::path terminalFolder(std::string_view tid) {
  return host::joinPath(host::programFolder(), {"TMS", tid});
}

void pointTmsAt(std::string_view tmsPath, const std::filesystem::path& database) {
  IniFile ini(host::joinPath(host::mapPath(tmsPath), {"default.ini"}));
  ini.writeString("TMS server", "Profile1", database.string());
  ini.updateFile();
}

std::vector<std::string> terminalIds(const IniFile& database) {
  // A missing or malformed count becomes 0, which the index check below turns into an empty list.
  const auto count = toInt32(trimmed(database.readString("Terminals", "TID Count", ""))).value_or(0);
  std::vector<std::pair<std::int32_t, std::string>> found;
  for (const std::string& key : database.readSection("Terminals")) {
    // "TID" and an index in decimal without leading zeros; names compare without case.
    const std::string name = foldName(key);
    const std::string_view index = std::string_view(name).substr(std::min<std::size_t>(3, name.size()));
    // Rejects "TID", "TID0", "TID07" and "TIDx"; "tid7" passes because the name was folded.
    if (name.compare(0, 3, "tid") != 0 || index.empty() || index[0] == '0' ||
        index.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const auto i = toInt32(index);
    if (!i || *i > count) continue;
    if (std::string id = database.readString("Terminals", key, ""); !id.empty()) found.emplace_back(*i, std::move(id));
  }
  // The section's key order is not relied on: sorting by index puts the TID1 value first even when
  // TID2 comes first in the file.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ids;
  for (auto& entry : found) ids.push_back(std::move(entry.second));
  return ids;
}

std::filesystem::path ContactReaderConfig::defaultPath() { return host::mapPath("C:\\Tmp\\PCardConfig.xml"); }

ContactReaderConfig::ContactReaderConfig(std::filesystem::path path) : path_(std::move(path)) {
  forEachLine(host::cp1251::toUtf8(host::readFile(path_)), [&](std::string_view line) { lines_.emplace_back(line); });
}

bool ContactReaderConfig::replaceReader(std::string_view reader) {
  for (auto& line : lines_) {
    if (line.find("<Contact_Reader Device=") == std::string::npos) continue;
    line = "\t<Contact_Reader Device=\"" + std::string(reader) + "\" Type=\"PC/SC\"/>";
    return true;
  }
  return false;
}

void ContactReaderConfig::save() const {
  std::string text;
  // Every line, the last one included, ends with CR LF, whatever line endings the file had when it
  // was read.
  for (const auto& line : lines_) text += line + "\r\n";
  host::writeFileAtomic(path_, host::cp1251::fromUtf8(text));
}

}  // namespace velcor
