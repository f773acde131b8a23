/*
 * Finds or creates the prefix folder that holds the host's files, and gives every caller the same
 * layout. prefixDir picks the folder from the environment and makes the dosdevices folder with a
 * c: link to drive_c unless c: already exists. Only when the default folder is created for the
 * first time does it link the machine's real serial ports as comN entries through seedSerialPorts.
 * A static mutex serializes prefixDir, so two threads never lay out the same prefix at once.
 */
#include "host/prefix.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace host {
namespace fs = std::filesystem;
namespace {

// Drive C: is a folder of the prefix unless the user linked it elsewhere.
void ensureLayout(const fs::path& prefix) {
  // Every error is dropped into ec, so a prefix that cannot be laid out still yields its path.
  std::error_code ec;
  fs::create_directories(prefix / "dosdevices", ec);
  fs::path c = prefix / "dosdevices" / "c:";
  // symlink_status does not follow the link, so a dangling or user-made c: link counts as present
  // and is left alone.
  if (!fs::exists(fs::symlink_status(c, ec))) {
    fs::create_directories(prefix / "drive_c", ec);
    // The relative target resolves from the dosdevices folder, so the link keeps working if the
    // whole prefix moves.
    fs::create_directory_symlink("../drive_c", c, ec);
  }
}

struct TtyDevice {
  int kind;  // ttyS, ttyUSB, ttyACM
  long index;
  std::string name;
};

// True only for a file whose first token reads as the number 0; a missing, unreadable or
// non-numeric file gives false.
bool readsZeroType(const fs::path& typeFile) {
  std::ifstream in(typeFile);
  int type = -1;
  return in >> type && type == 0;
}

}  // namespace

fs::path userDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to /tmp/.local/share.
  return fs::path(home && *home ? home : "/tmp") / ".local/share";
}

fs::path prefixDir() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const char* env = std::getenv("KERROW_PREFIX");
  bool isDefault = !(env && *env);
  fs::path prefix = isDefault ? userDataDir() / "kerrow" : fs::path(env);
  std::error_code ec;
  // Tested before ensureLayout creates the folder, so seeding runs only on first creation, and
  // never for a prefix named by KERROW_PREFIX.
  bool isNew = !fs::exists(prefix, ec);
  ensureLayout(prefix);
  if (isNew && isDefault) seedSerialPorts(prefix);
  return prefix;
}

void seedSerialPorts(const fs::path& prefix, const fs::path& sysClassTty, const fs::path& devDir) {
  static constexpr std::string_view kKinds[] = {"ttyS", "ttyUSB", "ttyACM"};
  std::vector<TtyDevice> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sysClassTty, ec)) {
    std::string name = entry.path().filename().string();
    // The first stem that matches decides, because every branch ends in break. For example,
    // "ttyUSB0" fails ttyACM, matches ttyUSB and gives index 0. A name with non-digits after its
    // stem is dropped, not tried against the remaining stems.
    for (int kind = 2; kind >= 0; --kind) {  // longest names first: ttyS is a prefix of the others
      std::string_view stem = kKinds[kind];
      if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
      std::string digits = name.substr(stem.size());
      // With at most six digits stol cannot overflow, and the size test above keeps digits
      // non-empty.
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          digits.size() > 6)
        break;
      // Pseudo-terminals and virtual consoles have no device behind them.
      if (!fs::exists(entry.path() / "device", ec)) break;
      if (kind == 0 && readsZeroType(entry.path() / "type")) break;  // 8250 slot with no UART
      found.push_back({kind, std::stol(digits), name});
      break;
    }
  }
  // Orders ttyS before ttyUSB before ttyACM, and numerically within a kind, so ttyS2 comes before
  // ttyS10.
  std::sort(found.begin(), found.end(),
            [](const TtyDevice& a, const TtyDevice& b) { return std::tie(a.kind, a.index) < std::tie(b.kind, b.index); });

  // Devices that already have a link keep it; the others take the lowest free numbers.
  fs::path dosdevices = prefix / "dosdevices";
  fs::create_directories(dosdevices, ec);
  std::vector<fs::path> linked;
  for (const auto& entry : fs::directory_iterator(dosdevices, ec))
    if (entry.is_symlink(ec)) linked.push_back(fs::read_symlink(entry.path(), ec));
  int n = 1;
  for (const auto& dev : found) {
    fs::path target = devDir / dev.name;
    if (std::find(linked.begin(), linked.end(), target) != linked.end()) continue;
    while (fs::exists(fs::symlink_status(dosdevices / ("com" + std::to_string(n)), ec))) ++n;
    fs::create_symlink(target, dosdevices / ("com" + std::to_string(n)), ec);
  }
}

}  // namespace host
