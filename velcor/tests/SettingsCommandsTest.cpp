// The settings commands on real files in a temporary program folder and prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "SettingsFolders.h"
#include "VelcorProcess.h"
#include "cli/SettingsCommands.h"
#include "host/codec.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/prefix.h"
#include "settings/IniFile.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;
using testing::exitStatus;
using testing::startVelcor;

// The fixture runs the settings commands in this process on files in the folders SettingsFolders
// sets up. COM1 to COM4 are made ports of the machine, so a port list reads blank, 1 to 4 and USB.
// VELCOR_EDITION is cleared on both sides of a test, so a case's edition reaches neither later
// cases nor other tests.
class SettingsCommands : public testing::SettingsFolders {
 protected:
  void SetUp() override {
    SettingsFolders::SetUp();
    ports({1, 2, 3, 4});
    ::unsetenv("VELCOR_EDITION");
  }
  void TearDown() override {
    SettingsFolders::TearDown();
    ::unsetenv("VELCOR_EDITION");
  }

  // Empty when the file is absent, so a refusal can be compared byte for byte whether or not a
  // file existed.
  std::string iniBytes() const { return fs::exists(iniPath()) ? host::readFile(iniPath()) : std::string(); }

  // Runs `velcor ARGS...`; out and err keep what it printed.
  int run(std::vector<std::string> args) {
    // Each run replaces out and err, so they only ever hold the latest command's output.
    std::ostringstream o, e;
    const int rc = runSettingsCommand(args, program(), o, e);
    out = o.str();
    err = e.str();
    return rc;
  }
  // get prints the section header and then KEY=VALUE, as in "[Main Settings]\nTCP Port for
  // Link=2001\n". This returns the text between the first '=' and the next newline, or the whole
  // output when there is no '='. A non-zero exit fails the test but still returns.
  std::string get(const std::string& key) {
    EXPECT_EQ(run({"get", key}), 0) << err;
    const auto eq = out.find('=');
    return eq == std::string::npos ? out : out.substr(eq + 1, out.find('\n', eq) - eq - 1);
  }

  std::string out, err;
};

