#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/Editor.h"
#include "cli/Launcher.h"
#include "cli/SettingsCommands.h"
#include "host/paths.h"
#include "settings/ProgramFolder.h"

// The launcher modes and the settings commands run without an application object: they
// must work where there is no display at all.
int main(int argc, char** argv) {
  const std::filesystem::path executableFolder = host::programFolder();
  velcor::useProgramFolder();
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (velcor::selectMode(args)) {
    case velcor::Mode::Rerun: return velcor::runRerun(args, velcor::LauncherHooks::real());
    case velcor::Mode::DelayRun: return velcor::runDelayRun(args, velcor::LauncherHooks::real());
    case velcor::Mode::Settings: return velcor::runSettingsCommand(args, executableFolder, std::cout, std::cerr);
    case velcor::Mode::Editor: break;
  }
  return velcor::runEditor(argc, argv, executableFolder);
}
