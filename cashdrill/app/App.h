#pragma once
// The program's windows and its run.

namespace cashdrill {

class TForm1;

// Creates the program's windows in their order, owned by vcl::Application (which must
// exist): the main window TForm1 (it shows the first operation as it is created), the
// entry mode picker, the progress dialog and the currency picker. Returns the main window. Tests and tools
// use this as the program does.
TForm1* CreateCashdrillForms();

// Runs the emulator until its main window closes; the exit code of the program. With
// CASHDRILL_SCREENSHOTS set to a folder it saves a picture of the main window and of
// its pickers there instead and ends; with CASHDRILL_RUN=1 as well, the main window first
// runs its operation ("Оплата") once, as a press of "Выполнить" does, and its picture shows
// the result; with CASHDRILL_SUITE=file instead, it opens that suite, runs all its steps
// and shows the first one again with its marks.
int runCashdrill(int argc, char** argv);

}  // namespace cashdrill
