#pragma once
// Velcor's program folder: where Tormela's executable, the parameter database (TMS/), the
// log (Logs/), the scanner's files and the launcher's update images live.
#include <filesystem>

namespace velcor {

// In order:
// - `setting` (VELCOR_PROGRAM_FOLDER) when set and not empty; a value with a drive letter
//   ("C:\Tormela") lies in the machine prefix;
// - an executable in a folder named "bin" is an installed one, which shares that folder
//   with every other program: Tormela's installation folder C:\Tormela of the prefix;
// - otherwise the executable's own folder (a build tree, or a copy beside Tormela).
// The folder is created when missing.
std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder, const char* setting);

// Makes the chosen folder the process's program folder; the program calls it first.
void useProgramFolder();

}  // namespace velcor
