// The window's save and `velcor set` give the same file for the same change.
#include <cstdlib>
#include <sstream>

#include "EditorFixture.h"
#include "cli/SettingsCommands.h"

namespace velcor::testing {
namespace {

using namespace vcl::testing;

// Each case edits the same base file once in the window and once with `set`, and the two files
// must match byte for byte; base carries an unknown [Extra] section and TimingMDB=25, above the
// track bar's maximum, so both ways are compared on those too.
TEST_F(EditorTest, SetWritesWhatTheWindowSaves) {
  ports({1, 2, 3, 4});
  const std::string base =
      "[Main Settings]\r\nTCP Port for Link=2000\r\n[Extra]\r\nkept=1\r\n"
      "[Contact]\r\ncomPort=COM2\r\nCOM_baudRate=9600\r\n[External Control]\r\nCOM Port=3\r\n"
      "[Vending]\r\nHoldApproveTimeout=10\r\nTimingMDB=25\r\n";
  // The set member holds the arguments for `velcor set`, some of which name the section before a
  // dot.
  const struct Case {
    const char* name;
    const char* edition;
    std::function<void(TForm1&)> edit;
    std::vector<std::string> set;
  } cases[] = {
      {"a typed port", "plain",
       [](TForm1& f) {
         f.PageControl1->SetActivePageIndex(1);
         Focus(*f.TCPPortEdit);
         f.TCPPortEdit->SetSelStart(4);
         Type(*f.TCPPortEdit, "1");
       },
       {"TCP Port for Link=20001"}},
      {"a value over its limit", "vending",
       [](TForm1& f) {
         f.PageControl1->SetActivePageIndex(2);
         SelectAll(*f.RestoreSessionTimeout);
         Paste(*f.RestoreSessionTimeout, "45");
       },
       {"HoldApproveTimeout=45"}},
      {"a PIN pad and its length", "plain",
       [](TForm1& f) {
         // Item 2 of the PIN pad list is ZT598M, whose PIN WK IDX a save writes as "3", although
         // set names only NAME and MAX PIN LENGTH.
         Choose(*f.CB_EPP, 2);
         f.MaxPin_Length->SetValue(9);
       },
       {"EPP.NAME=ZT598M", "MAX PIN LENGTH=9"}},
      {"Default rate and server loading", "plain",
       [](TForm1& f) {
         // Item 0 is Default, which a save removes from the file instead of writing, so `set
         // COM_baudRate=Default` has to leave no key either for the files to match.
         Choose(*f.MC_Rider_BaudList, 0);
         f.PageControl1->SetActivePageIndex(1);
         Click(*f.MakeOfflineCB);
         Paste(*f.IPAdr, "10.1.2.3");
       },
       {"COM_baudRate=Default", "Loader Offline=0", "Loader TCP Address=10.1.2.3"}},
      {"SELECT FIRST", "vending",
       [](TForm1& f) {
         f.PageControl1->SetActivePageIndex(2);
         ClickItem(*f.VendMode_BG, 1);
       },
       {"Vending.Mode=SELECT FIRST"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("VELCOR_EDITION", c.edition, 1);
    writeIni(base);
    TForm1& f = open(*parseEdition(c.edition));
    ShowForm(f);
    c.edit(f);
    // An enabled save button shows that the edit counted as a change; a disabled one afterwards
    // shows that the save went through.
    ASSERT_TRUE(f.SaveBtn->Enabled());
    Click(*f.SaveBtn);
    ASSERT_FALSE(f.SaveBtn->Enabled());
    const std::string byWindow = host::readFile(iniPath());
    close();

    writeIni(base);
    std::vector<std::string> args{"set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    std::ostringstream out, err;
    ASSERT_EQ(runSettingsCommand(args, program(), out, err), 0) << err.str();
    EXPECT_EQ(host::readFile(iniPath()), byWindow);
  }
  ::unsetenv("VELCOR_EDITION");
}

}  // namespace
}  // namespace velcor::testing
