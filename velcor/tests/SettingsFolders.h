#pragma once
// The places of a settings file in folders of their own: a working folder for Tor-Mela.ini
// (current while the test runs), a program folder for TMS/BD.tms, and a machine prefix
// for the registry, ports and drive C:. The window's tests and the settings commands'
// tests both start from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "TempDir.h"
#include "host/codec.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/prefix.h"

namespace velcor::testing {

namespace fs = std::filesystem;

class SettingsFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(program());
    saved_ = fs::current_path();
    fs::current_path(work());
    host::setProgramFolder(program());
  }
  void TearDown() override {
    fs::current_path(saved_);
    host::setProgramFolder({});
  }

  fs::path work() const { return dir_ / "work"; }
  fs::path program() const { return dir_ / "prog"; }
  fs::path iniPath() const { return work() / "Tor-Mela.ini"; }

  // Text of the settings file, given in UTF-8 and stored as Windows-1251.
  void writeIni(const std::string& text) { host::writeFileAtomic(iniPath(), host::cp1251::fromUtf8(text)); }
  std::string readIni() const { return host::cp1251::toUtf8(host::readFile(iniPath())); }

  // Serial ports COMn of the machine, as links in the prefix.
  void ports(std::initializer_list<int> numbers) {
    for (int n : numbers) fs::create_symlink("/dev/null", host::prefixDir() / "dosdevices" / ("com" + std::to_string(n)));
  }

  host::testing::ScopedPrefix prefix_;
  host::testing::TempDir dir_;

 private:
  fs::path saved_;
};

}  // namespace velcor::testing
