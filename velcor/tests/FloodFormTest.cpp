// The device search dialog: its design, how the main window opens it, and searches with
// stand-in scanners and with the real one against simulated devices.
#include "FloodApp/FloodApp.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <fstream>
#include <set>

#include "EditorFixture.h"
#include "devsim.h"
#include "discovery/ScannerImage.h"
#include "host/process.h"
#include "host/registry.h"

namespace velcor::testing {
namespace {

namespace t = vcl::testing;

class FloodFormTest : public EditorTest {
 protected:
  // The dialog as the service edition's button opens it.
  TFloodForm& openDialog() {
    if (!main_) {
      main_ = &open(Edition{.service = true});
      t::ShowForm(*main_);
    }
    t::Click(*main_->BitBtn2);
    EXPECT_NE(main_->FloodForm, nullptr);
    return *main_->FloodForm;
  }

  // A stand-in scanner: a shell script in place of the scanner's executable.
  void scanner(TFloodForm& dialog, const std::string& script) {
    image_ = "#!/bin/sh\n" + script;
    dialog.ScannerImage = image_;
  }

  fs::path scannerPath() const { return program() / "tmp~.exe"; }
  fs::path resultPath() const { return program() / "result.txt"; }

  // The dialog at rest, as after every search.
  void expectIdle(TFloodForm& dialog) {
    EXPECT_FALSE(fs::exists(scannerPath()));
    EXPECT_TRUE(dialog.TreeView1->Enabled());
    EXPECT_TRUE(dialog.BitBtn1->Enabled());
    EXPECT_FALSE(dialog.ProgressBar1->Visible());
    EXPECT_FALSE(dialog.Timer1->Enabled());
  }

  std::vector<std::string> listed(TFloodForm& dialog) {
    std::vector<std::string> items;
    for (int i = 0; i < dialog.ComPortsListBox->Items().Count(); ++i) {
      EXPECT_TRUE(dialog.ComPortsListBox->Checked(i)) << i;
      items.push_back(dialog.ComPortsListBox->Items()[i]);
    }
    return items;
  }

 private:
  TForm1* main_ = nullptr;
  std::string image_;
};

TEST_F(FloodFormTest, DesignHoldsTheFixedTreeAndFivePictures) {
  TFloodForm& dialog = openDialog();
  EXPECT_EQ(dialog.Caption(), "  Поиск устройств");
  EXPECT_TRUE(dialog.StayOnTop());
  EXPECT_EQ(dialog.GroupBox1->Caption(), "  Последовательные порты  ");
  EXPECT_EQ(dialog.GroupBox2->Caption(), "  Устройства  ");
  EXPECT_EQ(dialog.BitBtn1->Caption(), "Поиск ...");
  EXPECT_EQ(dialog.ProgressBar1->Max(), 100);
  EXPECT_EQ(dialog.Timer1->Interval(), 200);
  EXPECT_TRUE(dialog.TreeView1->ReadOnly());
  EXPECT_EQ(dialog.TreeView1->Indent(), 19);
  expectIdle(dialog);

  struct Node {
    int level;
    const char* text;
    int state;
  };
  const Node nodes[] = {
      {0, "Все", -1},
      {1, "---  ПИН-КЛАВИАТУРЫ         ---------------------------", -1},
      {2, "SZZT ZT598M", 2},
      {2, "SZZT ZT596E", 2},
      {2, "SZZT ZT588F", 2},
      {2, "SZZT ZT598L", 2},
      {1, "---  СЧИТЫВАТЕЛИ КАРТ   ---------------------------", -1},
      {2, "CONTACT READER SANKOY-3K7", 2},
      {2, "CONTACTLESS READER ViVOpay", 2},
      {2, "CONTACT READER HITACHI-H2BF", 2},
      {2, "CARD DISPENSER CREATOR-591/571", 2},
  };
  vcl::TTreeNodes& items = dialog.TreeView1->Items();
  ASSERT_EQ(items.Count(), static_cast<int>(std::size(nodes)));
  for (int i = 0; i < items.Count(); ++i) {
    SCOPED_TRACE(nodes[i].text);
    vcl::TTreeNode& node = *items.Item(i);
    EXPECT_EQ(node.Level(), nodes[i].level);
    EXPECT_EQ(node.Text(), nodes[i].text);
    EXPECT_EQ(node.StateIndex(), nodes[i].state);
    EXPECT_EQ(node.Handle()->icon(0).isNull(), nodes[i].state < 0);  // the picture is shown
    if (node.Count() > 0) {
      EXPECT_TRUE(node.Expanded());
    }
  }

  // Five different pictures of 16 by 16.
  ASSERT_EQ(dialog.ImageList1->Count(), 5);
  std::set<QByteArray> different;
  for (int i = 0; i < 5; ++i) {
    const QImage image = dialog.ImageList1->Image(i).toImage();
    EXPECT_EQ(image.size(), QSize(16, 16));
    different.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(different.size(), 5u);
}

TEST_F(FloodFormTest, EachOpeningListsTheCurrentPortsAllChecked) {
  // No port key and no port links: the key is missing.
  TFloodForm& dialog = openDialog();
  EXPECT_TRUE(dialog.Handle()->isVisible());
  EXPECT_EQ(listed(dialog), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
                                                      "COM8", "COM9"}));
  t::ToggleCheck(*dialog.ComPortsListBox, 1);
  EXPECT_FALSE(dialog.ComPortsListBox->Checked(1));

