/*
 * Tests the line handling: reading cleaned lines from an open unit, removing comments and
 * substituting <<name>> variables, splitting commands at ==, and small checks on numbers, blanks
 * and flags. Each test starts from cleared message state and an empty variable table. Runs that
 * must end through the exit routine are made in a forked child through run_child, and the console
 * text it captured is compared. Text buffers are blank-padded strings passed as MutableText views
 * over their own storage, so the string's size is the declared length.
 */
#include "text/lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messages/messages.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "velquin2.h"

namespace vq2::text {
namespace {

using test::run_child;
using test::TempDir;

// A blank-padded buffer of n characters holding s.
std::string buf(std::string_view s, std::size_t n = 40) { return padded(s, n); }
// The function under test writes straight into the string's storage, with no copy to read back.
MutableText io(std::string& s) { return MutableText(s.data(), s.size()); }

// Console text of a run that ends through the exit routine: what was written up to the end
// of the library's own message (the exit routine adds its own lines after it).
void expect_fatal(const test::ChildResult& c, const std::string& message) {
  EXPECT_TRUE(c.exited);
  // A nonzero status shows a failing end rather than a normal return from the child.
  EXPECT_NE(c.status, 0);
  EXPECT_EQ(c.out.substr(0, message.size()), message) << c.out;
}

class Lines : public ::testing::Test {
 protected:
  // Zeroing DMESSAGES first undoes settings an earlier test changed, such as msgEqualsRequired;
  // clear_variables empties the table the substitution tests fill.
  void SetUp() override {
    std::memset(&DMESSAGES, 0, sizeof DMESSAGES);
    messages::DMESSAGECLEAR();
    clear_variables();
  }

