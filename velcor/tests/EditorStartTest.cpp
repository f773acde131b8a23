// The editor's start as the program makes it.
#include "EditorFixture.h"
#include "SelTermUnit/SelTermUnit.h"
#include "Unit3/Unit3.h"
#include "app/Editor.h"

namespace velcor::testing {
namespace {

TEST_F(EditorTest, CreateEditorFormsMakesTheSixWindowsInOrder) {
  writeIni("[Main Settings]\r\nTCP Port for Link=2345\r\n");
  fs::current_path("/");
  const int before = vcl::Application->ComponentCount();
  TForm1* main = CreateEditorForms({work(), program()}, Edition{true, false, false});
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(fs::current_path(), work());
  EXPECT_EQ(host::programFolder(), program());
  EXPECT_EQ(main->TCPPortEdit->Text(), "2345");
  EXPECT_EQ(main->Caption(), titled("  Конфигуратор Tormela  (Вендинг)"));

  const std::string captions[] = {titled("  Конфигуратор Tormela  (Вендинг)"), " Импорт файлов данных",
                            "Укажите требуемый идентификатор устройства", "  Скрипт для подключения в сеть X.25",
                            "Скрипт для загрузки параметров в сети X.25", "  Поиск устройств"};
  ASSERT_EQ(vcl::Application->ComponentCount(), before + 6);
  for (int i = 0; i < 6; ++i) {
    auto* form = dynamic_cast<vcl::TForm*>(vcl::Application->Components(before + i));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Caption(), captions[i]);
    EXPECT_EQ(form->Handle()->isVisible(), false);  // nothing is shown before the program runs
  }
  EXPECT_NE(main->ScriptForm, nullptr);
  EXPECT_NE(main->LoaderScriptForm, nullptr);
  // The import uses the windows made at start.
  EXPECT_EQ(static_cast<vcl::TComponent*>(main->Form3), vcl::Application->Components(before + 1));
  EXPECT_EQ(static_cast<vcl::TComponent*>(main->SelTermForm), vcl::Application->Components(before + 2));
}

// Which settings file the editor opens: the working folder's while it has one, else an
// installed Velcor's (its program folder is not its executable's) Tormela's folder's; the
// menu entry asks for Tormela's folder, whatever the working folder holds.
TEST_F(EditorTest, ChoosesTheSettingsFile) {
  const fs::path exe = dir_ / "bin";
  const fs::path other = dir_ / "other.ini";
  fs::create_directories(exe);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool workHasOne;
    fs::path programFolder;
    fs::path file, working;
  } cases[] = {
      {"the working folder's", {}, true, program(), iniPath(), work()},
      {"installed, none here", {}, false, program(), program() / "Tor-Mela.ini", program()},
      {"a build tree, none here", {}, false, exe, iniPath(), work()},
      {"the menu entry", {"--in-program-folder"}, true, program(), program() / "Tor-Mela.ini", program()},
      {"named", {"--ini", other.string()}, true, program(), other, work()},
      {"anything else", {"other"}, false, program(), program() / "Tor-Mela.ini", program()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(iniPath());
    if (c.workHasOne) writeIni("");
    const EditorPlaces places = chooseEditorPlaces(c.args, work(), c.programFolder, exe);
    EXPECT_EQ(places.settingsFile, c.file);
    EXPECT_EQ(places.workingFolder, c.working);
  }

  // The window edits that file and says so in its title.
  host::writeFileAtomic(program() / "Tor-Mela.ini", "[Main Settings]\r\nTCP Port for Link=2777\r\n");
  TForm1* main = CreateEditorForms(chooseEditorPlaces({"--in-program-folder"}, work(), program(), exe), {});
  EXPECT_EQ(main->TCPPortEdit->Text(), "2777");
  EXPECT_EQ(main->Caption(), "  Конфигуратор Tormela — " + (program() / "Tor-Mela.ini").string());
  main->TCPPortEdit->SetText("2778");
  vcl::testing::Click(*main->SaveBtn);
  EXPECT_NE(host::readFile(program() / "Tor-Mela.ini").find("TCP Port for Link=2778"), std::string::npos);
  EXPECT_FALSE(main->SaveBtn->Enabled());
}

}  // namespace
}  // namespace velcor::testing
