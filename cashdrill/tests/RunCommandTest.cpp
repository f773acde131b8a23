// `cashdrill run` as CI starts it: the real program, without a display, its exit statuses
// and messages, and its report files.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ScenarioFixture.h"
#include "host/files.h"
#include "zenthor/testing.h"

namespace cashdrill {
namespace {

struct Ran {
  // Stays -1 when the program did not exit normally, for example when a signal ended it.
  int status = -1;
  std::string out;
  std::string err;
};

class RunCommandTest : public ScenarioTest {
 protected:
  // The program with `arguments`, with no display to be had: a window or a GUI application
  // object would fail there.
  Ran cashdrill(const std::string& arguments) {
    // Unsetting both display variables while asking Qt for xcb makes any window or GUI application
    // object fail, so only a run that needs neither passes; the two outputs go to files read back
    // afterwards.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " CASHDRILL " " + arguments +
                                " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, decoded here into an exit code only for a normal exit.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, host::readFile(dir / "out"), host::readFile(dir / "err")};
  }

  std::string suiteFile(const std::string& name, const std::string& body) {
    const auto path = dir / name;
    host::writeFileAtomic(path, body);
    return path.string();
  }

  host::testing::TempDir dir;
};

TEST_F(RunCommandTest, ExitStatusTellsWhetherEveryExpectationHeld) {
  zenthor::testing::Simulator simulator;
  const std::string port = simulator.portText();
  // The passing suite expects approval; the failing one expects Status 16 while the simulator
  // answers 1.
  const std::string passing = suiteFile("pass.toml", "[[step]]\noperation = \"Оплата\"\nexpect = { result = \"Одобрено\" }\n");
  const std::string failing = suiteFile("fail.toml", "[[step]]\noperation = \"Оплата\"\nexpect = { Status = 16 }\n");

  Ran r = cashdrill("run " + passing + " --port " + port + " --junit " + (dir / "j.xml").string() + " --csv " +
                    (dir / "c.csv").string());
  EXPECT_EQ(r.status, 0) << r.err;
  // The summary goes to standard output, with the suite path, step and till counts and the address
  // it ran against.
  EXPECT_NE(r.out.find("Suite " + passing + ": 1 step on 1 till against 127.0.0.1:" + port), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 exchanges on 1 till: 1 passed, 0 failed"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");  // no progress line where standard error is no terminal
  EXPECT_TRUE(host::readFile(dir / "j.xml").starts_with("<?xml"));
  EXPECT_TRUE(host::readFile(dir / "c.csv").starts_with("till,step,"));

  r = cashdrill("run " + failing + " --port " + port);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("exchange 1: Status: expected \"16\", got \"1\""), std::string::npos) << r.out;

  // Three tills from the command line instead of the suite's one.
  r = cashdrill("run " + passing + " --port " + port + " --tills 3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 exchanges on 3 tills: 3 passed"), std::string::npos) << r.out;
}

// Exit status 2 covers everything that stops a suite before or while starting: a parse error
// located by file and line, a missing file, a bad option, or a report path that cannot be written.
TEST_F(RunCommandTest, SuitesThatCannotRunEndWithStatusTwo) {
  const std::string bad = suiteFile("bad.toml", "[[step]]\noperation = \"Оплата\"\nfields = { Amout = \"1\" }\n");
  const std::string good = suiteFile("good.toml", "[[step]]\noperation = \"Оплата\"\n");
  const std::string pattern = suiteFile(
      "pattern.toml", "[[step]]\noperation = \"Оплата\"\nexpect = { TextResponse = { regex = \"ОДОБ)|(X\" } }\n");
  const std::string narrow = suiteFile("narrow.toml", "[[step]]\noperation = 1\nfields = { CRMID = \"98\" }\n");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"run " + bad, "cashdrill: " + bad + ":3: step[1].fields.Amout: unknown field \"Amout\"\n"},
      {"run " + (dir / "none.toml").string(), (dir / "none.toml").string()},
      {"run " + pattern, "cashdrill: " + pattern + ":3: step[1].expect.TextResponse: bad regular expression"},
      {"run " + narrow + " --tills 3", "cashdrill: " + narrow + ":3: step[1].fields.CRMID: CRMID \"98\" has 2 digits"},
      {"run", "SUITE is required"},
      {"run " + good + " --port 0", "--port"},
      {"run " + good + " --colour", "--colour"},
      {"run " + good + " --junit " + (dir / "no" / "such" / "j.xml").string(), "cashdrill: the report cannot be saved: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran r = cashdrill(c.arguments);
    EXPECT_EQ(r.status, 2);
    // Only a substring is checked, so the missing-file case needs no more than its path to appear
    // in standard error.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The names in the test's folder: reports appear whole, and nothing else is left beside them.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Sorted, so the comparison with a fixed list does not depend on the order the directory
  // returns.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RunCommandTest, ReportsAreWholeOrAbsent) {
  zenthor::testing::Simulator simulator(zenthor::testing::rulesOf("silent"));
  // Rules named "silent" and a 900-second limit keep the exchange waiting long enough to be
  // interrupted.
  const std::string suite = suiteFile("s.toml", "time_limit = 900\n[[step]]\noperation = 1\n");
  host::writeFileAtomic(dir / "c.csv", "an older report\n");
  const std::string csv = (dir / "c.csv").string();

  // Ended by SIGTERM while its exchange waits: the older report stays, no temporary file.
  const std::string port = simulator.portText();
  char* const argv[] = {const_cast<char*>(CASHDRILL), const_cast<char*>("run"), const_cast<char*>(suite.c_str()),
                        const_cast<char*>("--port"), const_cast<char*>(port.c_str()), const_cast<char*>("--csv"),
                        const_cast<char*>(csv.c_str()), nullptr};
  pid_t pid = 0;
  // Spawned directly rather than through a shell, so pid is the program itself and SIGTERM reaches
  // it.
  ASSERT_EQ(::posix_spawn(&pid, CASHDRILL, nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(simulator.waitForLine("op=1"));  // the exchange is on its way, the report open
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The program must be ended by the signal itself, and the folder must hold only the older report
  // and the suite.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"c.csv", "s.toml"}));
  EXPECT_EQ(host::readFile(dir / "c.csv"), "an older report\n");
}

TEST_F(RunCommandTest, WithoutTheComponentNothingRuns) {
  ::setenv("KERROW_PREFIX", (dir / "empty-prefix").c_str(), 1);
  const Ran r = cashdrill("run " + suiteFile("good.toml", "[[step]]\noperation = 1\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("cashdrill: the payment component cannot be used: Class {69ABA4AF-536D-497D-A0D7-6956AEA24CF5} is not registered"))
      << r.err;
  // Nothing reaches standard output, so the suite never started.
  EXPECT_EQ(r.out, "");
}

TEST_F(RunCommandTest, Help) {
  Ran r = cashdrill("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("cashdrill run SUITE.toml"), std::string::npos) << r.out;
  r = cashdrill("run --help");
  EXPECT_EQ(r.status, 0);
  // The run command's help must list each option and the exit statuses.
  for (const char* option : {"--junit", "--csv", "--address", "--port", "--tills", "Exit status"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
}

}  // namespace
}  // namespace cashdrill
