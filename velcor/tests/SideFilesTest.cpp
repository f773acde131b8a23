#include "settings/SideFiles.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/registry.h"

namespace {

namespace fs = std::filesystem;
using host::testing::ScopedPrefix;
using host::testing::TempDir;

TEST(SideFiles, TmsPointerKeepsTheRestOfDefaultIni) {
  ScopedPrefix prefix;
  TempDir program;
  host::setProgramFolder(program.path());
  // With no registry value set, tmsPath() is empty.
  EXPECT_EQ(velcor::tmsPath(), "");

  host::registry::write(host::registry::Hive::CurrentUser, "Software\\Kerrow", "TMSPath", "C:\\TMS");
  ASSERT_EQ(velcor::tmsPath(), "C:\\TMS");
  // The registered C:\TMS path resolves to drive_c/TMS under the prefix.
  fs::path folder = prefix.path() / "drive_c/TMS";
  fs::create_directories(folder);
  host::writeFileAtomic(folder / "default.ini", "[TMS server]\r\nProfile1=old\r\nProfile2=other\r\n[Misc]\r\nx=1\r\n");

  velcor::pointTmsAt(velcor::tmsPath(), velcor::parameterDatabasePath());
  // Only Profile1 changes, to the program folder's TMS/BD.tms. Profile2 and [Misc] are kept, and
  // each section is written back followed by a blank line.
  EXPECT_EQ(host::readFile(folder / "default.ini"),
            "[TMS server]\r\nProfile1=" + (program.path() / "TMS/BD.tms").string() +
                "\r\nProfile2=other\r\n\r\n[Misc]\r\nx=1\r\n\r\n");

  // Throws FileError when the TMS folder does not exist.
  EXPECT_THROW(velcor::pointTmsAt("C:\\NoSuchFolder", velcor::parameterDatabasePath()), host::FileError);
  host::setProgramFolder({});
}

TEST(SideFiles, TerminalIdsOfTheDatabase) {
  const struct {
    const char* terminals;
    std::vector<std::string> ids;
  } cases[] = {
      {"TID Count=3\r\nTID1=T0000001\r\nTID2=T0000002\r\n", {"T0000001", "T0000002"}},
      {"TID Count=3\r\nTID1=\r\nTID2=T0000002\r\nTID3= \r\n", {"T0000002"}},
      {"TID Count=2\r\ntid3=C\r\nTid2=B\r\nTID1=A\r\nTID2=X\r\nTID02=Z\r\nTID=Y\r\n", {"A", "B"}},
      {"TID Count=2\r\nTID1=A\r\nTID2=A\r\n", {"A", "A"}},
      {"TID1=A\r\n", {}},
      {"TID Count=0\r\nTID1=A\r\n", {}},
      {"TID Count=-1\r\nTID1=A\r\n", {}},
      {"TID Count=abc\r\nTID1=A\r\n", {}},
      {"TID Count=2147483647\r\nTID1=A\r\nTID99999=B\r\nTID99999999999=C\r\n", {"A", "B"}},
  };
  // Ids TID1 through TID<Count> are read, and blank values are skipped. Keys match regardless of
  // case and the first occurrence wins, so Tid2=B beats TID2=X, while TID02 and TID do not count.
  // A count that is missing, zero, negative or non-numeric yields no ids, duplicate ids are kept,
  // and TID99999999999 is not read.
  for (const auto& c : cases) {
    auto db = velcor::IniFile::fromBytes("BD.tms", std::string("[Terminals]\r\n") + c.terminals);
    EXPECT_EQ(velcor::terminalIds(db), c.ids) << c.terminals;
  }
}

TEST(SideFiles, ContactReaderLine) {
  TempDir dir;
  const std::string replaced = "\t<Contact_Reader Device=\"Virtual PCD 00 01\" Type=\"PC/SC\"/>\r\n";
  struct Case {
    const char* name;
    std::string before;
    bool found;
    std::string after;
  } cases[] = {
      {"first matching line replaced whole, later ones kept",
       "<Config>\n    <Contact_Reader Device=\"Old\" Type=\"X\" Extra=\"1\"/>\r<Contact_Reader Device=\"Second\"/>\r\n</Config>",
       true, "<Config>\r\n" + replaced + "<Contact_Reader Device=\"Second\"/>\r\n</Config>\r\n"},
      {"no such line", "<Config>\n</Config>\n", false, ""},
      {"empty file", "", false, ""},
  };
  for (const auto& c : cases) {
    host::writeFileAtomic(dir / "PCardConfig.xml", c.before);
    velcor::ContactReaderConfig config(dir / "PCardConfig.xml");
    // Only the first matching line is replaced, by a whole tab-indented line. Mixed \n and \r
    // endings come back as CRLF.
    EXPECT_EQ(config.replaceReader("Virtual PCD 00 01"), c.found) << c.name;
    if (c.found) {
      config.save();
      EXPECT_EQ(host::readFile(dir / "PCardConfig.xml"), c.after) << c.name;
    }
  }

  // The constructor throws FileError for a missing file.
  EXPECT_THROW(velcor::ContactReaderConfig(dir / "missing.xml"), host::FileError);
  velcor::ContactReaderConfig config(dir / "PCardConfig.xml");
  // A read-only file makes save() throw FileError.
  host::setFileAttributes(dir / "PCardConfig.xml", host::kAttrReadOnly);
  EXPECT_THROW(config.save(), host::FileError);

  ScopedPrefix prefix;
  // The default path sits under the prefix's dosdevices/c: folder.
  EXPECT_EQ(velcor::ContactReaderConfig::defaultPath(), prefix.path() / "dosdevices/c:/Tmp/PCardConfig.xml");
}

}  // namespace
