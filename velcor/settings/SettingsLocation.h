#pragma once
// Which Tor-Mela.ini the editor and the settings commands work on when none is named.
#include <filesystem>

namespace velcor {

// In order:
// - Tor-Mela.ini in the working folder when there is one, as Velcor always did;
// - when Velcor runs apart from Tormela (an installed one, or VELCOR_PROGRAM_FOLDER set:
//   the program folder is not the executable's folder), Tor-Mela.ini in the program
//   folder, Tormela's folder, where Tormela reads it;
// - otherwise Tor-Mela.ini in the working folder, made by the first save.
std::filesystem::path defaultSettingsFile(const std::filesystem::path& workingFolder,
                                          const std::filesystem::path& programFolder,
                                          const std::filesystem::path& executableFolder);

// Tor-Mela.ini in Tormela's folder, the program folder.
std::filesystem::path programFolderSettingsFile(const std::filesystem::path& programFolder);

}  // namespace velcor