  // Closed and opened again: the same dialog, with the ports of now.
  dialog.Close();
  ports({5, 2});
  EXPECT_EQ(&openDialog(), &dialog);
  EXPECT_EQ(listed(dialog), (std::vector<std::string>{"COM2", "COM5"}));

  // A stored key wins over the links; sorted without regard to case, no duplicates.
  int n = 0;
  for (const char* port : {"com4", "COM1", "COM4"})
    host::registry::write(host::registry::Hive::LocalMachine, host::registry::kSerialCommKey,
                          "\\Device\\Serial" + std::to_string(n++), port);
  dialog.Close();
  openDialog();
  EXPECT_EQ(listed(dialog), (std::vector<std::string>{"COM1", "com4"}));
}

TEST_F(FloodFormTest, SearchSavesTheLinesOrSaysItFailed) {
  struct Case {
    const char* name;
    std::string image;  // empty: a shell script from `script`
    std::string script;
    std::vector<std::string> lines;  // of result.txt; none: the search failed
  };
  const Case cases[] = {
      {"twelve lines with every kind of line end", "",
       "printf 'one\\ntwo\\r\\nthree\\rfour\\n\\nsix\\n'\n"
       "echo \"args $#\"\npwd\nprintf 'nine\\r\\nten\\neleven\\n\\r\\n'",
       {"one", "two", "three", "four", "", "six", "args 0", work().string(), "nine", "ten", "eleven", ""}},
      {"last line without its end", "", "printf 'a\\nb'", {"a", "b"}},
      {"prints nothing", "", "exit 0", {}},
      {"not a program", "garbage, not an executable", "", {}},
  };
  TFloodForm& dialog = openDialog();
  // Disabled while searching; the answers come in order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::writeFileAtomic(resultPath(), "from before\r\n");
    if (c.image.empty()) {
      scanner(dialog, c.script);
    } else {
      dialog.ScannerImage = c.image;
    }
    {
      t::ModalAnswers answers;
      answers.PressButton(vcl::IDOK);
      t::Click(*dialog.BitBtn1);
      ASSERT_EQ(answers.Seen().size(), 1u);
      const t::ModalRecord& box = answers.Seen()[0];
      if (c.lines.empty()) {
        EXPECT_EQ(box.caption, "Ошибка");
        EXPECT_EQ(box.text, "Ошибка запуска поиска устройств");
        EXPECT_EQ(host::readFile(resultPath()), "from before\r\n");
      } else {
        EXPECT_EQ(box.caption, "Info");
        EXPECT_EQ(box.text, "Strings count: " + std::to_string(c.lines.size()));
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\r\n";
        EXPECT_EQ(host::readFile(resultPath()), expected);
      }
      EXPECT_EQ(box.buttons, std::vector<int>{vcl::IDOK});
    }
    expectIdle(dialog);
  }
}

TEST_F(FloodFormTest, ProgressRunsInStepsOfTenAndWrapsToTen) {
  TFloodForm& dialog = openDialog();
  const std::pair<int, int> steps[] = {{0, 10}, {10, 20}, {50, 60}, {90, 100}, {100, 10}};
  for (auto [from, to] : steps) {
    dialog.ProgressBar1->SetPosition(from);
    dialog.Timer1Timer(dialog.Timer1);
    EXPECT_EQ(dialog.ProgressBar1->Position(), to) << from;
  }
}

TEST_F(FloodFormTest, WhileSearchingTheDialogRunsButASecondSearchCannotStart) {
  TFloodForm& dialog = openDialog();
  dialog.ProgressBar1->SetPosition(0);
  const fs::path go = work() / "go";
  // Waits (30 s at most) until the test lets it end.
  scanner(dialog, "i=0; while [ ! -e '" + go.string() + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\necho found\n");
  struct Seen {
    bool treeEnabled = true, barVisible = false, buttonEnabled = true;
    int progress = 0;
    vcl::TTreeNode* selected = nullptr;
  } seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (dialog.ProgressBar1->Position() < 30) return;  // let the bar run three steps
    poll.stop();
    seen = {dialog.TreeView1->Enabled(), dialog.ProgressBar1->Visible(), dialog.BitBtn1->Enabled(),
            dialog.ProgressBar1->Position(), nullptr};
    t::Click(*dialog.BitBtn1);  // ignored: no second box, no second scanner
    // Ticks in the tree and checks of the ports are not passed to the scanner.
    dialog.ComPortsListBox->SetChecked(0, false);
    std::ofstream{go};
  });
  poll.start(50);
  t::ModalAnswers answers;
  answers.PressButton(vcl::IDOK);
  t::Click(*dialog.BitBtn1);
  EXPECT_FALSE(seen.treeEnabled);
  EXPECT_TRUE(seen.barVisible);
  EXPECT_FALSE(seen.buttonEnabled);
  EXPECT_GE(seen.progress, 30);
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].text, "Strings count: 1");
  expectIdle(dialog);

  // Idle again: the tree takes clicks.
  vcl::TTreeNode& node = *dialog.TreeView1->Items().Item(3);
  t::ClickNode(*dialog.TreeView1, node);
  EXPECT_EQ(dialog.TreeView1->Selected(), &node);
}

