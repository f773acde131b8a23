#pragma once
// The settings commands: `velcor get`, `velcor set` and `velcor check`, for scripts that
// change settings the same way on many machines. They take the editor's field rules,
// checks and save (rules/), and need no display.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace velcor {

// Runs the command that args[0] names ("get", "set" or "check"); the exit status: 0 done,
// 1 a file could not be read or written (a named file that does not exist included, or
// one that another writer held past --wait), or `check` found values to repair or refuse,
// 2 a value, key or option that is refused. The settings file is --ini's, `check`'s
// argument, or defaultSettingsFile() of the working folder, the program folder and
// `executableFolder`.
int runSettingsCommand(const std::vector<std::string>& args, const std::filesystem::path& executableFolder,
                       std::ostream& out, std::ostream& err);

}  // namespace velcor
