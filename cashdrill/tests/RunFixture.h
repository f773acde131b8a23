#pragma once
// The emulator's main window and its progress dialog against the real payment
// component, registered in a machine prefix of the test's own, and the real simulator
// on a loopback port.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Emul/Emul.h"
#include "RunForm/RunForm.h"
#include "TempDir.h"
#include "host/com.h"
#include "vcl/testing/Harness.h"
#include "zenthor/testing.h"

namespace cashdrill::testing {

namespace t = vcl::testing;

// Records message boxes like ModalAnswers and also runs `atBox` the moment one opens.
class WatchedAnswers : public t::ModalAnswers {
 public:
  std::function<void()> atBox;
  void MessageBoxOpened(QMessageBox& box) override {
    if (atBox) atBox();
    ModalAnswers::MessageBoxOpened(box);
  }
};

class RunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { host::com::initialize(); }

  void SetUp() override {
    registerKestlink();
    form_ = std::make_unique<TForm1>(nullptr);
    form_->DoCreate();
    exec_ = std::make_unique<TExecForm>(nullptr);
    exec_->DoCreate();
    form_->ExecForm = exec_.get();
    t::ShowForm(*form_);
  }
  void TearDown() override {
    form_.reset();
    exec_.reset();
  }

  static void registerKestlink() {
    ASSERT_EQ(std::system(COMREG " " KESTLINK_LIBRARY " >/dev/null"), 0);
  }

  TForm1& form() { return *form_; }
  TExecForm& dialog() { return *exec_; }
  bool dialogShown() const { return exec_->Handle()->isVisible(); }

  void connectTo(const zenthor::testing::Simulator& simulator) { form_->PostPort->SetText(simulator.portText()); }
  void run() { t::Click(*form_->BtnExec); }

  // The grid row of a field ID, or -1.
  int rowOf(int id) const {
    for (int row = 1; row < form_->TransGrid->RowCount(); ++row)
      if (form_->TransGrid->Cells(0, row) == std::to_string(id)) return row;
    return -1;
  }
  std::string request(int id) const { return form_->TransGrid->Cells(3, rowOf(id)); }
  void setRequest(int id, const std::string& value) { form_->TransGrid->SetCells(3, rowOf(id), value); }
  std::string response(int id) const { return form_->TransGrid->Cells(4, rowOf(id)); }
  // IDs whose response cell is not empty.
  std::vector<int> shownResponses() const {
    std::vector<int> ids;
    for (int row = 1; row < form_->TransGrid->RowCount(); ++row)
      if (!form_->TransGrid->Cells(4, row).empty()) ids.push_back(std::stoi(form_->TransGrid->Cells(0, row)));
    return ids;
  }
  std::string result() const { return form_->ResultLabel->Caption(); }

  // Runs `act` once, from inside the exchange's wait, as soon as the progress dialog is
  // on screen.
  void whileWaiting(std::function<void()> act) {
    auto* poll = new QTimer(form_->Handle());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act = std::move(act)] {
      if (!dialogShown()) return;
      poll->stop();
      poll->deleteLater();
      act();
    });
    poll->start();
  }

  // Processes events until `done` holds, with a generous guard against a hang.
  static bool waitFor(const std::function<bool()>& done, std::chrono::seconds guard = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      vcl::ProcessMessages();
    }
    return true;
  }

  host::testing::ScopedPrefix prefix_;

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TExecForm> exec_;
};

}  // namespace cashdrill::testing
