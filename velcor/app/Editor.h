#pragma once
// The editor mode: the application object and the editor's windows.
#include <filesystem>
#include <string>
#include <vector>

#include "rules/Edition.h"

namespace velcor {

class TForm1;

struct EditorPlaces {
  std::filesystem::path workingFolder;  // the process's working directory
  std::filesystem::path programFolder;  // where TMS/BD.tms lies
  std::filesystem::path settingsFile = {};  // the Tor-Mela.ini edited; empty: the working folder's
};

// The editor's places for its arguments: `--ini FILE` edits FILE, `--in-program-folder`
// (the menu entry's) Tor-Mela.ini in the program folder, Tormela's folder; anything else
// defaultSettingsFile(). Editing the program folder's file, the editor works in that
// folder, as Tormela and the launcher modes do.
EditorPlaces chooseEditorPlaces(const std::vector<std::string>& args, const std::filesystem::path& workingFolder,
                                const std::filesystem::path& programFolder,
                                const std::filesystem::path& executableFolder);

// Creates the editor's windows in their order, owned by vcl::Application (which must
// exist), after making `places` the process's working directory and program folder.
// The first, the main window, loads the settings as it is created. Tests and tools use
// this as the program does.
TForm1* CreateEditorForms(const EditorPlaces& places, const Edition& edition);

// Runs the editor until its main window closes; the exit code of the program. The window's
// title names the settings file it edits. With
// VELCOR_SCREENSHOTS set to a folder it saves a picture of each page there instead (and,
// in the service edition, of the device search dialog and the log window) and ends.
int runEditor(int argc, char** argv, const std::filesystem::path& executableFolder);

}  // namespace velcor
