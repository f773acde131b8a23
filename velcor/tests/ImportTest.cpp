// The parameter database import, from the button on the "Параметры" page: real
// folders, the folder chooser and the terminal choice answered as a user would.
#include "EditorFixture.h"
#include "SelTermUnit/SelTermUnit.h"
#include "Unit3/Unit3.h"

namespace velcor::testing {
namespace {

using namespace vcl::testing;

// Prefix of the error text for a description file that fails its checks. Each case appends the
// file name in quotes, spelled exactly as it is stored, so "b.TMS" keeps its upper-case extension.
const std::string kBadFormat = "Неверный формат файла описания структуры данных: ";
const std::string kNotFoundLine = "Файлы данных не найдены в указанной директории.";

// src() is a scratch source folder under the fixture's dir_. tms() is the TMS folder under the
// program folder, where an import installs the description and data files.
class Import : public EditorTest {
 protected:
  fs::path src() const { return dir_ / "src"; }
  fs::path tms() const { return program() / "TMS"; }

  // A text file given in UTF-8, stored as Windows-1251.
  static void put(const fs::path& file, const std::string& text) {
    // Parent folders are created first, so a nested path such as src/T0000003/keys/k.bin can be
    // written in one call.
    fs::create_directories(file.parent_path());
    host::writeFileAtomic(file, host::cp1251::fromUtf8(text));
  }
  // Reverses the encoding done by put, so expected contents can be written in UTF-8, Cyrillic
  // included.
  static std::string text(const fs::path& file) { return host::cp1251::toUtf8(host::readFile(file)); }

  TForm1& openService() { return open({.service = true}); }

  // Presses the import button on its page, the way the user reaches it.
  void pressImport() {
    TForm1& f = form();
    ShowForm(f);
    // The import button sits on the ConnectSet page. The page is activated and pending messages
    // are processed before the click, so the click reaches a shown button.
    f.PageControl1->SetActivePage(f.ConnectSet);
    vcl::ProcessMessages();
    Click(*f.ImportBtn);
  }

  // Form3 is created by the first import, so the pointer is checked before its visibility. A
  // hidden window counts as not shown.
  bool importWindowShown() { return form().Form3 && form().Form3->Handle()->isVisible(); }
  std::vector<std::string> importLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < form().Form3->Memo1->Lines().Count(); ++i) lines.push_back(form().Form3->Memo1->Lines()[i]);
    return lines;
  }

  // Picks item `index` of the terminal choice (none when -1) and presses OK.
  static std::function<void(vcl::TForm&)> pick(int index) {
    // The index is captured by value because the returned function runs later, when the terminal
    // choice opens. The radio group and the OK button are found by their component names.
    return [index](vcl::TForm& dialog) {
      if (index >= 0) ClickItem(Find<vcl::TRadioGroup>(dialog, "RG"), index);
      Click(Find<vcl::TButton>(dialog, "Button1"));
    };
  }
};

