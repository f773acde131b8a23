// Saving: the checks, the files written, the terminal ID in the parameter database.
#include <chrono>
#include <thread>

#include "EditorFixture.h"
#include "VelcorProcess.h"
#include "host/registry.h"
#include "rules/Design.h"

namespace velcor::testing {
namespace {

using namespace vcl::testing;

// Adds a helper that presses Save the way a user would and records each message box it raises.
class EditorSave : public EditorTest {
 protected:
  // Presses Save, answering each box with OK; returns what the boxes said.
  std::vector<ModalRecord> save(std::size_t boxes = 0) {
    // Answers are queued and boxes recorded only while this object lives, so every box must appear
    // within this call.
    ModalAnswers answers;
    for (std::size_t i = 0; i < boxes; ++i) answers.PressButton(vcl::IDOK);
    // Save is enabled by hand so that a click runs the save even when no control was edited.
    form().SaveBtn->SetEnabled(true);
    Click(*form().SaveBtn);
    return answers.Seen();
  }
};

// Each case breaks one check. The save must then raise exactly one error box, leave the file
// untouched, keep Save enabled, and move to the offending field's page, or stay on the current
// page when page is -1.
TEST_F(EditorSave, ChecksStopTheSave) {
  struct Case {
    const char* name;
    Edition edition;
    std::function<void(TForm1&)> edit;
    int page;  // -1: the page stays
    const char* message;
  } cases[] = {
      {"short TID", {}, [](TForm1& f) { f.TID->SetText(" T00001 "); }, 0,
       "Неверный \"Идентификатор устройства\".\rИдентификатор должен состоять из 8 букв (цифр)."},
      {"time-out 4", {}, [](TForm1& f) { f.ResponseTimeout->SetText("4"); }, 1,
       "Неверное \"Макс. время ожидания ответа от хоста\".\rЗначение должно быть больше 4 сек."},
      {"empty time-out", {}, [](TForm1& f) { f.ResponseTimeout->SetText(""); }, 1,
       "Неверное \"Макс. время ожидания ответа от хоста\".\rЗначение должно быть больше 4 сек."},
      {"same reader port", {}, [](TForm1& f) {
         // Index 3 is the same port in both lists, since every list is filled from the same ports.
         f.ExtTerm_PC->SetItemIndex(3);
         f.MC_RiderCBox->SetItemIndex(3);
       }, -1, "COM порты контактного и бесконтактного ридеров совпадают"},
      {"MDB and printer", {true, false, false}, [](TForm1& f) {
         // The last item of each list is USB. Two readers may share USB (see AcceptedEdgeValues),
         // but the MDB bus and the printer may not.
         f.MDB_RiderCBox->SetItemIndex(f.MDB_RiderCBox->Items().Count() - 1);
         f.Prn_CBox->SetItemIndex(f.Prn_CBox->Items().Count() - 1);  // USB is not exempt here
       }, -1, "COM порты принтера и MDB-шины совпадают"},
      {"printer and contactless", {true, false, false}, [](TForm1& f) { f.Prn_CBox->SetItemIndex(1); }, -1,
       "COM порты принтера и бесконтактного ридера совпадают"},
      {"same SAM readers", {}, [](TForm1& f) {
         // SAM reader names are compared as typed text, so any equal non-empty names trip the
         // check.
         f.ScReader_CB->SetText("Reader A");
         f.ScReaderPark_CB->SetText("Reader A");
       }, -1, "Cовпадают имена модуля шифрования и модуля шифр. парковочных карт"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n");
    TForm1& f = open(c.edition);
    ShowForm(f);
    c.edit(f);
    // Starts on page 2 with vending and page 1 without. The TID case must then move the window to
    // page 0 for its check to pass.
    f.PageControl1->SetActivePageIndex(2 - (c.edition.vending ? 0 : 1));
    int before = f.PageControl1->ActivePageIndex();
    // One OK is queued, for the single error box.
    auto seen = save(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Ошибка конфигуратора");
    EXPECT_EQ(seen[0].text, c.message);
    EXPECT_EQ(seen[0].icon, vcl::TMsgIcon::Error);
    // The error box is shown topmost.
    EXPECT_TRUE(seen[0].topmost);
    EXPECT_EQ(f.PageControl1->ActivePageIndex(), c.page < 0 ? before : c.page);
    EXPECT_EQ(readIni(), "[Main Settings]\r\nTCP Port for Link=2000\r\n");
    EXPECT_TRUE(f.SaveBtn->Enabled());
  }
}

// A time-out of 5 is the lowest value the "more than 4" rule accepts.
TEST_F(EditorSave, AcceptedEdgeValues) {
  TForm1& f = open();
  f.ResponseTimeout->SetText("5");
  f.ExtTerm_PC->SetItemIndex(f.ExtTerm_PC->Items().Count() - 1);
  // Both readers set to USB pass the same-port check.
  f.MC_RiderCBox->SetItemIndex(f.MC_RiderCBox->Items().Count() - 1);  // both USB
  EXPECT_TRUE(save().empty());
  // A save that succeeds turns Save off again.
  EXPECT_FALSE(f.SaveBtn->Enabled());
}

TEST_F(EditorSave, FileLayoutKeepsWhatTheEditorDoesNotManage) {
  writeIni(
      "[Contact]\r\nCOM_baudRate=9600\r\ncomPort=COM2\r\n[Script]\r\nNum Lines=1\r\nLine1=ATZ\r\n"
      "[Config Settings]\r\nType Online Connect=2\r\n[Extra]\r\nkey=value\r\n");
  TForm1& f = open();
  // Selecting Default for the baud rate removes COM_baudRate from [Contact] instead of writing a
  // value.
  f.MC_Rider_BaudList->SetItemIndex(0);  // Default: the key goes
  save();
  // Sections and keys the editor does not manage ([Script], [Extra], Type Online Connect) stay in
  // their places. Managed keys are added after the existing keys of their section, and new
  // sections follow the existing ones. comPort gains the "\\.\" prefix, and each section ends with
  // a blank line.
  EXPECT_EQ(readIni(),
            "[Contact]\r\ncomPort=\\\\.\\COM2\r\n\r\n"
            "[Script]\r\nNum Lines=1\r\nLine1=ATZ\r\n\r\n"
            "[Config Settings]\r\nType Online Connect=2\r\nScR Park Name=\r\nNum reply reversal=0\r\nParkID=0\r\n"
            "BinRange=30000000\r\nLoader TID=T0000001\r\nLoader TCP Address=\r\nLoader TCP Port=\r\n"
            "Loader Offline=1\r\nLoader HyperTMS=0\r\nHyperTMS SSL=0\r\nResponse Timeout=30\r\n\r\n"
            "[Extra]\r\nkey=value\r\n\r\n"
            "[Main Settings]\r\nLog Transactions=1\r\nShort Log=0\r\nTCP Port for Link=2000\r\nScR Name=\r\n\r\n"
            "[Contactless]\r\nCOM Port=1\r\nScreen=0\r\nBaudrate=19200\r\n\r\n"
            "[External Control]\r\nCOM Port=\r\n\r\n"  // no vending page: the bus ports are empty
            "[Printer]\r\nCOM Port=\r\n\r\n"
            "[EPP]\r\nNAME=Отсутствует\r\nPIN WK IDX=0\r\nSTART AREA=0\r\nMAX PIN LENGTH=4\r\n\r\n"
            "[Vending]\r\nMode=CREDIT FIRST\r\nMaxAmount=3000\r\nScaleUnit=1\r\nHoldPreselectTimeout=8\r\n"
            "DispenseTimeout=5\r\nSessionTimeout=30\r\nHoldApproveTimeout=15\r\nTimingMDB=3\r\n"
            "AlwaysCancelSession=1\r\nVendPolling=1\r\n\r\n");
}

TEST_F(EditorSave, RoundTripOfEveryKindOfField) {
  // The lists become none, COM1, COM2, COM3, COM5, USB. Index 3 is therefore COM3 and index 4 is
  // COM5.
  ports({1, 2, 3, 5});
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n");
  // The vending and parking edition enables the bus ports and the parking fields, so every kind of
  // field is saved.
  TForm1& f = open({true, true, false});
  f.TCPPortEdit->SetText("2001");
  f.ExtTerm_PC->SetItemIndex(3);  // COM3
  f.BaudRG->SetItemIndex(0);
  f.RiderLCD_CB->SetChecked(true);
  // EPP index 2 is ZT598M, as the reload shows.
  f.CB_EPP->SetItemIndex(2);
  f.MaxPin_Length->SetValue(7);
  f.BinRange->SetText("12345678");
  f.VendMode_BG->SetItemIndex(2);
  f.VendScale_BG->SetItemIndex(0);
  f.TimingMDB->SetPosition(9);
  f.MDB_RiderCBox->SetItemIndex(4);
  f.NotCloseSessionCB->SetChecked(true);
  save();
  const std::string written = readIni();

  TForm1& g = open({true, true, false});
  EXPECT_EQ(g.TCPPortEdit->Text(), "2001");
  EXPECT_EQ(g.ExtTerm_PC->Text(), "COM3");
  EXPECT_EQ(g.BaudRG->ItemIndex(), 0);
  EXPECT_TRUE(g.RiderLCD_CB->Checked());
  EXPECT_EQ(g.CB_EPP->Text(), "ZT598M");
  EXPECT_EQ(g.MaxPin_Length->Value(), 7);
  EXPECT_EQ(g.BinRange->Text(), "12345678");
  EXPECT_EQ(g.VendMode_BG->ItemIndex(), 2);
  EXPECT_EQ(g.VendScale_BG->ItemIndex(), 0);
  EXPECT_EQ(g.TimingMDB->Position(), 9);
  EXPECT_EQ(g.MDB_RiderCBox->Text(), "COM5");
  EXPECT_TRUE(g.NotCloseSessionCB->Checked());
  // Saving the reloaded window unchanged must write the same bytes, so a load followed by a save
  // loses or reorders nothing.
  save();
  EXPECT_EQ(readIni(), written);
}

TEST_F(EditorSave, TerminalIdMovesWithItsFolder) {
  fs::create_directories(program() / "TMS/T0000001");
  host::writeFileAtomic(program() / "TMS/T0000001/data.par", "x");
  host::writeFileAtomic(program() / "TMS/BD.tms",
                        "[Terminals]\r\nTID Count=1\r\nTID1=T0000001\r\n[T0000001]\r\nfile=T0000001.par\r\n"
                        "path=dir/T0000001.dat\r\nother=plain\r\n");
  // The parameter database is read-only, and the save still rewrites it.
  host::setFileAttributes(program() / "TMS/BD.tms", host::kAttrReadOnly);
  // The target folder exists but is empty. The save removes it before moving the old folder to its
  // name.
  fs::create_directories(program() / "TMS/T0000002");  // empty: removed first
  TForm1& f = open();
  f.TID->SetText("T0000002");
  EXPECT_TRUE(save().empty());
  // Every T0000001 is replaced in the list, the section name and the values. Keys without the TID
  // stay as they are.
  EXPECT_EQ(host::readFile(program() / "TMS/BD.tms"),
            "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n\r\n"
            "[T0000002]\r\nfile=T0000002.par\r\npath=dir/T0000002.dat\r\nother=plain\r\n\r\n");
  // The old folder's file keeps its content under the new name, and the old folder is gone.
  EXPECT_EQ(host::readFile(program() / "TMS/T0000002/data.par"), "x");
  EXPECT_FALSE(fs::exists(program() / "TMS/T0000001"));
  EXPECT_NE(readIni().find("Loader TID=T0000002\r\n"), std::string::npos);
  EXPECT_FALSE(f.SaveBtn->Enabled());
}

TEST_F(EditorSave, TerminalFolderThatCannotMove) {
  fs::create_directories(program() / "TMS/T0000001");
  fs::create_directories(program() / "TMS/T0000002");
  host::writeFileAtomic(program() / "TMS/T0000002/kept.par", "y");
  // The database is expected to stay byte for byte as written here.
  const std::string database = "[Terminals]\r\nTID1=T0000001\r\n[T0000001]\r\nfile=T0000001.par\r\n";
  host::writeFileAtomic(program() / "TMS/BD.tms", database);
  TForm1& f = open();
  f.TID->SetText("T0000002");
  // The target folder holds kept.par, so the move fails. One OK is queued for the error box.
  auto seen = save(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Произошла ошибка при попытке изменить идентификатор устройства. Возможно в директории \"" +
                              (program() / "TMS/T0000002").string() +
                              "\" существуют файлы данных. Удалите в ней все файлы и повторите сохранение.");
  EXPECT_EQ(host::readFile(program() / "TMS/BD.tms"), database);
  EXPECT_TRUE(fs::exists(program() / "TMS/T0000001"));
  // Save stays enabled after the failure, so the user can retry once the folder is emptied.
  EXPECT_TRUE(f.SaveBtn->Enabled());
  EXPECT_NE(readIni().find("Loader TID=T0000002\r\n"), std::string::npos);  // the settings file is written first
}

TEST_F(EditorSave, UnwritableFiles) {
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n");
  // A read-only settings file makes the save fail.
  host::setFileAttributes(iniPath(), host::kAttrReadOnly);
  TForm1& f = open();
  f.TCPPortEdit->SetText("2002");
  auto seen = save(1);
  ASSERT_EQ(seen.size(), 1u);
  // The error box names the settings file, and the file keeps its old content.
  EXPECT_NE(seen[0].text.find("Tor-Mela.ini"), std::string::npos);
  EXPECT_EQ(readIni(), "[Main Settings]\r\nTCP Port for Link=2000\r\n");
  EXPECT_TRUE(f.SaveBtn->Enabled());
}

TEST_F(EditorSave, ContactReaderConfig) {
  const fs::path xml = prefix_.path() / "drive_c/Tmp/PCardConfig.xml";
  // Returns a pointer because the lambda's return type is deduced by value, and a reference result
  // would decay to a copy of the window.
  auto openWithParkReader = [&] {
    TForm1& f = open({false, true, false});
    f.ScReaderPark_CB->SetText("Park Reader");
    return &f;
  };

  // Missing file: its error, and nothing is written.
  openWithParkReader();
  // With no PCardConfig.xml, the save raises one error naming it.
  auto seen = save(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].text.find("PCardConfig.xml"), std::string::npos);
  // No settings file is written at all, so this check comes before anything else is saved.
  EXPECT_FALSE(fs::exists(iniPath()));

  fs::create_directories(xml.parent_path());
  host::writeFileAtomic(xml, "<Config>\r\n  <Contact_Reader Device=\"Old\"/>\r\n</Config>\r\n");
  openWithParkReader();
  EXPECT_TRUE(save().empty());
  // The reader element is rewritten with a tab indent and a Type attribute, and its device name is
  // replaced.
  EXPECT_EQ(host::readFile(xml), "<Config>\r\n\t<Contact_Reader Device=\"Park Reader\" Type=\"PC/SC\"/>\r\n</Config>\r\n");
  EXPECT_NE(readIni().find("ScR Park Name=Park Reader\r\n"), std::string::npos);

  // Read-only: the message, and the save goes on.
  host::setFileAttributes(xml, host::kAttrReadOnly);
  TForm1& f = *openWithParkReader();
  f.TCPPortEdit->SetText("2003");
  seen = save(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Ошибка сохранения имени парковочного smartcard-ридера");
  EXPECT_NE(readIni().find("TCP Port for Link=2003\r\n"), std::string::npos);
}

// What a user sees of every setting's control: text, check, selection, enabled.
std::vector<std::string> controlsOf(const TForm1& f) {
  std::vector<std::string> shown;
  // Walks every Control value below Control::None and looks each one up by its design name.
  for (int i = 0; i < static_cast<int>(Control::None); ++i) {
    const std::string name(design(static_cast<Control>(i)).name);
    vcl::TControl* control = FindControl(f, name);
    // A control may match several of the casts below, so each one that matches adds its part. A
    // control of none of these types shows only its name and enabled state.
    std::string state = name + (control->Enabled() ? " on: " : " off: ");
    if (auto* edit = dynamic_cast<vcl::TEdit*>(control)) state += edit->Text();
    if (auto* check = dynamic_cast<vcl::TCheckBox*>(control)) state += check->Checked() ? "checked" : "unchecked";
    if (auto* list = dynamic_cast<vcl::TComboBox*>(control)) state += std::to_string(list->ItemIndex()) + " " + list->Text();
    if (auto* radio = dynamic_cast<vcl::TRadioGroup*>(control)) state += std::to_string(radio->ItemIndex());
    if (auto* bar = dynamic_cast<vcl::TTrackBar*>(control)) state += std::to_string(bar->Position());
    shown.push_back(state);
  }
  return shown;
}

class EditorOutsideChange : public EditorSave {
 protected:
  void SetUp() override {
    EditorSave::SetUp();
    // With ports 1 to 3 present, the base file's COM2 is in the lists and stays selected.
    ports({1, 2, 3});
    writeIni(kBase);
  }
  // `velcor set ASSIGNMENTS...`, run to its end.
  void set(std::vector<std::string> assignments) {
    // "set" is put before the assignments. The child is run in the program folder and waited for,
    // and on failure the assertion prints its error output.
    assignments.insert(assignments.begin(), "set");
    ASSERT_EQ(exitStatus(startVelcor(assignments, program(), dir_ / "err")), 0) << host::readFile(dir_ / "err");
  }
  static constexpr const char* kBase = "[Main Settings]\r\nTCP Port for Link=2000\r\n[Contact]\r\ncomPort=COM2\r\n";
};

// Another program saved the file after the window read it: Save asks, naming the file,
// and writes nothing, writes over it (keeping what the editor does not manage), or loads
// it again, as the user says. The close prompt's save asks the same.
TEST_F(EditorOutsideChange, SaveAsksBeforeWritingOverIt) {
  // The window is shown so the close prompt behaves as on screen.
  TForm1& f = open();
  ShowForm(f);
  f.TCPPortEdit->SetText("2002");
  const std::string outside = std::string(kBase) + "[Config Settings]\r\nResponse Timeout=50\r\n[Extra]\r\nkey=1\r\n";
  // The file changes after the window loaded it and before anything was saved.
  writeIni(outside);

  {
    ModalAnswers answers;
    // The first box is the close prompt's "save changes?", and Yes sends it into the save. The
    // second is the outside-change box, and Cancel there writes nothing and keeps the window open.
    answers.PressButton(vcl::IDYES);     // save the changes?
    answers.PressButton(vcl::IDCANCEL);  // the file changed meanwhile
    Click(*f.BitBtn1);
    ASSERT_EQ(answers.Seen().size(), 2u);
    const ModalRecord& box = answers.Seen()[1];
    EXPECT_EQ(box.caption, "  Подтверждение");
    EXPECT_EQ(box.text, "Файл настроек \"" + iniPath().string() +
                            "\" изменён другой программой после того, как конфигуратор его загрузил.\r\r"
                            "Да — записать поверх него настройки из окна,\r"
                            "Нет — загрузить файл заново (изменения в окне будут потеряны),\r"
                            "Отмена — ничего не записывать.");
    EXPECT_EQ(box.icon, vcl::TMsgIcon::Warning);
    EXPECT_EQ(box.buttons, (std::vector<int>{vcl::IDYES, vcl::IDNO, vcl::IDCANCEL}));
    // Cancel is the default button, so pressing Enter writes nothing.
    EXPECT_EQ(box.defaultButton, vcl::IDCANCEL);
    EXPECT_TRUE(f.Visible());
    EXPECT_TRUE(f.SaveBtn->Enabled());
    EXPECT_EQ(readIni(), outside);
  }
  {
    ModalAnswers answers;
    // Yes writes the window's values over the file: the window's Response Timeout of 30 replaces
    // the outside 50, and the outside [Extra] section is kept.
    answers.PressButton(vcl::IDYES);
    Click(*f.SaveBtn);
    EXPECT_EQ(answers.Seen().size(), 1u);
    const std::string written = readIni();
    EXPECT_NE(written.find("TCP Port for Link=2002\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Response Timeout=30\r\n"), std::string::npos) << written;  // the window's
    EXPECT_NE(written.find("[Extra]\r\nkey=1\r\n"), std::string::npos) << written;
    EXPECT_FALSE(f.SaveBtn->Enabled());
  }
  f.TCPPortEdit->SetText("2003");
  // The window's own save updates what it remembers of the file, so the next save asks nothing.
  EXPECT_TRUE(save().empty());  // its own save is no outside change
  EXPECT_NE(readIni().find("TCP Port for Link=2003\r\n"), std::string::npos);
}

// Loading again shows what a window opened on the file now would show, whatever the
// user had changed, and leaves nothing to save.
TEST_F(EditorOutsideChange, LoadingAgainShowsTheFileAsItIsNow) {
  TForm1& f = open();
  f.TCPPortEdit->SetText("2002");
  f.MakeOfflineCB->SetChecked(false);
  // The base file has no loader address, so loading again must clear this value to match a freshly
  // opened window.
  f.IPAdr->SetText("10.0.0.1");  // a value loading leaves alone when the file has none
  f.RiderLCD_CB->SetChecked(true);
  set({"Response Timeout=50", "Contactless.Baudrate=57600"});
  const std::string outside = readIni();

  ModalAnswers answers;
  // No loads the file again and drops the window's edits.
  answers.PressButton(vcl::IDNO);
  Click(*f.SaveBtn);
  EXPECT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(readIni(), outside);
  EXPECT_FALSE(f.SaveBtn->Enabled());
  EXPECT_EQ(f.ResponseTimeout->Text(), "50");
  const auto reloaded = controlsOf(f);
  // Every control, enabled state included, must match a window opened on the file now.
  EXPECT_EQ(reloaded, controlsOf(open()));
}

// The window's Save and a `velcor set` at the same time, on one file: whichever comes
// second builds on the first, or, when the set came first, the window asks (here: load it
// again, then save once more). Never is a change lost without a question.
TEST_F(EditorOutsideChange, RacingASet) {
  int asked = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round uses its own values so a stale result cannot pass, for example round 5 uses port
    // 3005 and time-out 45.
    const std::string port = std::to_string(3000 + round), timeout = std::to_string(40 + round);
    TForm1& f = open();
    f.TCPPortEdit->SetText(port);
    // The set starts without waiting, so it races the click below.
    const pid_t racing = startVelcor({"set", "Response Timeout=" + timeout}, program(), dir_ / "err");
    // Later rounds click later, so that the set comes first in some, second in others;
    // what is checked holds for every order.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * round));
    ModalAnswers answers;
    // No is queued in case the outside-change box appears, and it loads the set's file again.
    answers.PressButton(vcl::IDNO);
    Click(*f.SaveBtn);
    ASSERT_EQ(exitStatus(racing), 0) << host::readFile(dir_ / "err");
    // When Withdraw() returns 0, the test treats the queued No as used, meaning the window asked
    // and reloaded. The port edit was lost, so it is typed again and saved with no box expected.
    if (answers.Withdraw() == 0) {
      ++asked;
      EXPECT_EQ(f.ResponseTimeout->Text(), timeout);
      f.TCPPortEdit->SetText(port);
      Click(*f.SaveBtn);
    }
    // In every order, the file ends with both the window's port and the set's time-out.
    const std::string written = readIni();
    EXPECT_NE(written.find("TCP Port for Link=" + port + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Response Timeout=" + timeout + "\r\n"), std::string::npos) << written;
  }
  // Records how many rounds asked, since the timing decides which order each round took.
  RecordProperty("asked", asked);
}

}  // namespace
}  // namespace velcor::testing
