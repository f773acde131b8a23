/*
 * Carries out the launcher modes: choosing the mode from the arguments, the program name and the
 * delay, installing an update image, and restarting the program. rerun waits 10 s, then installs
 * Software.dat if its size is within bounds, or else WinSoft.dat. To install, the old program is
 * moved to a ".old" file, the image is renamed into place, and the old file is moved back if that
 * rename fails. delayrun only waits and starts the program. Every pause and start goes through
 * LauncherHooks, so tests can replace them.
 */
#include "cli/Launcher.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"
#include "settings/Text.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;

// The show mode passed with every start, so the program opens minimised.
constexpr int kShowMinimized = 6;
// The loop makes 11 attempts with 200 ms pauses, about 2.2 s in all, and installImage then tries
// once more.
constexpr int kRemoveAttempts = 11;
constexpr std::uint32_t kRetryPauseMs = 200;

// The old program cannot be taken away while it is read-only, just as it could not
// be deleted; otherwise it moves aside so that it can come back if the image fails.
bool moveAside(const fs::path& program, const fs::path& aside) {
  if (host::fileAttributes(program) & host::kAttrReadOnly) return false;
  return host::moveFile(program, aside, host::kMoveReplaceExisting);
}

}  // namespace

LauncherHooks LauncherHooks::real() {
  return {host::sleepMs, [](std::string_view file) { return host::winExec(file, kShowMinimized); }};
}

Mode selectMode(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "get" || args[0] == "set" || args[0] == "check" || args[0] == "--help" ||
                        args[0] == "-h"))
    return Mode::Settings;
  // With more than three arguments, even "rerun …" opens the editor.
  if (args.empty() || args.size() > 3) return Mode::Editor;
  if (args[0] == "rerun") return Mode::Rerun;
  if (args[0] == "delayrun") return Mode::DelayRun;
  return Mode::Editor;
}

std::string programFile(const std::vector<std::string>& args) {
  std::string name = args.size() >= 2 && !args[1].empty() ? args[1] : "Tormela";
  return name + ".exe";
}

std::uint32_t delayMilliseconds(const std::vector<std::string>& args) {
  // Examples: "delayrun X" gives 20000; "delayrun X 5" gives 5000; "delayrun X abc" and a bare
  // "delayrun" give 30000; a negative count clamps to 0.
  if (args.size() == 2) return 20000;
  std::int64_t seconds = args.size() >= 3 ? toInt32(args[2]).value_or(30) : 30;
  // The multiplication is 64-bit, so a large count does not overflow before clamping: 3000000 s
  // gives 3e9 ms, which clamps to 2147483647.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds * 1000, 0, std::numeric_limits<std::int32_t>::max()));
}

bool installImage(const std::string& image, const std::string& program, const LauncherHooks& hooks) {
  const fs::path target = host::mapPath(program);
  fs::path aside = target;
  aside += ".old";

  std::error_code ec;
  // symlink_status makes a link at the target count as the program itself. Its permissions are
  // kept for the new file, and 0755 is used when there was no program.
  const fs::file_status old = fs::symlink_status(target, ec);
  const bool hadProgram = fs::exists(old);
  const fs::perms mode = hadProgram ? old.permissions() : fs::perms(0755);
  if (hadProgram) {
    // A leftover of an earlier update would block the move aside.
    host::setFileAttributes(aside, host::kAttrNormal);
    host::deleteFile(aside);
    bool moved = false;
    for (int attempt = 0; attempt < kRemoveAttempts && !moved; ++attempt) {
      moved = moveAside(target, aside);
      if (!moved) hooks.sleep(kRetryPauseMs);
    }
    if (!moved && !moveAside(target, aside)) return false;  // the old program stays
  }
  // When the image cannot be renamed into place, the old program is moved back and the install
  // fails.
  if (!host::renameFile(host::mapPath(image), target)) {
    if (hadProgram) host::renameFile(aside, target);
    return false;
  }
  // Any error is ignored, through ec.
  fs::permissions(target, mode, ec);  // an image comes without execute bits
  // The ".old" copy is removed only once the image is in place.
  if (hadProgram) host::deleteFile(aside);
  return true;
}

int runRerun(const std::vector<std::string>& args, const LauncherHooks& hooks) {
  hooks.sleep(10000);
  std::string program = programFile(args);
  try {
    const std::string software = "Software.dat", winSoft = "WinSoft.dat";
    if (host::fileExists(software)) {
      std::int64_t size = host::fileSize(software);
      // Only Software.dat is size-checked, with both bounds exclusive; WinSoft.dat is used only
      // when Software.dat is absent. The install's result is ignored either way.
      if (size > kImageMinSize && size < kImageMaxSize) installImage(software, program, hooks);
    } else if (host::fileExists(winSoft)) {
      installImage(winSoft, program, hooks);
    }
  } catch (...) {
    // Whatever went wrong with the update, the program is started again.
  }
  // The program is started whether or not an image was installed.
  hooks.start(program);
  hooks.sleep(20);
  return 0;
}

int runDelayRun(const std::vector<std::string>& args, const LauncherHooks& hooks) {
  std::string program = programFile(args);
  hooks.sleep(delayMilliseconds(args));
  try {
    // A throwing start is ignored too, so delayrun also always returns 0.
    hooks.start(program);
  } catch (...) {
  }
  hooks.sleep(20);
  return 0;
}

}  // namespace velcor