// Each case rebuilds the source and TMS folders, rewrites the settings file and opens the service
// edition again. No state carries between cases except what the checks below prove unchanged.
TEST_F(Import, ChecksBeforeTheChoiceEndWithTheirMessageAndChangeNothing) {
  const std::string settings = "[Config Settings]\r\nLoader TID = T0000001\r\n";
  const std::string database = "[Terminals]\r\nTID1=T0000001\r\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path& src)> make;
    std::string message;  // empty: no box at all
    bool cancel = false;
  } cases[] = {
      {"chooser cancelled", [](const fs::path&) {}, "", true},
      {"no description file",
       [](const fs::path& s) {
         put(s / "data.txt", "x");
         fs::create_directories(s / "folder.tms");
       },
       "В указанной директории отсутствует файл, описывающий структуру данных ( *.tms )"},
      {"count missing", [](const fs::path& s) { put(s / "a.tms", "[Terminals]\r\nTID1=T0000002\r\n"); },
       kBadFormat + "\"a.tms\""},
      {"count 0", [](const fs::path& s) { put(s / "b.TMS", "[Terminals]\r\nTID Count=0\r\nTID1=T0000002\r\n"); },
       kBadFormat + "\"b.TMS\""},
      {"count not a number",
       [](const fs::path& s) { put(s / "c.tms", "[Terminals]\r\nTID Count=abc\r\nTID1=T0000002\r\n"); },
       kBadFormat + "\"c.tms\""},
      {"count negative", [](const fs::path& s) { put(s / "d.tms", "[Terminals]\r\nTID Count=-1\r\nTID1=X\r\n"); },
       kBadFormat + "\"d.tms\""},
      {"huge count, only empty entries",
       [](const fs::path& s) { put(s / "e.tms", "[Terminals]\r\nTID Count=100000\r\nTID1=\r\nTID2= \r\n"); },
       kBadFormat + "\"e.tms\""},
      {"binary",
       [](const fs::path& s) {
         // The bytes include NULs, so the string is built with an explicit length. sizeof minus
         // one keeps every embedded NUL and drops only the terminating one.
         static const char bytes[] = "\0\x01\xff[Terminals\0]\r\n\x98TID Count=\x01\n";
         host::writeFileAtomic(s / "f.tms", std::string(bytes, sizeof bytes - 1));
       },
       kBadFormat + "\"f.tms\""},
      {"too big for a description",
       [](const fs::path& s) {
         put(s / "g.tms", "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n");
         // 17 << 20 is 17,825,792 bytes. resize_file pads an otherwise valid description with zero
         // bytes, so only its size separates this case from a good one.
         fs::resize_file(s / "g.tms", 17 << 20);
       },
       kBadFormat + "\"g.tms\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(src());
    fs::remove_all(tms());
    fs::create_directories(src());
    c.make(src());
    writeIni(settings);
    TForm1& f = openService();

    ModalAnswers answers;
    // A cancelled chooser gets one default answer and produces no further modal. Every other case
    // answers the chooser with the source folder and then presses OK on the error box.
    if (c.cancel) {
      answers.AnswerForm();
    } else {
      answers.ChooseFolder(src().string());
      answers.PressButton(vcl::IDOK);
    }
    pressImport();

    // In the error cases, index 0 is the folder chooser and index 1 is the error box under test.
    ASSERT_EQ(answers.Seen().size(), c.cancel ? 1u : 2u);
    if (!c.cancel) {
      const ModalRecord& box = answers.Seen()[1];
      EXPECT_EQ(box.caption, "Ошибка конфигуратора");
      EXPECT_EQ(box.text, c.message);
      EXPECT_EQ(box.icon, vcl::TMsgIcon::Error);
      EXPECT_EQ(box.buttons, std::vector<int>{vcl::IDOK});
      EXPECT_TRUE(box.topmost);
    }
    EXPECT_FALSE(importWindowShown());
    EXPECT_EQ(fs::is_directory(tms()), !c.cancel);  // made on the way, and kept
    EXPECT_FALSE(fs::exists(tms() / "BD.tms"));
    EXPECT_EQ(readIni(), settings);
    // The settings on disk are unchanged, and the editor has nothing pending to save.
    EXPECT_FALSE(f.SaveBtn->Enabled());
  }

  // The TMS folder, or a folder holding it, is no source: the import would change it.
  put(tms() / "BD.tms", database);
  put(tms() / "x.tms", "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n");
  // tms() is the TMS folder itself and program() is the folder that holds it. Both are refused
  // with the same message, and neither BD.tms nor x.tms is touched.
  for (const fs::path& source : {tms(), program()}) {
    SCOPED_TRACE(source);
    ModalAnswers answers;
    answers.ChooseFolder(source.string());
    answers.PressButton(vcl::IDOK);
    pressImport();
    ASSERT_EQ(answers.Seen().size(), 2u);
    EXPECT_EQ(answers.Seen()[1].text,
              "Каталог с файлами данных не может совпадать с подкаталогом \"TMS\", лежать в нём или содержать его");
    EXPECT_EQ(text(tms() / "BD.tms"), database);
    EXPECT_TRUE(fs::exists(tms() / "x.tms"));
  }
}

