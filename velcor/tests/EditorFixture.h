#pragma once
// The editor in a folder of its own: its main window over the folders of SettingsFolders.
#include <memory>
#include <string>

#include "SetupUnit/SetupUnit.h"
#include "SettingsFolders.h"
#include "vcl/testing/Harness.h"

namespace velcor::testing {

class EditorTest : public SettingsFolders {
 protected:
  void TearDown() override {
    form_.reset();
    SettingsFolders::TearDown();
  }

  // The window's title: its caption and the settings file it edits.
  std::string titled(const std::string& caption) const { return caption + " — " + iniPath().string(); }

  TForm1& open(const Edition& edition = {}) {
    form_.reset();
    form_ = std::make_unique<TForm1>(nullptr, edition);
    form_->DoCreate();
    return *form_;
  }
  TForm1& form() { return *form_; }
  void close() { form_.reset(); }

  template <class T>
  T& find(const char* name) {
    return vcl::testing::Find<T>(*form_, name);
  }

 private:
  std::unique_ptr<TForm1> form_;
};

}  // namespace velcor::testing