// Each field rule through `set`: accepted as given, repaired the way a keystroke would
// be, or refused (exit status 2) with the file left as it was.
TEST_F(SettingsCommands, FieldRules) {
  // Accepted and Repaired both need exit status 0. They differ only in whether err reports a
  // "becomes" change for the last assignment.
  enum Result { Accepted, Repaired, Refused };
  const struct Case {
    const char* name;
    const char* edition;
    std::vector<std::string> assignments;
    Result result;
    const char* key;       // read back with get
    const char* expected;  // its value afterwards, or the reason of the refusal
  } cases[] = {
      {"a port", "plain", {"TCP Port for Link=2001"}, Accepted, "TCP Port for Link", "2001"},
      {"a port over 65535", "plain", {"Main Settings.TCP Port for Link=65536"}, Refused, "", "above 65535"},
      {"a port that is no number", "plain", {"TCP Port for Link=20x"}, Refused, "", "not an integer"},
      {"too long for the field", "plain", {"Loader TID=T00000012"}, Refused, "", "at most 8 characters"},
      {"the reversal count is repaired", "plain", {"Num reply reversal=x"}, Repaired, "Num reply reversal", "1"},
      {"a value over its limit takes it", "vending", {"Vending.HoldApproveTimeout=45"}, Repaired,
       "HoldApproveTimeout", "30"},
      {"credit over 65535", "vending", {"MaxAmount=70000"}, Repaired, "MaxAmount", "65535"},
      {"not shown without the vending page", "plain", {"Vending.MaxAmount=100"}, Refused, "", "vending page"},
      {"shown in no edition", "vending+parking+service", {"Short Log=1"}, Refused, "", "no edition"},
      {"the loader address needs server loading", "plain", {"Loader TCP Address=10.0.0.1"}, Refused, "",
       "Loader Offline"},
      {"server loading first", "plain", {"Loader Offline=0", "Loader TCP Address=10.0.0.1", "Loader TCP Port=7000"},
       Accepted, "Loader TCP Port", "7000"},
      {"the loader port is an integer text", "plain", {"Loader Offline=0", "Loader TCP Port=70a"}, Refused, "",
       "not an integer"},
      {"a flag is 0 or 1", "plain", {"Log Transactions=yes"}, Refused, "", "not one of \"0\", \"1\""},
      {"a port of the machine", "plain", {"Contactless.COM Port=4"}, Accepted, "Contactless.COM Port", "4"},
      {"a port the machine lacks", "plain", {"Contactless.COM Port=9"}, Refused, "", "not one of"},
      {"the contact port in its other spelling", "plain", {"comPort=COM4"}, Accepted, "comPort", "\\\\.\\COM4"},
      {"a rate not in the list", "plain", {"COM_baudRate=12345"}, Refused, "", "not one of"},
      {"Default removes the rate", "plain", {"COM_baudRate=Default"}, Accepted, "COM_baudRate", "Default"},
      {"the PIN length needs a PIN pad", "plain", {"MAX PIN LENGTH=8"}, Refused, "", "PIN pad"},
      {"a PIN pad first", "plain", {"EPP.NAME=ZT598L", "MAX PIN LENGTH=8"}, Accepted, "PIN WK IDX", "30"},
      {"the PIN length's range", "plain", {"EPP.NAME=ZT598L", "MAX PIN LENGTH=13"}, Refused, "", "4 to 12"},
      {"the key scheme follows the model", "plain", {"PIN WK IDX=3"}, Refused, "", "follows [EPP] NAME"},
      {"SELECT FIRST has no session time", "vending", {"Vending.Mode=SELECT FIRST"}, Accepted, "SessionTimeout", "0"},
      {"nor can it be set", "vending", {"Vending.Mode=SELECT FIRST", "SessionTimeout=20"}, Refused, "",
       "SELECT FIRST"},
      {"the track bar's range", "vending", {"TimingMDB=11"}, Refused, "", "0 to 10"},
      {"the save's time-out check", "plain", {"Response Timeout=4"}, Refused, "",
       "Значение должно быть больше 4 сек."},
      {"the save's port check", "plain", {"Contactless.COM Port=2"}, Refused, "",
       "COM порты контактного и бесконтактного ридеров совпадают"},
      {"a key in several sections", "plain", {"COM Port=1"}, Refused, "", "several sections"},
      {"no such key", "plain", {"Nothing=1"}, Refused, "", "no such setting"},
      {"no value", "plain", {"TID"}, Refused, "", "KEY=VALUE"},
  };
  // Every case starts from the same file. Its comPort=COM2 makes "Contactless.COM Port=2" clash
  // with the contact reader's port. Its External Control COM Port makes "COM Port" name a key the
  // editor also knows in [Contactless].
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n[Contact]\r\ncomPort=COM2\r\n[External Control]\r\nCOM Port=3\r\n");
    const std::string before = iniBytes();
    ::setenv("VELCOR_EDITION", c.edition, 1);
    // Assignments go to one set command in the given order, so a prerequisite such as Loader
    // Offline=0 or EPP.NAME counts for the keys after it.
    std::vector<std::string> args{"set"};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    const int rc = run(args);
    // A refusal leaves the file byte-identical even when earlier assignments in the same command
    // were valid, as in the PIN length's range case. One bad value means nothing is written.
    if (c.result == Refused) {
      EXPECT_EQ(rc, 2) << err;
      EXPECT_NE(err.find(c.expected), std::string::npos) << err;
      EXPECT_EQ(iniBytes(), before);
      continue;
    }
    EXPECT_EQ(rc, 0) << err;
    const std::string& last = c.assignments.back();
    // Only the last assignment is looked for. For "Num reply reversal=x" the text searched is "=x:
    // becomes \"", which must appear for Repaired and be absent for Accepted.
    EXPECT_EQ(err.find(last.substr(last.find('=')) + ": becomes \"") != std::string::npos, c.result == Repaired) << err;
    // The key read back need not be the one set. A PIN pad model fixes PIN WK IDX at 30, and
    // SELECT FIRST sets SessionTimeout to 0.
    EXPECT_EQ(get(c.key), c.expected);
  }
}