TEST_F(FloodFormTest, FilesThatCannotBeWrittenAreReportedAndLeaveNothingBehind) {
  TFloodForm& dialog = openDialog();
  scanner(dialog, "echo found\n");
  {
    // result.txt is a folder: the scanner's findings cannot be kept.
    fs::create_directory(resultPath());
    t::ModalAnswers answers;
    answers.PressButton(vcl::IDOK);
    t::Click(*dialog.BitBtn1);
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, "Ошибка");
    EXPECT_EQ(answers.Seen()[0].icon, vcl::TMsgIcon::Error);
    EXPECT_NE(answers.Seen()[0].text.find("Не удалось сохранить результат поиска устройств."), std::string::npos);
    EXPECT_NE(answers.Seen()[0].text.find("result.txt"), std::string::npos);
    expectIdle(dialog);
    fs::remove(resultPath());
  }
  {
    // No program folder to write tmp~.exe into: the standard error box, and no search.
    const fs::path gone = program() / "gone";
    host::setProgramFolder(gone);
    t::ModalAnswers answers;
    answers.PressButton(vcl::IDOK);
    t::Click(*dialog.BitBtn1);
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, vcl::Application->Title());
    EXPECT_NE(answers.Seen()[0].text.find((gone / "tmp~.exe").string()), std::string::npos);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(resultPath()));
    expectIdle(dialog);
  }
}

// Lets later tests run ExecAndCapture again: Run clears the flag Terminate set.
void ClearTerminated() {
  ASSERT_EQ(vcl::Application->MainForm(), nullptr);  // Run would show it
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  vcl::Application->Run();
}

TEST_F(FloodFormTest, ClosingVelcorEndsAHungScanner) {
  TFloodForm& dialog = openDialog();
  const fs::path pids = work() / "pids";
  scanner(dialog, "sleep 1000 &\necho \"$$ $!\" > '" + pids.string() + ".new'\nmv '" + pids.string() + ".new' '" +
                      pids.string() + "'\nwait\n");
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!fs::exists(pids)) return;
    poll.stop();
    vcl::Application->Terminate();  // what closing the main window does
  });
  poll.start(50);
  t::Click(*dialog.BitBtn1);  // returns: no box while Velcor closes
  ClearTerminated();
  expectIdle(dialog);

  std::ifstream in(pids);
  pid_t child = 0, grandchild = 0;
  ASSERT_TRUE(in >> child >> grandchild);
  for (pid_t pid : {child, grandchild}) {
    // Gone, or a zombie that is not ours to reap.
    bool dead = false;
    for (int i = 0; i < 250 && !dead; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text;
      dead = !std::getline(stat, text) || text.find(") Z ") != std::string::npos;
      if (!dead) host::sleepMs(20);
    }
    EXPECT_TRUE(dead) << pid;
  }
}

TEST_F(FloodFormTest, FindsSimulatedDevicesWithTheEmbeddedScanner) {
  EXPECT_TRUE(scannerImage() == host::readFile(SWEEPCOM_EXE));  // byte for byte

  std::vector<std::unique_ptr<devsim::Device>> devices;
  devices.push_back(std::make_unique<devsim::Device>(host::prefixDir(), 1, devsim::parseScript("AA reply BB")));
  devices.push_back(std::make_unique<devsim::Device>(host::prefixDir(), 2, devsim::parseScript("")));
  host::writeFileAtomic(work() / "devs.xml", R"(<root><devs>
    <dev name="First"><portsett baud="9600"/><seq in="AA" out="BB"/></dev>
    <dev name="Second"><portsett baud="2400"/><seq in="AA" out="h"/></dev>
  </devs></root>)");
  // What the scanner prints for these devices when run by itself.
  ASSERT_EQ(std::system((std::string(SWEEPCOM_EXE) + " > expected.txt").c_str()), 0);
  std::string expected;
  for (char c : host::readFile(work() / "expected.txt")) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_NE(expected.find("result=\"FOUND\""), std::string::npos) << expected;

  TFloodForm& dialog = openDialog();
  t::ModalAnswers answers;
  answers.PressButton(vcl::IDOK);
  t::Click(*dialog.BitBtn1);
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].text, "Strings count: " + std::to_string(SplitLines(expected).size()));
  EXPECT_EQ(host::readFile(resultPath()), expected);
  expectIdle(dialog);
}

}  // namespace
}  // namespace velcor::testing
