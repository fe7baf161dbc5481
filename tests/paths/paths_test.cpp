// File-name and folder-path routines, called through their exported entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "paths/paths.h"
#include "velquin2.h"

namespace {

using PathFn = void (*)(char*, size_t, const char*, size_t);

// Calls a one-path routine with the path in a buffer of its own length plus trailing blanks
// and returns the whole result buffer.
std::string call(PathFn fn, std::string_view path, std::size_t result_len = 80) {
  // Blank padding mirrors fixed-length callers. '#' fill shows any byte the routine leaves
  // unwritten.
  const std::string in = std::string(path) + "    ";
  std::string out(result_len, '#');
  fn(out.data(), out.size(), in.data(), in.size());
  return out;
}

// Expected results are blank-padded to the full result length.
std::string pad(std::string_view s, std::size_t n = 80) { return vq2::padded(s, n); }

// ADDFOLDER takes both buffers first and then both lengths, unlike the one-path routines. The
// blanks around each piece check that they are trimmed.
std::string addfolder(std::string_view folder, std::string_view file) {
  const std::string fo = std::string(folder) + "  ";
  const std::string fi = "  " + std::string(file) + " ";
  std::string out(80, '#');
  ADDFOLDER(out.data(), out.size(), fo.data(), fi.data(), fo.size(), fi.size());
  return out;
}

// Goes through the exported logical setter, which returns -1 when it knows the name. A value of -1
// is true.
void set_forward_slash(bool on) {
  const int32_t v = on ? -1 : 0;
  const char* name = "forwardSlashSwitch";
  ASSERT_EQ(VQ2SETLOGICAL(name, &v, std::strlen(name)), -1);
}

// Every test starts with the switch as it is at load.
class Paths : public ::testing::Test {
 protected:
  // Reset here because set_forward_slash(true) would otherwise carry over into later tests.
  void SetUp() override { vq2::paths::forwardSlashSwitch = false; }
};

struct NameCase {
  const char* path;
  const char* ext;
  const char* extkc;
  const char* name;
  const char* nameext;
  const char* suffix;
  const char* name_no_suffix;
  const char* namepath;
  const char* namepath_no_suffix;
  const char* folder;
};

// From "roads_v2_001.MIF": FILEEXT lower-cases to ".mif", FILEEXTKC keeps the case, the suffix is
// the part from the last "_" ("_001", lower-cased as "_m01" in the second case), and the no-suffix
// forms drop it. A dot in a folder name, as in "data.old\file", gives no extension.
TEST_F(Paths, TakesPathsApart) {
  const NameCase cases[] = {
      {R"(C:\Model\gis\roads_v2_001.MIF)", ".mif", ".MIF", "roads_v2_001", "roads_v2_001.MIF",
       "_001", "roads_v2", R"(C:\Model\gis\roads_v2_001)", R"(C:\Model\gis\roads_v2)",
       R"(C:\Model\gis\)"},
      {"gis/zones_M01.mif", ".mif", ".mif", "zones_M01", "zones_M01.mif", "_m01", "zones",
       "gis/zones_M01", "gis/zones", "gis/"},
      {R"(data.old\file)", "", "", "file", "file", "", "file", R"(data.old\file)",
       R"(data.old\file)", R"(data.old\)"},
      {R"(dir\)", "", "", "", "", "", "", R"(dir\)", R"(dir\)", R"(dir\)"},
      {".hidden", ".hidden", ".hidden", "", ".hidden", "", "", ".hidden", ".hidden", ""},
      {R"(dir\.hidden)", ".hidden", ".hidden", ".hidden", ".hidden", "", ".hidden", R"(dir\)",
       R"(dir\)", R"(dir\)"},
      {"name_", "", "", "name_", "name_", "_", "name", "name_", "name", ""},
      {"_x.TXT", ".txt", ".TXT", "_x", "_x.TXT", "_x", "", "_x", "_x", ""},
      {"plain", "", "", "plain", "plain", "", "plain", "plain", "plain", ""},
      {"a_b/c.d", ".d", ".d", "c", "c.d", "", "c", "a_b/c", "a_b/c", "a_b/"},
      {"", "", "", "", "", "", "", "", "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call(FILEEXT, c.path), pad(c.ext));
    EXPECT_EQ(call(FILEEXTKC, c.path), pad(c.extkc));
    EXPECT_EQ(call(FILENAME, c.path), pad(c.name));
    EXPECT_EQ(call(FILENAMEEXT, c.path), pad(c.nameext));
    EXPECT_EQ(call(FILE___EXT, c.path), pad(c.suffix));
    EXPECT_EQ(call(FILENAMENO_, c.path), pad(c.name_no_suffix));
    EXPECT_EQ(call(FILENAMEPATH, c.path), pad(c.namepath));
    EXPECT_EQ(call(FILENAMEPATHNO_, c.path), pad(c.namepath_no_suffix));
    EXPECT_EQ(call(FILEFOLDERPATH, c.path), pad(c.folder));
  }
}

// Results are cut to the caller's length: six characters of the path, two of ".mif". A zero length
// writes nothing.
TEST_F(Paths, ResultsAreCutToTheCallersLength) {
  EXPECT_EQ(call(FILENAMEPATH, R"(C:\Model\gis\roads.mif)", 6), R"(C:\Mod)");
  EXPECT_EQ(call(FILEEXT, "a.MIF", 2), ".m");
  EXPECT_EQ(call(DOSPATH, "a/b", 0), "");
}

struct BuildCase {
  bool forward_slash;
  const char* path;
  const char* expected;
};

// Forward slashes become backslashes unless the switch is on. Leading blanks are dropped, "."
// steps vanish, and ".." removes the folder name before it. An uncancelled ".." stays in front:
// "x\..\..\y" gives "..\y".
TEST_F(Paths, RemovesDotDotSteps) {
  const BuildCase cases[] = {
      {false, R"(C:\Model\runs\..\gis\.\a.mif)", R"(C:\Model\gis\a.mif)"},
      {false, R"(a\b\c\..\..\d)", R"(a\d)"},
      {false, R"(x\..\..\y)", R"(..\y)"},
      {false, R"(..\a\..\..\b.txt)", R"(..\..\b.txt)"},
      {false, "d:/runs/./r1.log", R"(d:\runs\r1.log)"},
      {false, R"(C:\Model\\x)", R"(C:\Model\x)"},
      {false, R"(a\\b\\c)", R"(a\\b\\c)"},
      {false, R"(   a\b\..\c)", R"(a\c)"},
      {false, R"(a\b\..)", R"(a\b\..)"},  // a last step without a separator stays
      {false, R"(a\..\)", ""},
      {true, R"(C:\a\..\b)", "C:/b"},
      {true, R"(\\srv\a\b)", R"(\\srv/a/b)"},
      // A ".." cancels a folder name only: never a "." step, never a root.
      {false, R"(a\.\..\b)", "b"},
      {false, R"(.\..\a)", R"(.\..\a)"},
      {false, R"(.\a\..\b)", R"(.\b)"},
      {false, R"(C:\..\a)", R"(C:\..\a)"},
      {false, R"(C:\x\..\..\a)", R"(C:\..\a)"},
      {false, R"(C:a\..\b)", "C:b"},
      {false, R"(C:a:b\..\x)", "C:a:x"},  // the first step up to its last ":" is the drive
      {false, R"(\..\a\..\b)", R"(\..\b)"},
      {false, R"(\\srv\share\..\a)", R"(\\srv\share\..\a)"},
      {false, R"(\\srv\share\x\..\a)", R"(\\srv\share\a)"},
      {false, R"(a..\..\b)", "b"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.path);
    set_forward_slash(c.forward_slash);
    EXPECT_EQ(call(REMOVEDOTDOT, c.path), pad(c.expected));
  }
}

// A relative file is joined to the folder after its ".." and "." steps are resolved. A file with a
// drive or a UNC start replaces the folder. A file starting with a single backslash goes under the
// folder. Two empty pieces give ".".
TEST_F(Paths, AddsFileToFolder) {
  struct Case {
    const char* folder;
    const char* file;
    const char* expected;
  } const cases[] = {
      {R"(C:\Model\runs)", R"(..\gis\a.mif)", R"(C:\Model\gis\a.mif)"},
      {"runs/", "./a.mif", R"(runs\a.mif)"},
      {R"(C:\Model)", R"(D:\x\a.mif)", R"(D:\x\a.mif)"},
      {R"(C:\Model)", R"(\data\a.mif)", R"(C:\Model\data\a.mif)"},
      {R"(C:\Model)", R"(\\srv\a.mif)", R"(\\srv\a.mif)"},
      {R"(C:\Model)", R"(D:\x\.\a.mif)", R"(D:\x\a.mif)"},
      {"", "", "."},
      {"", R"(a\.\b)", R"(a\b)"},
      {R"(  runs\..\gis)", "", "gis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.file);
    EXPECT_EQ(addfolder(c.folder, c.file), pad(c.expected));
  }
  set_forward_slash(true);
  EXPECT_EQ(addfolder(R"(C:\Model)", R"(..\gis\a.mif)"), pad("C:/gis/a.mif"));
}

// CLEANPATH writes the result and also rewrites its argument in place. Doubled separators collapse
// to one while a leading pair is kept, so after trimming "  a\\\\b" becomes "a\b".
TEST_F(Paths, CleansDoubledSeparatorsInPlace) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {R"(a\\b//c)", R"(a\b/c)"},
      {R"(\\srv\\a//b)", R"(\\srv\\a/b)"},
      {R"(//srv//a\\\b)", R"(//srv//a\b)"},
      {R"(  a\\\\b)", R"(a\b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = pad(c.path, 20);
    std::string out(30, '#');
    CLEANPATH(out.data(), out.size(), path.data(), path.size());
    EXPECT_EQ(out, pad(c.expected, 30));
    EXPECT_EQ(path, pad(c.expected, 20));
  }
}

// With the switch off, only the result changes, trimmed. With it on, the argument is also
// rewritten with forward slashes and trimmed within its own length, and a UNC path keeps its
// leading pair.
TEST_F(Paths, CorrectsSlashesOnlyWhenSwitchedOn) {
  std::string path = R"(  C:\a\b  )";
  std::string out(12, '#');
  CORRECTSLASH(out.data(), out.size(), path.data(), path.size());
  EXPECT_EQ(out, pad(R"(C:\a\b)", 12));
  EXPECT_EQ(path, R"(  C:\a\b  )");

  set_forward_slash(true);
  CORRECTSLASH(out.data(), out.size(), path.data(), path.size());
  EXPECT_EQ(out, pad("C:/a/b", 12));
  EXPECT_EQ(path, pad("C:/a/b", 10));

  path = R"(\\srv\a\b)";
  CORRECTSLASH(out.data(), out.size(), path.data(), path.size());
  EXPECT_EQ(path, R"(\\srv/a/b)");
}

// CHANGEDRIVE replaces only the first letter, and only when the path already starts with a drive.
// A blank drive argument or a one-character path leaves the path as it is.
TEST_F(Paths, ChangesDriveLetterOnly) {
  const struct {
    const char* path;
    const char* drive;
    const char* expected;
  } cases[] = {
      {R"(C:\Model\a.mif)", "D", R"(D:\Model\a.mif)"},
      {R"(C:\Model\a.mif)", "e:\\", R"(e:\Model\a.mif)"},
      {R"(C:\Model\a.mif)", "  ", R"(C:\Model\a.mif)"},
      {R"(\Model\a.mif)", "D", R"(\Model\a.mif)"},
      {"C", "D", "C"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    const std::string drive = c.drive;
    CHANGEDRIVE(path.data(), drive.data(), path.size(), drive.size());
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

// DRIVEFOLDER returns true for relative paths, which it only trims. A drive becomes "C Drive" and
// a UNC start becomes "URL\". The rewrite is cut at the string's own length: "c:\x" keeps "C Dr".
TEST_F(Paths, RewritesAbsolutePathsAsFolders) {
  const struct {
    const char* path;
    const char* expected;
    bool relative;
  } cases[] = {
      {R"(c:\data\run)", R"(C Drive\data\run)", false},
      {R"(\\srv\share\x)", R"(URL\srv\share\x)", false},
      {"//srv/x", R"(URL\srv/x)", false},
      {R"(data\run)", R"(data\run)", true},
      {R"(   data\run)", R"(data\run)", true},
  };
  for (const auto& c : cases) {
    std::string path = pad(c.path, 24);
    EXPECT_EQ(vq2::paths::DRIVEFOLDER(path), c.relative) << c.path;
    EXPECT_EQ(path, pad(c.expected, 24)) << c.path;
  }
  std::string short_path = R"(c:\x)";
  EXPECT_FALSE(vq2::paths::DRIVEFOLDER(short_path));
  EXPECT_EQ(short_path, "C Dr");
}

// The result may be written over the argument it is read from, including ADDFOLDER's file
// argument.
TEST_F(Paths, ResultMayShareTheArgumentsMemory) {
  char buf[32];
  std::memset(buf, ' ', sizeof buf);
  std::memcpy(buf, R"(a\b\..\c\d.MIF)", 14);
  REMOVEDOTDOT(buf, sizeof buf, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), pad(R"(a\c\d.MIF)", 32));
  FILENAMEPATHNO_(buf, sizeof buf, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), pad(R"(a\c\d)", 32));

  std::string folder = pad("runs", 16), file = pad(R"(..\x\y.txt)", 16);
  ADDFOLDER(file.data(), file.size(), folder.data(), file.data(), folder.size(), file.size());
  EXPECT_EQ(file, pad(R"(x\y.txt)", 16));
}

// REMOVEDOTDOT and FILENAMENO_ keep only the first 1000 characters, so "_s.txt" never reaches
// them. FILE___EXT then finds no suffix, while FILENAME keeps all 1502 characters. The
// 1000-character result of joining 999 'f' and "x" is then cut to the 80-character buffer.
TEST_F(Paths, LongPathsAreCutAtTheNameLength) {
  const std::string name = std::string(1500, 'n') + "_s.txt";
  const std::string cut1000(1000, 'n');
  EXPECT_EQ(call(REMOVEDOTDOT, name, 1200), pad(cut1000, 1200));
  EXPECT_EQ(call(FILENAMENO_, name, 1200), pad(cut1000, 1200));
  EXPECT_EQ(call(FILENAME, name, 1600), pad(std::string(1500, 'n') + "_s", 1600));
  EXPECT_EQ(call(FILE___EXT, name, 10), pad("", 10));
  EXPECT_EQ(addfolder(std::string(999, 'f'), "x"), pad(std::string(80, 'f')));
}

}  // namespace