// A TID change moves the terminal's section, its value and its folder, as the window's save.
TEST_F(SettingsCommands, TerminalIdMovesTheDatabase) {
  // A terminal database listing one terminal, T0000001, with its section and a folder holding a
  // file.
  fs::create_directories(program() / "TMS/T0000001");
  host::writeFileAtomic(program() / "TMS/T0000001/data.par", "x");
  host::writeFileAtomic(program() / "TMS/BD.tms",
                        "[Terminals]\r\nTID Count=1\r\nTID1=T0000001\r\n[T0000001]\r\nfile=T0000001.par\r\n");
  ASSERT_EQ(run({"set", "Loader TID=T0000002"}), 0) << err;
  // The rename reaches the TID list, the section name and the file value inside it. The rewritten
  // database ends each section with a blank line.
  EXPECT_EQ(host::readFile(program() / "TMS/BD.tms"),
            "[Terminals]\r\nTID Count=1\r\nTID1=T0000002\r\n\r\n[T0000002]\r\nfile=T0000002.par\r\n\r\n");
  EXPECT_EQ(host::readFile(program() / "TMS/T0000002/data.par"), "x");
  EXPECT_FALSE(fs::exists(program() / "TMS/T0000001"));
  EXPECT_EQ(get("Loader TID"), "T0000002");

  // A folder that cannot move: the window's message, and the database keeps the old TID.
  fs::create_directories(program() / "TMS/T0000003");
  // A folder named T0000003 that already holds a file stands in the way of the move. The command
  // exits 1 with the window's message and leaves the database byte-identical.
  host::writeFileAtomic(program() / "TMS/T0000003/kept.par", "y");
  const std::string database = host::readFile(program() / "TMS/BD.tms");
  EXPECT_EQ(run({"set", "Loader TID=T0000003"}), 1);
  EXPECT_NE(err.find("Произошла ошибка при попытке изменить идентификатор устройства"), std::string::npos) << err;
  EXPECT_EQ(host::readFile(program() / "TMS/BD.tms"), database);
}

// A disk that takes no more than a few hundred bytes: the save fails and the old file
// stays whole, with no temporary file left beside it.
TEST_F(SettingsCommands, FullDiskKeepsTheOldFile) {
  // The real program runs in a child process, because a file size limit must apply to the whole
  // process that saves. It inherits the working folder, so it finds Tor-Mela.ini there.
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n");
  const std::string before = iniBytes();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the process
    // A limit of 300 bytes on any file the process writes, kept across execl. _exit(127) is
    // reached only when the program cannot be started.
    const rlimit limit{300, 300};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execl(VELCOR_EXE, "velcor", "set", "TCP Port for Link=2001", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 1 for a failed save. The old bytes must be intact.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(iniBytes(), before);
  std::vector<fs::path> left;
  // After a failed save the work folder must hold only the settings file and its lock file, sorted
  // for a stable comparison.
  for (const auto& entry : fs::directory_iterator(work())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{"Tor-Mela.ini", "Tor-Mela.ini.lock"}));
}

// get in both formats gives the same settings, defaults filled in; JSON parses back.
TEST_F(SettingsCommands, GetAsIniAndJson) {
  // Name holds a quote pair and a trailing backslash, which both formats must carry through
  // unchanged.
  writeIni("[Main Settings]\r\nTCP Port for Link=2005\r\n[Vending]\r\nMode=CARD SELECT\r\nName=\"q\"\\\r\n");
  ASSERT_EQ(run({"get", "--format", "json"}), 0) << err;
  const auto json = nlohmann::json::parse(out);
  ASSERT_EQ(run({"get"}), 0) << err;
  // The INI output is UTF-8, so it is converted back to Windows-1251 before parsing it as a
  // settings file.
  const IniFile ini = IniFile::fromBytes("x", host::cp1251::fromUtf8(out));
  int keys = 0;
  // Every key in the JSON must exist in the INI output with the same value. The "?" default makes
  // a key that is missing from the INI output fail.
  for (const auto& [section, values] : json.items()) {
    for (const auto& [key, value] : values.items()) {
      ++keys;
      EXPECT_EQ(ini.readString(section, key, "?"), value.get<std::string>()) << section << "." << key;
    }
  }
  // 36 settings in all, most of them filled in from defaults since the file sets only three.
  EXPECT_EQ(keys, 36);
  EXPECT_EQ(json["Main Settings"]["TCP Port for Link"], "2005");
  EXPECT_EQ(json["Vending"]["Mode"], "CARD SELECT");
  EXPECT_EQ(json["Config Settings"]["Loader TID"], "T0000001");  // a default
  // A contact port stored as COM2 is reported in its device-path spelling.
  EXPECT_EQ(json["Contact"]["comPort"], "\\\\.\\COM2");

  // Asked for particular keys, get returns only those, grouped under their sections. A key without
  // a section is found in the one that has it.
  ASSERT_EQ(run({"get", "--format", "json", "Loader TID", "Contactless.COM Port"}), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out),
            nlohmann::json::parse(R"({"Contactless": {"COM Port": "1"}, "Config Settings": {"Loader TID": "T0000001"}})"));
  // An unknown format is a usage error, status 2. A missing file is status 1, for get --ini and
  // for check.
  EXPECT_EQ(run({"get", "--format", "xml"}), 2);
  EXPECT_EQ(run({"get", "--ini", (work() / "missing.ini").string()}), 1);
  EXPECT_EQ(run({"check", (work() / "missing.ini").string()}), 1);
  EXPECT_NE(err.find("missing.ini: no such file"), std::string::npos) << err;
}

