#pragma once
// The emulator's windows against the real payment component, registered in a machine
// prefix of the test's own, and the real simulator on a loopback port.
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "RunForm/RunForm.h"
#include "TempDir.h"
#include "host/com.h"
#include "zenthor/testing.h"

namespace cashdrill {

// Records message boxes like ModalAnswers and also runs `atBox` the moment one opens.
class WatchedAnswers : public t::ModalAnswers {
 public:
  std::function<void()> atBox;
  void MessageBoxOpened(QMessageBox& box) override {
    if (atBox) atBox();
    ModalAnswers::MessageBoxOpened(box);
  }
};

class RunTest : public EmulatorTest {
 protected:
  static void SetUpTestSuite() { host::com::initialize(); }

  void SetUp() override {
    ASSERT_EQ(std::system(COMREG " " KESTLINK_LIBRARY " >/dev/null"), 0);
    EmulatorTest::SetUp();
  }

  TExecForm& dialog() const { return *form->ExecForm; }
  bool dialogShown() const { return form->ExecForm->Handle()->isVisible(); }

  void connectTo(const zenthor::testing::Simulator& simulator) { form->PostPort->SetText(simulator.portText()); }
  void run() { t::Click(*form->BtnExec); }

  void setRequest(int id, const std::string& value) { form->TransGrid->SetCells(3, RowOf(id), value); }
  std::string Response(int id) const { return form->TransGrid->Cells(4, RowOf(id)); }
  // IDs whose response cell is not empty.
  std::vector<int> shownResponses() const {
    std::vector<int> ids;
    for (int row = 1; row < form->TransGrid->RowCount(); ++row)
      if (!form->TransGrid->Cells(4, row).empty()) ids.push_back(std::stoi(form->TransGrid->Cells(0, row)));
    return ids;
  }
  std::string result() const { return form->ResultLabel->Caption(); }

  // Runs `act` once, from inside the exchange's wait: once the progress dialog is on
  // screen and the cancel poll runs, both of which the run starts right before it waits.
  void whileWaiting(std::function<void()> act) {
    auto* poll = new QTimer(form->Handle());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act = std::move(act)] {
      if (!dialogShown() || !form->Timer1->Enabled()) return;
      poll->stop();
      poll->deleteLater();
      act();
    });
    poll->start();
  }

  // Processes events until `done` holds, with a generous guard against a hang.
  static bool waitFor(const std::function<bool()>& done, std::chrono::seconds guard = std::chrono::seconds(90)) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      vcl::ProcessMessages();
    }
    return true;
  }

  host::testing::ScopedPrefix prefix;
};

}  // namespace cashdrill
