#pragma once
// The emulator's windows, made by the program's own creation call, shown offscreen,
// and freed after each test.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "CurrencySel/CurrencySel.h"
#include "Emul/Emul.h"
#include "POSEntrySel/POSEntrySel.h"
#include "RunForm/RunForm.h"
#include "app/App.h"
#include "host/paths.h"
#include "vcl/testing/Harness.h"

namespace cashdrill {

namespace t = vcl::testing;

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programDir.isValid());
    host::setProgramFolder(programDir.path().toStdString());
    form = CreateCashdrillForms();
    t::ShowForm(*form);
  }
  void TearDown() override {
    delete form->CurrencySelect;
    delete form->ExecForm;
    delete form->POSEntrySelect;
    delete form;
    host::setProgramFolder({});
  }

  // Clicks catalogue row `op` (1..14) as the user does.
  void ChooseOperation(int op) { t::ClickCell(*form->OpsGrid, 1, op); }
  // The TransGrid row of a field ID, or -1.
  int RowOf(int id) const {
    for (int r = 1; r < form->TransGrid->RowCount(); ++r)
      if (form->TransGrid->Cells(0, r) == std::to_string(id)) return r;
    return -1;
  }
  std::string Request(int id) const { return form->TransGrid->Cells(3, RowOf(id)); }
  void ClickRequest(int id) { t::ClickCell(*form->TransGrid, 3, RowOf(id)); }

  QTemporaryDir programDir;
  TForm1* form = nullptr;
};

}  // namespace cashdrill