// Sections come in the file's order, then those it lacks in the editor's.
TEST_F(SettingsCommands, GetFollowsTheFilesSectionOrder) {
  // The file lists Vending, an unknown Extra, then contact in lower case. Output keeps Vending and
  // Contact first, in the editor's spelling. It leaves out Extra and follows with the sections the
  // file lacks, in the editor's order.
  writeIni("[Vending]\r\nMode=CARD SELECT\r\n[Extra]\r\nkey=1\r\n[contact]\r\ncomPort=COM2\r\n");
  ::setenv("VELCOR_EDITION", "vending", 1);
  for (const char* format : {"ini", "json"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(run({"get", "--format", format}), 0) << err;
    std::vector<std::string> sections;
    if (std::string(format) == "json") {
      // ordered_json keeps keys in document order, whereas nlohmann::json would sort them.
      const auto json = nlohmann::ordered_json::parse(out);
      for (const auto& [section, values] : json.items()) sections.push_back(section);
    } else {
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '[') sections.push_back(line.substr(1, line.size() - 2));
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"Vending", "Contact", "Main Settings", "Contactless",
                                                  "External Control", "Printer", "Config Settings", "EPP"}));
  }
}

// Writers side by side on one file, each changing its own key from a value the file
// holds: with one writer at a time, every change is there after every round.
TEST_F(SettingsCommands, SetsSideBySideKeepEveryChange) {
  const std::string base =
      "[Main Settings]\r\nTCP Port for Link=2000\r\nLog Transactions=1\r\n[Contact]\r\ncomPort=COM2\r\n"
      "COM_baudRate=9600\r\n[External Control]\r\nCOM Port=3\r\n[Contactless]\r\nScreen=0\r\n"
      "Baudrate=19200\r\n[Config Settings]\r\nResponse Timeout=30\r\nNum reply reversal=0\r\n"
      "Loader TID=T0000001\r\n";
  // Each writer's key and its value for a round. Loader TID stays eight characters, from T1000010
  // in round 0 to T1000029 in round 19. Screen and Log Transactions flip the base value, so a lost
  // write shows up as the base value.
  const struct Writer {
    const char* key;
    std::string (*value)(int round);
  } writers[] = {
      {"Main Settings.TCP Port for Link", [](int r) { return std::to_string(3000 + r); }},
      {"Response Timeout", [](int r) { return std::to_string(40 + r); }},
      {"Num reply reversal", [](int r) { return std::to_string(1 + r % 9); }},
      {"Loader TID", [](int r) { return "T10000" + std::to_string(10 + r); }},
      {"Contactless.Screen", [](int) { return std::string("1"); }},
      {"Log Transactions", [](int) { return std::string("0"); }},
      {"Contactless.Baudrate", [](int r) { return std::string(r % 2 ? "57600" : "38400"); }},
      {"COM_baudRate", [](int r) { return std::string(r % 2 ? "115200" : "19200"); }},
  };
  // Separate processes start together on a fresh copy of the file each round, 2 and then 8
  // writers, 20 rounds each. A writer that read the file before another's save and wrote after it
  // would erase that change. The final gets would then find the base value.
  for (std::size_t count : {2u, 8u}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(count) + " writers, round " + std::to_string(round));
      writeIni(base);
      std::vector<pid_t> started;
      for (std::size_t i = 0; i < count; ++i)
        started.push_back(startVelcor({"set", std::string(writers[i].key) + "=" + writers[i].value(round)}, program(),
                                      dir_ / ("err" + std::to_string(i))));
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(exitStatus(started[i]), 0) << host::readFile(dir_ / ("err" + std::to_string(i)));
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(get(writers[i].key), writers[i].value(round)) << writers[i].key;
    }
  }
}