  // Opens a file holding the bytes on the unit for reading.
  void open_file(int32_t unit, const std::string& bytes) {
    // Each call overwrites control.txt in the fixture's folder, which lives until the test ends.
    const std::string path = dir_.write("control.txt", bytes);
    platform::OpenOptions o;
    o.status = platform::FileStatus::Old;
    ASSERT_EQ(platform::open_unit(unit, path, o), 0);
  }
  TempDir dir_;
};

// A line that is only a comment, blank or empty reads as false with a blank result. Leading blanks
// and tabs are removed, CR LF is accepted, and the text from ! or # is cut, even inside quotes,
// keeping the blank before it.
TEST_F(Lines, ReadLineCleansEachLine) {
  open_file(7,
            "   ! note\r\n"
            "x == 1 ! note\r\n"
            "a == \"#1\"\n"
            "1\t2\n"
            "\t  # tabbed comment\n"
            "\n"
            "  Set Zpts == 5   \n"
            "last line without newline");
  struct Expected {
    bool content;
    const char* line;
  };
  const Expected expected[] = {
      {false, ""}, {true, "x == 1 "}, {true, "a == \""},       {true, "12"},
      {false, ""}, {false, ""},       {true, "Set Zpts == 5"}, {true, "last line without newline"},
  };
  for (const Expected& e : expected) {
    // The z fill shows any character READLINE does not overwrite.
    std::string line(30, 'z');
    EXPECT_EQ(READLINE(7, io(line)), e.content) << e.line;
    EXPECT_EQ(line, buf(e.line, 30));
  }
  platform::close_unit(7);
}

// The first line is cut to four characters; of the 12000-character line only 10000 arrive and the
// rest of the buffer is blank.
TEST_F(Lines, ReadLineCutsAtTheDeclaredLength) {
  open_file(3, "abcdefghij\n" + std::string(12000, 'x') + "\n");
  std::string shorter(4, ' ');
  EXPECT_TRUE(READLINE(3, io(shorter)));
  EXPECT_EQ(shorter, "abcd");
  std::string longer(12000, ' ');
  EXPECT_TRUE(READLINE(3, io(longer)));
  EXPECT_EQ(longer, std::string(10000, 'x') + std::string(2000, ' '));
  platform::close_unit(3);
}

// The second read meets the end of the file, which ends the run, so both reads happen in the
// child.
TEST_F(Lines, ReadLineAtTheEndOfTheFileEndsTheRun) {
  const test::ChildResult c = run_child([this] {
    open_file(7, "only\n");
    std::string line(20, ' ');
    READLINE(7, io(line));
    READLINE(7, io(line));
  });
  expect_fatal(c,
               "\nNoXY: ERROR 0202 - End-of-file encountered reading text line from file unit "
               "number    7\n");
}

// Unit 12345 is never opened; the number is printed five characters wide, so it runs into the
// word.
TEST_F(Lines, ReadLineFailureEndsTheRun) {
  const test::ChildResult c = run_child([] {
    std::string line(20, ' ');
    READLINE(12345, io(line));  // not open
  });
  expect_fatal(c, "\nNoXY: ERROR 0201 - Reading text line from file unit number12345\n");
}

// Empty, blank, or starting with ! or #: a comment. Otherwise the text from the first ! or # goes
// and leading blanks are trimmed, keeping the blank before the mark.
TEST_F(Lines, CommentLine) {
  struct Case {
    const char* in;
    bool comment;
    const char* out;
  };
  const Case cases[] = {
      {"", true, ""},
      {"   ", true, ""},
      {"  # all comment", true, ""},
      {"!x", true, ""},
      {"  a ! b # c", false, "a "},
      {"a # b ! c", false, "a "},
      {"\ta", false, "\ta"},                                        // a tab is no blank
      {"File == <<DIR>>\\a.txt", false, "File == <<DIR>>\\a.txt"},  // no variables: kept
  };
  for (const Case& c : cases) {
    std::string line = buf(c.in);
    EXPECT_EQ(COMMENTLINE(io(line)), c.comment) << c.in;
    EXPECT_EQ(line, buf(c.out)) << c.in;
  }
}

// Names match without regard to case, trailing blanks of a value are dropped, values may hold
// references that are expanded in turn, an empty value removes the reference, and <<nothing>>
// inside the comment raises no error.
TEST_F(Lines, SubstitutesVariables) {
  ASSERT_TRUE(add_variable("dir", "c:\\data   "));
  ASSERT_TRUE(add_variable("Y", "<<DIR>>\\y"));
  ASSERT_TRUE(add_variable("EMPTY", ""));
  ASSERT_TRUE(add_variable("TWICE", "<<DIR>>+<<Y>>"));
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"File == <<dir>>\\a.txt", "File == c:\\data\\a.txt"},
      {"F == <<Y>>.csv  ! note <<nothing>>", "F == c:\\data\\y.csv"},
      {"A<<EMPTY>>B <<EMPTY>>", "AB"},
      {"<<DIR>><<DIR>>", "c:\\datac:\\data"},
      {"<<twice>>", "c:\\data+c:\\data\\y"},  // the same variable twice, not inside itself
  };
  for (const Case& c : cases) {
    std::string line = buf(c.in, 60);
    EXPECT_FALSE(COMMENTLINE(io(line)));
    EXPECT_EQ(line, buf(c.out, 60));
  }
  // The result is cut at the line's declared length.
  std::string small = buf("<<Y>>", 9);
  COMMENTLINE(io(small));
  // c:\data\y is nine characters and exactly fills the buffer.
  EXPECT_EQ(small, "c:\\data\\y");
}

// A blank inside the brackets is part of the name, so that name is undefined; >> before <<, an
// empty name and a missing >> give error 0014. The printed line is the line after comment removal,
// trimmed, with earlier references already replaced, as in b c:\data <<DIR.
TEST_F(Lines, VariableErrorsEndTheRun) {
  add_variable("DIR", "c:\\data");
  add_variable("LOOP", "x<<LOOP2>>");
  add_variable("LOOP2", "<<loop>>");
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"File == << DIR>>\\a.txt",
       "\nNoXY: ERROR 0015 - Variable \" DIR\" not defined.\nLine: File == << DIR>>\\a.txt\n"},
      {"  >> <<X>> # c",
       "\nNoXY: ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".\n"
       "Line: >> <<X>>\n"},
      {"a <<>>",
       "\nNoXY: ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".\n"
       "Line: a <<>>\n"},
      {"b <<DIR>> <<DIR",
       "\nNoXY: ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".\n"
       "Line: b c:\\data <<DIR\n"},
  };
  for (const Case& c : cases) {
    const test::ChildResult r = run_child([&] {
      std::string line = buf(c.line, 60);
      COMMENTLINE(io(line));
    });
    expect_fatal(r, c.message);
  }
}

