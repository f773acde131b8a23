/*
 * Checks the fixed connection and loader scripts line for line, and the reading and writing of a
 * script kept as a Num Lines key and numbered LineN keys in the [Script] section of Tor-Mela.ini.
 * Each case builds an IniFile from text in memory, so no file is touched. The write cases also
 * serialise with toBytes and parse the bytes again, so what is checked is what a later start would
 * find on disk. Reading is given a vector that already holds lines, which shows whether a section
 * replaced them or left them alone.
 */
#include "settings/Scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velcor::IniFile;
using Lines = std::vector<std::string>;

// The name only labels the IniFile; the text is parsed from memory, and no file by that name is
// read.
IniFile parse(const std::string& text) { return IniFile::fromBytes("Tor-Mela.ini", text); }

// The default connection script, 13 lines. Its first 12 lines, up to the Send HEX after X, also
// open the loader script.
const Lines kConnection = {
    R"(Pause 100)",
    R"(Send ASCII, "@D")",
    R"(Send HEX, 0D)",
    R"(Recv 900, error, ANY_ASCII, =)",
    R"(Send ASCII, "D1")",
    R"(Send HEX, 0D)",
    R"(Recv 900, error, ANY_ASCII, @)",
    R"(Send ASCII,"SET 0:0,1:0,2:0,3:0,4:1,5:0,6:1,7:0,8:0,10:0,12:0,13:0,14:0,15:0,16:0,17:0,18:0,19:0")",
    R"(Send HEX, 0D)",
    R"(Recv 900, error, ANY_ASCII, @)",
    R"(X)",
    R"(Send HEX, 0D)",
    R"(Recv 900, error, ANY_ASCII, CONNECT)",
};

TEST(Scripts, DefaultsAreByteExact) {
  EXPECT_EQ(velcor::defaultConnectionScript(), kConnection);
  // The loader script is the connection script without its final Recv of CONNECT, followed by 12
  // lines of its own, for 24 in all.
  Lines loader(kConnection.begin(), kConnection.begin() + 12);
  loader.insert(loader.end(), {
                                  R"(Recv 900, error, ANY_ASCII, Username:)",
                                  R"(Send ASCII, "zqv")",
                                  R"(Send HEX, 0D)",
                                  R"(Recv 900, error, ANY_ASCII, Password:)",
                                  R"(Send ASCII, "zqv")",
                                  R"(Send HEX, 0D)",
                                  R"(Recv 900, error, ANY_ASCII, Open)",
                                  R"(Send HEX, 1E78)",
                                  R"(Recv 900, error, ANY_ASCII, Pool>)",
                                  R"(Send ASCII, "resume /noecho")",
                                  R"(Send HEX, 0D)",
                                  R"(Recv 900, error, ANY_ASCII, ])",
                              });
  EXPECT_EQ(velcor::defaultLoaderScript(), loader);
  EXPECT_EQ(velcor::defaultLoaderScript().size(), 24u);
}