// A second writer waits for the lock's holder, saying so, and then changes what the
// holder wrote; one that waits past --wait gives up naming the holder.
TEST_F(SettingsCommands, AWaitingSetNamesTheHolderAndBuildsOnItsChange) {
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n[Contact]\r\ncomPort=COM2\r\n");
  const std::string file = iniPath().string();
  // The holder as the waiting process names it: this test program and its process id.
  const std::string holder = "velcor_tests (process " + std::to_string(::getpid()) + ")";
  // optional lets the lock be released mid-test and taken again later.
  std::optional<host::FileLock> lock;
  lock.emplace(iniPath(), std::chrono::seconds(0));

  int pipe[2];
  // The waiting process's stderr is the pipe's write end. Closing this process's copy lets the
  // read see end of file if the child exits without writing.
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const pid_t waiting = startVelcor({"set", "--ini", file, "Response Timeout=50"}, program(), {}, pipe[1]);
  ::close(pipe[1]);
  std::string said;
  // Reads one byte at a time through the first newline, which is kept. The read blocks until the
  // child has announced it is waiting, so the holder's change below comes after the child started
  // waiting.
  for (char c = 0; c != '\n' && ::read(pipe[0], &c, 1) == 1;) said += c;
  EXPECT_EQ(said, "velcor: " + file + " is being changed by " + holder + "; waiting up to 30 s\n");
  // Written while the lock is held, as the holder would. The waiting set must build on this value,
  // not on the one it found at start.
  writeIni("[Main Settings]\r\nTCP Port for Link=2345\r\n[Contact]\r\ncomPort=COM2\r\n");  // the holder's change
  lock.reset();
  EXPECT_EQ(exitStatus(waiting), 0);
  ::close(pipe[0]);
  EXPECT_EQ(get("TCP Port for Link"), "2345");
  EXPECT_EQ(get("Response Timeout"), "50");

  lock.emplace(iniPath(), std::chrono::seconds(0));
  const std::string before = iniBytes();
  // With --wait 1 the second set gives up after one second, exit status 1, writing nothing. It
  // prints the waiting line and then the giving-up line.
  EXPECT_EQ(exitStatus(startVelcor({"set", "--wait", "1", "--ini", file, "Response Timeout=60"}, program(), dir_ / "err")), 1);
  EXPECT_EQ(host::readFile(dir_ / "err"),
            "velcor: " + file + " is being changed by " + holder + "; waiting up to 1 s\nvelcor: " + file +
                " is still being changed by " + holder + " after 1 s; nothing written\n");
  EXPECT_EQ(iniBytes(), before);
}