// A cycle between two variables and a variable that holds itself both end the run; the
// 10000-character buffer leaves room for growth before that.
TEST_F(Lines, SelfReferencingVariableEndsTheRun) {
  add_variable("A", "<<B>>");
  add_variable("B", "<<A>>");
  add_variable("GROW", "x<<GROW>>");
  for (const char* text : {"v == <<A>>", "v == <<GROW>>"}) {
    const test::ChildResult r = run_child([&] {
      std::string line = buf(text, 10000);
      COMMENTLINE(io(line));
    });
    // Index 7 is the first letter of the name after v == <<, telling the two texts apart.
    const std::string name = text[7] == 'A' ? "A" : "GROW";
    expect_fatal(r, "\nNoXY: ERROR 0015 - Variable \"" + name +
                        "\" refers to itself, directly or through other variables.\nLine: v == ");
  }
}

// A line with == is split at its first == and left as written; one without it is upper-cased,
// keeping leading blanks. END IF, ELSE, ELSEWHERE and the AUTO, NONE and ALL forms pass quietly,
// while ELSE IF, a bare PILMO CONTROL FILE and an empty line warn. Each case runs first in a child
// to capture the warning, then again in the parent on the same, unchanged buffers.
TEST_F(Lines, CommandLine) {
  struct Case {
    const char* in;
    const char* line_after;
    const char* command;
    const char* value;
    bool warns;
  };
  const Case cases[] = {
      {"Read GIS Z Shape == a.shp", "Read GIS Z Shape == a.shp", "Read GIS Z Shape ", " a.shp",
       false},
      {"end if", "END IF", "END IF", "", false},
      {"  Else", "  ELSE", "  ELSE", "", false},
      {"ELSEWHERE", "ELSEWHERE", "ELSEWHERE", "", false},  // substring test
      {"else if x end if", "ELSE IF X END IF", "ELSE IF X END IF", "", false},
      {"PILMO CONTROL FILE == AUTO", "PILMO CONTROL FILE == AUTO", "PILMO CONTROL FILE ", " AUTO",
       false},
      {"Pilmo Control File Auto", "PILMO CONTROL FILE AUTO", "PILMO CONTROL FILE AUTO", "", false},
      {"write check file none", "WRITE CHECK FILE NONE", "WRITE CHECK FILE NONE", "", false},
      {"Output File All", "OUTPUT FILE ALL", "OUTPUT FILE ALL", "", false},
      {"a==b==c", "a==b==c", "a", "b==c", false},
      {"Else If", "ELSE IF", "ELSE IF", "", true},
      {"PILMO CONTROL FILE", "PILMO CONTROL FILE", "PILMO CONTROL FILE", "", true},
      {"", "", "", "", true},
  };
  for (const Case& c : cases) {
    std::string line = buf(c.in), value(30, 'v'), command(30, 'c');
    const std::string out =
        run_child([&] { EXPECT_TRUE(COMMANDLINE(io(line), io(value), io(command))); }).out;
    // For an empty line no blank follows the colon.
    EXPECT_EQ(out, c.warns ? "\nNoXY: WARNING 0060 - Command line is missing \"==\".\n"
                             "Problematic Line:" +
                                 std::string(*c.line_after ? " " : "") + c.line_after + "\n"
                           : "")
        << c.in;
    EXPECT_TRUE(COMMANDLINE(io(line), io(value), io(command)));
    EXPECT_EQ(line, buf(c.line_after)) << c.in;
    EXPECT_EQ(command, buf(c.command, 30)) << c.in;
    EXPECT_EQ(value, buf(c.value, 30)) << c.in;
  }
  // Only the parent's own runs count here: three cases warn, and the child runs changed only their
  // own copy of DMESSAGES.
  EXPECT_EQ(DMESSAGES.msgWarningCount, 3);
}