TEST_F(Import, TheChoiceOffersTheFirstEntriesInThreeColumnsWithNoneSelected) {
  // TID Count says 2 while three entries exist. The choice below offers only T0000002 and
  // T0000003, so the count, not the number of entries, limits what is offered.
  put(src() / "p.tms", "[Terminals]\r\nTID Count=2\r\nTID1=T0000002\r\nTID2=T0000003\r\nTID3=T0000004\r\n");
  writeIni("[Config Settings]\r\nLoader TID=T0000001\r\n");
  TForm1& f = openService();

  // Cancel, and OK with nothing selected, end the import silently; a choice made in the
  // dialog does not carry over to the next. A press of the import button meanwhile
  // starts no second import.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    ModalAnswers answers;
    answers.ChooseFolder(src().string());
    answers.AnswerForm([ok, &f](vcl::TForm& dialog) {
      f.ImportBtnClick(f.ImportBtn);
      auto& group = Find<vcl::TRadioGroup>(dialog, "RG");
      EXPECT_EQ(dialog.Caption(), "Укажите требуемый идентификатор устройства");
      std::vector<std::string> items;
      for (int i = 0; i < group.Items().Count(); ++i) items.push_back(group.Items()[i]);
      EXPECT_EQ(items, (std::vector<std::string>{"T0000002", "T0000003"}));
      EXPECT_EQ(group.Columns(), 3);
      EXPECT_TRUE(group.Handle()->font().bold());
      EXPECT_EQ(group.ItemIndex(), -1);
      // The cancel pass selects an item before pressing Button2 (cancel). The OK pass that follows
      // then checks that ItemIndex is back to -1.
      if (!ok) ClickItem(group, 1);
      Click(Find<vcl::TButton>(dialog, ok ? "Button1" : "Button2"));
    });
    pressImport();
    ASSERT_EQ(answers.Seen().size(), 2u);
    // The second modal is the SelTermForm dialog itself. No message box follows it on either pass.
    EXPECT_FALSE(answers.Seen()[1].messageBox);
    EXPECT_EQ(answers.Seen()[1].name, "SelTermForm");
    EXPECT_FALSE(importWindowShown());
    // Nothing is copied: the description appears neither under its own name nor as BD.tms.
    EXPECT_FALSE(fs::exists(tms() / "p.tms"));
    EXPECT_FALSE(fs::exists(tms() / "BD.tms"));
  }
}