// Root changing the settings of Tormela's own user leaves the file that user's: the user
// reads it and changes it afterwards. A user who may not hand a new file to its owner is
// refused, and the file stays.
TEST_F(SettingsCommands, RootKeepsTheUsersFile) {
  // Running as root is needed to hand files to other users; without it the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "changing another user's file needs root";
  constexpr uid_t kUser = 4242, kOther = 4545;
  ::chmod(dir_.path().c_str(), 0755);
  ASSERT_EQ(::chown(work().c_str(), kUser, kUser), 0);
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n[Contact]\r\ncomPort=COM2\r\n");
  ASSERT_EQ(::chown(iniPath().c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chmod(iniPath().c_str(), 0640), 0);
  const fs::path userPrefix = dir_ / "user-prefix";
  fs::create_directories(userPrefix);
  ASSERT_EQ(::chown(userPrefix.c_str(), kUser, kUser), 0);

  // Saving replaces the file, so the new file must get the old one's owner, group and 0640 mode,
  // even though root wrote it.
  ASSERT_EQ(exitStatus(startVelcor({"set", "TCP Port for Link=2001"}, program(), dir_ / "err")), 0)
      << host::readFile(dir_ / "err");
  struct stat st{};
  ASSERT_EQ(::stat(iniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUser);
  EXPECT_EQ(st.st_gid, kUser);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Runs the program as the given user and group with no extra groups and that user's own prefix.
  // Arguments are single-quoted for the shell, and stdout and stderr go to files. The return value
  // is std::system's status.
  auto asUser = [&](uid_t user, std::vector<std::string> args) {
    std::string command = "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                          " --clear-groups env KERROW_PREFIX=" + userPrefix.string() + " " VELCOR_EXE;
    for (const auto& a : args) command += " '" + a + "'";
    return std::system((command + " >" + (dir_ / "out").string() + " 2>" + (dir_ / "err").string()).c_str());
  };
  EXPECT_EQ(asUser(kUser, {"get", "--ini", iniPath().string(), "TCP Port for Link"}), 0) << host::readFile(dir_ / "err");
  EXPECT_EQ(host::readFile(dir_ / "out"), "[Main Settings]\nTCP Port for Link=2001\n");
  EXPECT_EQ(asUser(kUser, {"set", "--ini", iniPath().string(), "Response Timeout=50"}), 0) << host::readFile(dir_ / "err");
  EXPECT_EQ(get("Response Timeout"), "50");

  // Mode 0777 on the folder, file and lock lets the other user write everything. What it still
  // cannot do is give a new file to kUser, so the save is refused and the file keeps its bytes and
  // owner.
  for (const fs::path& path : {work(), iniPath(), fs::path(iniPath().string() + ".lock")}) ::chmod(path.c_str(), 0777);
  const std::string before = iniBytes();
  EXPECT_NE(asUser(kOther, {"set", "--ini", iniPath().string(), "Response Timeout=60"}), 0);
  EXPECT_NE(host::readFile(dir_ / "err").find("cannot give the new file the old one's owner"), std::string::npos)
      << host::readFile(dir_ / "err");
  EXPECT_EQ(iniBytes(), before);
  ASSERT_EQ(::stat(iniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUser);
}

// A settings file that is a link to a shared one: the shared file changes, the link stays.
TEST_F(SettingsCommands, ALinkedFileIsWrittenThrough) {
  fs::create_directories(dir_ / "shared");
  host::writeFileAtomic(dir_ / "shared/Tor-Mela.ini", "[Main Settings]\r\nTCP Port for Link=2000\r\n[Contact]\r\ncomPort=COM2\r\n");
  // A relative link from the work folder to the shared file.
  fs::create_symlink("../shared/Tor-Mela.ini", iniPath());
  ASSERT_EQ(exitStatus(startVelcor({"set", "TCP Port for Link=2001"}, program(), dir_ / "err")), 0)
      << host::readFile(dir_ / "err");
  // Still a link after the save, so the save replaced the target rather than the link.
  EXPECT_TRUE(fs::is_symlink(iniPath()));
  EXPECT_NE(host::readFile(dir_ / "shared/Tor-Mela.ini").find("TCP Port for Link=2001\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "shared/Tor-Mela.ini.lock"));  // one lock for every name of the file
}

// Each bad value is listed as a repair or a refusal, and any finding makes the exit status 1.
// Repairs come in file order and the refusal last, though Loader TID precedes ParkID in the file.
// 70000 becomes 7000 here, whereas MaxAmount=70000 in the set cases became 65535.
TEST_F(SettingsCommands, CheckListsRepairsAndRefusals) {
  writeIni(
      "[Main Settings]\r\nTCP Port for Link=70000\r\n[Contactless]\r\nCOM Port=9\r\n[Config Settings]\r\n"
      "Loader TID=T01\r\nParkID=abc\r\n[Vending]\r\nTimingMDB=25\r\n");
  EXPECT_EQ(run({"check"}), 1);
  EXPECT_EQ(out,
            "[Main Settings] TCP Port for Link=70000: becomes \"7000\" (above 65535)\n"
            "[Contactless] COM Port=9: becomes \" \" (not a port of this machine: \" \", \"1\", \"2\", \"3\", \"4\", "
            "\"USB\")\n"
            "[Config Settings] ParkID=abc: becomes \"0\" (not an integer)\n"
            "[Vending] TimingMDB=25: becomes \"10\" (0 to 10)\n"
            "[Config Settings] Loader TID=T01: refused: Неверный \"Идентификатор устройства\". Идентификатор должен "
            "состоять из 8 букв (цифр).\n");

  // A file with nothing to repair prints nothing and exits 0, here named explicitly on the command
  // line.
  writeIni("[Main Settings]\r\nTCP Port for Link=2000\r\n[Contact]\r\ncomPort=COM2\r\n");
  EXPECT_EQ(run({"check", iniPath().string()}), 0);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace velcor
