// `cashdrill run` as CI starts it: the real program, without a display, its exit statuses
// and messages, and its report files.
#include <sys/wait.h>

#include <fstream>

#include "ScenarioFixture.h"
#include "host/files.h"
#include "zenthor/testing.h"

namespace cashdrill {
namespace {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

class RunCommandTest : public ScenarioTest {
 protected:
  // The program with `arguments`, with no display to be had: a window or a GUI application
  // object would fail there.
  Ran cashdrill(const std::string& arguments) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " CASHDRILL " " + arguments +
                                " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    const int raw = std::system(command.c_str());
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
  const std::string passing = suiteFile("pass.toml", "[[step]]\noperation = \"Оплата\"\nexpect = { result = \"Одобрено\" }\n");
  const std::string failing = suiteFile("fail.toml", "[[step]]\noperation = \"Оплата\"\nexpect = { Status = 16 }\n");

  Ran r = cashdrill("run " + passing + " --port " + port + " --junit " + (dir / "j.xml").string() + " --csv " +
                    (dir / "c.csv").string());
  EXPECT_EQ(r.status, 0) << r.err;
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

TEST_F(RunCommandTest, SuitesThatCannotRunEndWithStatusTwo) {
  const std::string bad = suiteFile("bad.toml", "[[step]]\noperation = \"Оплата\"\nfields = { Amout = \"1\" }\n");
  const std::string good = suiteFile("good.toml", "[[step]]\noperation = \"Оплата\"\n");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"run " + bad, "cashdrill: " + bad + ":3: step[1].fields.Amout: unknown field \"Amout\"\n"},
      {"run " + (dir / "none.toml").string(), (dir / "none.toml").string()},
      {"run", "SUITE is required"},
      {"run " + good + " --port 0", "--port"},
      {"run " + good + " --colour", "--colour"},
      {"run " + good + " --junit " + (dir / "no" / "such" / "j.xml").string(), "cashdrill: the report cannot be saved: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran r = cashdrill(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(RunCommandTest, WithoutTheComponentNothingRuns) {
  ::setenv("KERROW_PREFIX", (dir / "empty-prefix").c_str(), 1);
  const Ran r = cashdrill("run " + suiteFile("good.toml", "[[step]]\noperation = 1\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("cashdrill: the payment component cannot be used: Class {69ABA4AF-536D-497D-A0D7-6956AEA24CF5} is not registered"))
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(RunCommandTest, Help) {
  Ran r = cashdrill("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("cashdrill run SUITE.toml"), std::string::npos) << r.out;
  r = cashdrill("run --help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--junit", "--csv", "--address", "--port", "--tills", "Exit status"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
}

}  // namespace
}  // namespace cashdrill