TEST_F(Lines, StrictCommandLineEndsTheRun) {
  // Set before the fork so the child inherits it; the missing == then ends the run as error 0060
  // instead of a warning.
  DMESSAGES.msgEqualsRequired = -1;
  const test::ChildResult c = run_child([] {
    std::string line = buf("Else If x"), value(10, ' '), command(10, ' ');
    COMMANDLINE(io(line), io(value), io(command));
  });
  expect_fatal(c,
               "\nNoXY: ERROR 0060 - Command line is missing \"==\".\n"
               "Problematic Line: ELSE IF X\n");
}

// NUMBERLINE trims leading blanks and accepts -5,3, an empty line, .5 and 9x, but not +5, a1 or a
// tab-led line. POSITIVEINTEGERNUMBER takes digits alone, without sign, point or inner blank.
// BLANK treats tabs as blanks and removes them from a line that is not blank.
TEST_F(Lines, SmallTests) {
  std::string l = buf("  -5,3");
  EXPECT_TRUE(NUMBERLINE(io(l)));
  EXPECT_EQ(l, buf("-5,3"));
  for (const char* s : {"", "0", ".5", "9x"}) {
    std::string t = buf(s);
    EXPECT_TRUE(NUMBERLINE(io(t))) << s;
  }
  for (const char* s : {"+5", "a1", "\t1"}) {
    std::string t = buf(s);
    EXPECT_FALSE(NUMBERLINE(io(t))) << s;
  }
  std::string p = buf(" 042");
  EXPECT_TRUE(POSITIVEINTEGERNUMBER(io(p)));
  EXPECT_EQ(p, buf("042"));
  for (const char* s : {"4 2", "-4", "4.0", "", "+4"}) {
    std::string t = buf(s);
    EXPECT_FALSE(POSITIVEINTEGERNUMBER(io(t))) << s;
  }
  std::string b = buf("\t \t");
  EXPECT_TRUE(BLANK(io(b)));
  std::string nb = buf("\ta\t");
  EXPECT_FALSE(BLANK(io(nb)));
  EXPECT_EQ(nb, buf("a"));
}

// Flags are searched without regard to case and an all-blank flag matches anything. FLAGEXISTSRET
// returns the text after the flag, or blanks when it is absent. READGIS accepts MI or GIS before
// the name, and READROWCOL accepts MID or RowCol.
TEST_F(Lines, Flags) {
  EXPECT_TRUE(FLAGEXISTS("READ GIS Z SHAPE", "read gis"));
  EXPECT_TRUE(FLAGEXISTS("anything", "   "));
  EXPECT_FALSE(FLAGEXISTS("READGIS Z", " GIS "));
  EXPECT_TRUE(FLAGEXISTS("READ GISZ", " GIS "));  // leading blanks are searched, trailing not
  std::string rest(10, 'r');
  EXPECT_TRUE(FLAGEXISTSRET("Set Zpts == 5", "set zpts", io(rest)));
  EXPECT_EQ(rest, buf(" == 5", 10));
  EXPECT_FALSE(FLAGEXISTSRET("Set Zpts == 5", "zpts2", io(rest)));
  EXPECT_EQ(rest, std::string(10, ' '));
  EXPECT_TRUE(READGIS("Read MI Z Shape == a.mif", "Z Shape"));
  EXPECT_TRUE(READGIS("read gis z shape == a.shp", "Z Shape  "));
  EXPECT_FALSE(READGIS("Read GRID Z Shape == a", "Z Shape"));
  EXPECT_TRUE(WRITEGIS("write mi code", "Code"));
  EXPECT_TRUE(WRITEGIS("Write GIS Code", "Code"));
  EXPECT_TRUE(READROWCOL("Read MID Zpts == x", "zpts"));
  EXPECT_TRUE(READROWCOL("Read RowCol Zpts == x", "zpts"));
  EXPECT_FALSE(READROWCOL("Read GIS Zpts == x", "zpts"));
}