// Every case starts from kConnection, so "keeps the defaults" means the vector comes back
// untouched. A count that is zero, negative, not a number, or above 2147483647 does that. A valid
// count replaces the whole script, even with nothing at all when no LineN is found. Lines come in
// index order with gaps and empty values dropped. Key names match in any letter case, values are
// trimmed, and an index written with a leading zero or too large for the count is ignored.
TEST(Scripts, ReadingTheConnectionScript) {
  const struct Case {
    const char* name;
    const char* section;
    Lines expected;
  } cases[] = {
      {"no section keeps the defaults", "", kConnection},
      {"a missing line is left out", "[Script]\r\nNum Lines=3\r\nLine1=a\r\nLine3=c\r\n", {"a", "c"}},
      {"an empty line is left out", "[Script]\r\nNum Lines=3\r\nLine1=a\r\nLine2=\r\nLine3=c\r\n", {"a", "c"}},
      {"not a number keeps the defaults", "[Script]\r\nNum Lines=three\r\nLine1=a\r\n", kConnection},
      {"0 keeps the defaults", "[Script]\r\nNum Lines=0\r\nLine1=a\r\n", kConnection},
      {"a negative count keeps the defaults", "[Script]\r\nNum Lines=-1\r\nLine1=a\r\n", kConnection},
      {"past 32 bits is not a number", "[Script]\r\nNum Lines=2147483648\r\nLine1=a\r\n", kConnection},
      {"the count bounds the lines", "[Script]\r\nNum Lines=2\r\nLine1=a\r\nLine2=b\r\nLine3=c\r\n", {"a", "b"}},
      {"a count without lines empties the script", "[Script]\r\nNum Lines= 4 \r\n", {}},
      {"names in any letter case, values trimmed", "[SCRIPT]\r\nnum lines=2\r\nLINE2=  b  \r\nline1=a\r\n", {"a", "b"}},
      {"Line01 is not Line1", "[Script]\r\nNum Lines=1\r\nLine01=a\r\n", {}},
      {"the largest count reads every line there is",
       "[Script]\r\nNum Lines=2147483647\r\nLine2000000000=z\r\nLine1=a\r\nLine4000=m\r\n"
       "Line99999999999999999999=q\r\n",
       {"a", "m", "z"}},
  };
  for (const Case& c : cases) {
    // Preloading the defaults tells "left alone" apart from "read as the same lines".
    Lines lines = kConnection;
    velcor::readConnectionScript(parse(c.section), lines);
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

// The file holds stale lines in odd forms: lower-case line4, Line5 twice, and Line0, which is no
// line because indices start at 1. Other keys sit between them. After writing two lines, every
// stale LineN and the old count are gone, while Type Online Connect, Line0 and the other section
// remain. The new Line1 and Line2 sit where the old ones stood.
TEST(Scripts, WritingBackRemovesStaleLinesAndReadsBackEqual) {
  IniFile ini = parse(
      "[Main Settings]\r\nTCP Port for Link=2000\r\n"
      "[Script]\r\nNum Lines=5\r\nLine1=old 1\r\nLine2=old 2\r\nType Online Connect=1\r\n"
      "Line3=old 3\r\nline4=old 4\r\nLine5=old 5\r\nLine5=twice\r\nLine0=not a line\r\n");
  const Lines edited = {"Pause 200", "Recv 900, error, ANY_ASCII, ="};
  velcor::writeConnectionScript(ini, edited);
  EXPECT_EQ(ini.readSection("Script"),
            (Lines{"Num Lines", "Line1", "Line2", "Type Online Connect", "Line0"}));
  EXPECT_EQ(ini.readString("Main Settings", "TCP Port for Link", ""), "2000");

  // Reading from a reparse of the serialised bytes checks the file's text, not only the object in
  // memory.
  const IniFile reread = parse(ini.toBytes());  // through the file's bytes
  Lines lines = kConnection;
  velcor::readConnectionScript(reread, lines);
  EXPECT_EQ(lines, edited);

  // A longer script over a shorter one, and the defaults into a file without [Script].
  for (const Lines& script : {kConnection, velcor::defaultLoaderScript()}) {
    // The first pass writes 13 lines over 2, and the second writes 24 over 13. Each must read back
    // exactly, with no line of the earlier script left over.
    velcor::writeConnectionScript(ini, script);
    // Cleared first, so the equality can only come from what was read.
    lines.clear();
    velcor::readConnectionScript(parse(ini.toBytes()), lines);
    EXPECT_EQ(lines, script);
  }
  // An empty file has no [Script] section; writing must create one that reads back equal.
  IniFile fresh = parse("");
  velcor::writeConnectionScript(fresh, kConnection);
  lines.clear();
  velcor::readConnectionScript(fresh, lines);
  EXPECT_EQ(lines, kConnection);

  // The file has no way to hold an empty line: it reads back without it.
  velcor::writeConnectionScript(ini, {"a", "", "b"});
  // lines still holds the loader script here; reading replaces it and drops the empty middle
  // entry, as in the empty-line read case.
  velcor::readConnectionScript(ini, lines);
  EXPECT_EQ(lines, (Lines{"a", "b"}));
}

}  // namespace