TEST_F(Import, PickingTheSecondTerminalInstallsItsDatabaseAndMakesItTheLoaderTid) {
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n[Config Settings]\r\nLoader TID=T0000001\r\n");
  put(tms() / "BD.tms", "[Terminals]\r\nTID Count=1\r\nTID1=T0000001\r\n");
  put(tms() / "T0000001" / "old.dat", "old");
  put(tms() / "T0000002" / "a.par", "stale");  // overwritten without a question
  put(src() / "params.tms",
      "[Terminals]\r\nTID Count=2\r\nTID1=T0000002\r\nTID2=T0000003\r\n\r\n[T0000003]\r\nName=Касса 3\r\n"
      "Data=T0000003.par\r\n");
  put(src() / "T0000002" / "a.par", "A");
  put(src() / "T0000003" / "T0000003.par", "B");
  put(src() / "T0000003" / "keys" / "k.bin", "K");
  TForm1& f = openService();
  // DatabasePath points at TMS/BD.tms, and the imported description is written there under that
  // name.
  ASSERT_EQ(f.DatabasePath, tms() / "BD.tms");
  EXPECT_EQ(f.FolderBrowser1->Title(), " Укажите каталог, содержащий файлы данных:");

  ModalAnswers answers;
  answers.ChooseFolder(src().string());
  // Item 1 is T0000003, the second entry of params.tms.
  answers.AnswerForm(pick(1));
  pressImport();
  ASSERT_EQ(answers.Seen().size(), 2u);

  // Every TIDn value in the copy is replaced by the picked ID, while TID Count and the [T0000003]
  // section stay as they were. Each section is written back ending in a blank line.
  EXPECT_EQ(text(tms() / "BD.tms"),
            "[Terminals]\r\nTID Count=2\r\nTID1=T0000003\r\nTID2=T0000003\r\n\r\n[T0000003]\r\nName=Касса 3\r\n"
            "Data=T0000003.par\r\n\r\n");
  EXPECT_FALSE(fs::exists(tms() / "params.tms"));
  // An existing data file in TMS is replaced by the source's copy without a prompt.
  // T0000001/old.dat, which the source lacks, survives.
  EXPECT_EQ(host::readFile(tms() / "T0000002" / "a.par"), "A");
  EXPECT_EQ(host::readFile(tms() / "T0000003" / "T0000003.par"), "B");
  EXPECT_EQ(host::readFile(tms() / "T0000003" / "keys" / "k.bin"), "K");
  EXPECT_EQ(host::readFile(tms() / "T0000001" / "old.dat"), "old");
  EXPECT_TRUE(fs::exists(src() / "params.tms"));  // the source stays as it was

  ASSERT_TRUE(importWindowShown());
  // The window lists paths relative to the source, with forward slashes, in the order shown. The
  // description file appears under its source name, params.tms, even though it was installed as
  // BD.tms.
  EXPECT_EQ(importLines(), (std::vector<std::string>{"T0000002/a.par", "T0000003/T0000003.par",
                                                      "T0000003/keys/k.bin", "params.tms"}));
  EXPECT_TRUE(f.Form3->StayOnTop());

  // The settings file is rewritten with the new Loader TID and a blank line after each section.
  // [Main Settings] is carried over unchanged.
  EXPECT_EQ(readIni(), "[Main Settings]\r\nTCP Port for Link=2000\r\n\r\n[Config Settings]\r\nLoader TID=T0000003\r\n\r\n");
  EXPECT_EQ(f.TID->Text(), "T0000003");
  // The new TID went straight to the settings file, so the editor shows it without a pending save.
  EXPECT_FALSE(f.SaveBtn->Enabled());

  // "Закрыть" hides the window; the next import starts it afresh.
  Click(*f.Form3->Button1);
  EXPECT_FALSE(importWindowShown());
  put(src() / "params.tms", "[Terminals]\r\nTID Count=1\r\nTID1=T0000003\r\n");
  fs::remove_all(src() / "T0000002");
  fs::remove_all(src() / "T0000003");
  ModalAnswers again;
  // The new description holds one usable entry, so only the chooser needs an answer. The window
  // opens again and lists only the files of this import.
  again.ChooseFolder(src().string());
  pressImport();
  EXPECT_TRUE(importWindowShown());
  EXPECT_EQ(importLines(), std::vector<std::string>{"params.tms"});
}

TEST_F(Import, OnlyTheSettingsAsLastSavedGetTheNewTid) {
  // One usable entry is taken without asking; a description file named as the database
  // is copied into its place and gets the ID too.
  const std::string settings = "[Config Settings]\r\nLoader TID = T0000001\r\nResponse Timeout=30\r\n";
  writeIni(settings);
  // TID1 is empty and TID3 is absent despite the count of 3, so T0000009 is the only usable entry.
  // It is taken without asking, and only the chooser is seen.
  put(src() / "BD.tms", "[Terminals]\r\nTID Count=3\r\nTID1=\r\nTID2=T0000009\r\n");
  TForm1& f = openService();
  f.ResponseTimeout->SetText("45");
  ASSERT_TRUE(f.SaveBtn->Enabled());

  ModalAnswers answers;
  answers.ChooseFolder(src().string());
  pressImport();
  ASSERT_EQ(answers.Seen().size(), 1u);
  // The empty TID1 is also set to T0000009. No TID3 is added, so the count stays 3 with two
  // entries.
  EXPECT_EQ(text(tms() / "BD.tms"), "[Terminals]\r\nTID Count=3\r\nTID1=T0000009\r\nTID2=T0000009\r\n\r\n");
  // The file is rebuilt from what was last saved, so the timeout stays 30 on disk. The spaces
  // around "=" in "Loader TID = T0000001" are dropped when the line is written.
  EXPECT_EQ(readIni(), "[Config Settings]\r\nLoader TID=T0000009\r\nResponse Timeout=30\r\n\r\n");
  EXPECT_EQ(f.TID->Text(), "T0000009");
  // The unsaved on-screen edit (45) is left untouched.
  EXPECT_EQ(f.ResponseTimeout->Text(), "45");
  EXPECT_TRUE(f.SaveBtn->Enabled());  // the time-out is still to be saved
}

