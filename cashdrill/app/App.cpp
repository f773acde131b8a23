/*
 * Builds the emulator's windows and runs the program in one of two ways: as the interactive event
 * loop, or, when the screenshot variable is set, as a single pass that drives the main window and
 * saves pictures of it. runCashdrill sets up the Qt and VCL application objects, initialises COM
 * on this thread, registers the payment component if it is missing, and creates the forms through
 * CreateCashdrillForms. In the screenshot path saveScreenshots then shows each window in turn and
 * writes one PNG per window.
 */
#include "app/App.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CurrencySel/CurrencySel.h"
#include "Emul/Emul.h"
#include "POSEntrySel/POSEntrySel.h"
#include "RunForm/RunForm.h"
#include "core/Registration.h"
#include "host/com.h"
#include "vcl/Vcl.h"

namespace cashdrill {
namespace {

bool Save(vcl::TForm& form, const std::filesystem::path& file) {
  // Pending events are processed first so that the window is laid out and painted before it is
  // captured.
  vcl::ProcessMessages();
  return vcl::SaveScreenshotAndReport(form, file, "cashdrill");
}

int saveScreenshots(TForm1& main, const std::filesystem::path& folder) {
  // The error_code overload keeps create_directories from throwing, and its result is not checked
  // here.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  main.Show();
  bool ok = Save(main, folder / "cashdrill-main.png");
  // The main window's two pickers are each shown only for their capture and then hidden, and each
  // file name comes from the form's Name.
  for (vcl::TForm* picker : {static_cast<vcl::TForm*>(main.POSEntrySelect), static_cast<vcl::TForm*>(main.CurrencySelect)}) {
    picker->Show();
    // Save comes before && so that each picker is still captured after an earlier failure, and ok
    // stays false once any save fails.
    ok = Save(*picker, folder / ("cashdrill-" + picker->Name() + ".png")) && ok;
    picker->Hide();
  }
  return ok ? 0 : 1;
}

}  // namespace

TForm1* CreateCashdrillForms() {
  auto* main = vcl::Application->CreateForm<TForm1>();
  main->POSEntrySelect = vcl::Application->CreateForm<TPOSEntrySelect>();
  main->ExecForm = vcl::Application->CreateForm<TExecForm>();
  main->CurrencySelect = vcl::Application->CreateForm<TCurrencySelect>();
  return main;
}

int runCashdrill(int argc, char** argv) {
  QApplication app(argc, argv);
  vcl::TApplication application;
  application.SetTitle("Cashdrill");
  // The payment component's objects live on this thread, a single-threaded apartment.
  host::com::initialize(host::com::COINIT_APARTMENTTHREADED);
  // A registration failure is only reported, and the windows are still created.
  if (const std::string error = registerComponentIfMissing(installedComponent()); !error.empty())
    std::fprintf(stderr, "cashdrill: cannot register the payment component: %s\n", error.c_str());
  TForm1* main = CreateCashdrillForms();
  // In screenshot mode CASHDRILL_SUITE takes precedence over CASHDRILL_RUN, and the event loop
  // never runs.
  if (const char* folder = std::getenv("CASHDRILL_SCREENSHOTS"); folder && *folder) {
    if (const char* suite = std::getenv("CASHDRILL_SUITE"); suite && *suite) {
      main->Show();
      // A suite that cannot be opened ends the program with exit code 1 before any picture is
      // saved.
      if (const std::string error = main->OpenSuiteFile(suite); !error.empty()) {
        std::fprintf(stderr, "cashdrill: %s\n", error.c_str());
        return 1;
      }
      main->BtnRunRestClick(main->BtnRunRest);
      bool select = true;  // back to the first step, whose answer and marks show again
      main->StepsGridSelectCell(main->StepsGrid, 1, 1, select);
    } else if (const char* run = std::getenv("CASHDRILL_RUN"); run && std::string(run) == "1") {
      main->Show();
      main->BtnExecClick(main->BtnExec);
    }
    return saveScreenshots(*main, folder);
  }
  return application.Run();
}

}  // namespace cashdrill