// A found delimiter splits the line, with its trailing blanks included in the match. Otherwise a
// position inside the line splits it there, and a position outside gives the whole line to the
// command. Keyword * accepts any command, other keywords are matched without regard to case, and a
// blank command gives false.
TEST_F(Lines, CheckLine) {
  struct Case {
    const char* line;
    const char* keyword;
    const char* delimiter;
    int32_t position;
    const char* rest;
    const char* command;
    bool result;
  };
  const Case cases[] = {
      {"a = b", "*", "=", 0, " b", "a ", true},
      {" = b", "*", "=", 0, " b", " ", false},
      {"abcdef", "*", " ", 3, "def", "abc", true},
      {"abcdef", "*", " ", 0, "abcdef", "", true},  // blank delimiter, position 0
      {"abcdef", "*", ";", 0, "", "abcdef", true},
      {"abcdef", "*", ";", 2, "cdef", "ab", true},
      {"abcdef", "*", ";", 99, "", "abcdef", true},  // positions are taken within the line
      {"abcdef", "*", ";", -5, "", "abcdef", true},
      {"Set X == 1", "set x", "==", 0, " 1", "Set X ", true},
      {"Set X == 1", "set y", "==", 0, " 1", "Set X ", false},
      {"a;  b", "*", ";  ", 0, "b", "a", true},  // the delimiter with its trailing blanks
      {"", "*", "==", 0, "", "", true},
  };
  for (const Case& c : cases) {
    std::string rest(8, 'r'), command(8, 'c');
    const std::string_view line(c.line);
    const std::string_view delimiter(c.delimiter);
    EXPECT_EQ(CHECKLINE(line, c.keyword, delimiter, c.position, io(rest), io(command)), c.result)
        << c.line << "|" << c.delimiter << "|" << c.position;
    EXPECT_EQ(rest, buf(c.rest, 8)) << c.line;
    EXPECT_EQ(command, buf(c.command, 8)) << c.line;
  }
}

TEST_F(Lines, Exported) {
  char out[300];
  std::memset(out, 'z', sizeof out);
  const std::string s(300, 'a');
  ::SS256(out, s.data(), 10, s.size());  // the declared length is not used: 256 are written
  EXPECT_EQ(std::string(out, 256), std::string(256, 'a'));
  // The untouched z at index 256 shows nothing went past 256 characters, even with a longer input.
  EXPECT_EQ(out[256], 'z');
  ::SS256(out, "ab  ", 300, 4);
  EXPECT_EQ(std::string(out, 257), buf("ab", 256) + "z");

  open_file(9, "  Read GIS Z Shape == a.shp ! comment\n");
  const int32_t unit = 9;
  char line[40], value[20], command[20];
  // The exported forms return -1 for true and take the unit by pointer.
  EXPECT_EQ(::READLINE(&unit, line, sizeof line), -1);
  EXPECT_EQ(::COMMANDLINE(line, value, command, sizeof line, sizeof value, sizeof command), -1);
  EXPECT_EQ(std::string(command, sizeof command), buf("Read GIS Z Shape ", 20));
  // The blank before the removed comment stays in the value, and the command keeps its own
  // trailing blank.
  EXPECT_EQ(std::string(value, sizeof value), buf(" a.shp ", 20));
  EXPECT_EQ(::READGIS(line, "z shape", sizeof line, 7), -1);
  char rest[4], cmd[4];
  const int32_t position = 2;
  // The trailing arguments are the lengths of the texts in their order; the blank delimiter lets
  // position 2 split the line.
  EXPECT_EQ(::CHECKLINE("abcdef", "*", " ", &position, rest, cmd, 6, 1, 1, 4, 4), -1);
  EXPECT_EQ(std::string(cmd, 4), "ab  ");
  EXPECT_EQ(std::string(rest, 4), "cdef");
  platform::close_unit(9);
}

}  // namespace
}  // namespace vq2::text