TEST_F(Import, ATidEqualToTheLoaderTidLeavesTheSettingsFileAlone) {
  // The stored value has padding around it. It is compared after trimming, so it matches T0000002
  // and the file is not rewritten.
  const std::string settings = "[Config Settings]\r\nLoader TID =  T0000002   \r\n";
  writeIni(settings);
  put(src() / "one.tms", "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n");
  TForm1& f = openService();
  f.TID->SetText("T0000005");  // pending, and kept so

  ModalAnswers answers;
  answers.ChooseFolder(src().string());
  pressImport();
  EXPECT_EQ(text(tms() / "BD.tms"), "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n\r\n");
  EXPECT_EQ(readIni(), settings);
  EXPECT_EQ(f.TID->Text(), "T0000005");
  EXPECT_EQ(importLines(), std::vector<std::string>{"one.tms"});
}

TEST_F(Import, ACopyFailureIsShownAndEndsTheImportWithTheTmsFolderUnchanged) {
  const std::string settings = "[Config Settings]\r\nLoader TID=T0000001\r\n";
  const std::string database = "[Terminals]\r\nTID1=T0000001\r\n";
  put(src() / "p.tms", "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n");
  put(src() / "T0000002" / "a.par", "A");
  struct Case {
    const char* name;
    std::function<void(const fs::path& tms)> make;
  } cases[] = {
      {"read-only TMS folder", [](const fs::path& t) { host::setFileAttributes(t, host::kAttrReadOnly); }},
      {"a file where the data folder goes", [](const fs::path& t) { put(t / "T0000002", "in the way"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tms());
    put(tms() / "BD.tms", database);
    c.make(tms());
    writeIni(settings);
    TForm1& f = openService();

    ModalAnswers answers;
    answers.ChooseFolder(src().string());
    answers.PressButton(vcl::IDOK);
    pressImport();
    // Restored before any assertion, so a failing ASSERT that returns early cannot leave TMS
    // read-only for the next case's remove_all.
    host::setFileAttributes(tms(), host::kAttrNormal);

    ASSERT_EQ(answers.Seen().size(), 2u);
    const ModalRecord& box = answers.Seen()[1];
    EXPECT_EQ(box.caption, "Ошибка конфигуратора при копировании файлов данных");
    EXPECT_NE(box.text.find(tms().string()), std::string::npos) << box.text;
    EXPECT_EQ(box.icon, vcl::TMsgIcon::Error);
    EXPECT_TRUE(box.topmost);
    // The import window still opens, but with an empty list. BD.tms, the settings file and the
    // shown TID all keep their earlier values, and p.tms is not copied.
    EXPECT_TRUE(importWindowShown());
    EXPECT_TRUE(importLines().empty());
    EXPECT_EQ(text(tms() / "BD.tms"), database);
    EXPECT_FALSE(fs::exists(tms() / "p.tms"));
    EXPECT_EQ(readIni(), settings);
    EXPECT_EQ(f.TID->Text(), "T0000001");
  }
}

}  // namespace
}  // namespace velcor::testing
