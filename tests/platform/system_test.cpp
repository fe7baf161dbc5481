#include "platform/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The Windows form of a POSIX path: a drive letter and backslashes.
std::string windows(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "C:" + path;
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(System, ModificationTimeAndExistence) {
  TempDir dir;
  const std::string name = dir.write("t.mif", "x");
  const timespec times[2] = {{1700000000, 5}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  EXPECT_EQ(modification_time(windows(name) + "  "), 1700000000123456789);
  EXPECT_EQ(modification_time(dir.file("missing.tab")), std::nullopt);
  EXPECT_TRUE(file_exists(windows(name)));
  EXPECT_FALSE(file_exists(dir.file("missing.tab")));
  EXPECT_FALSE(file_exists("   "));
}

TEST(System, FullPath) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(full_path("a\\b\\..\\c.txt  "), cwd + "/a/c.txt");
  EXPECT_EQ(full_path("C:\\run\\.\\in\\x.shp"), "/run/in/x.shp");
  EXPECT_EQ(full_path("/abs/./p/../q.mif"), "/abs/q.mif");
  EXPECT_EQ(full_path("    "), "");
}

TEST(System, MakeFolders) {
  TempDir dir;
  const std::string nested = windows(dir.file("a")) + "\\b\\c\\";
  EXPECT_TRUE(make_folders(nested));
  EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
  EXPECT_TRUE(make_folders(nested));  // already there
  const std::string file = dir.write("plain.txt", "");
  EXPECT_FALSE(make_folders(file + "/sub"));
  EXPECT_FALSE(make_folders(file));
  EXPECT_FALSE(make_folders("  "));
}

TEST(System, CopyFiles) {
  TempDir dir;
  fs::create_directory(dir.file("src"));
  fs::create_directory(dir.file("dst"));
  fs::create_directory(dir.file("src/base.dir"));  // a folder is never copied
  for (const char* n : {"Base.MIF", "base.mid", "base", "base.tar.gz", "base2.txt", "based.mif",
                        "other.mif", "xbase.mif"})
    dir.write(std::string("src/") + n, n);
  dir.write("dst/base.mid", "older");

  EXPECT_TRUE(copy_files(windows(dir.file("src")) + "\\BASE.*", windows(dir.file("dst"))));
  EXPECT_EQ(files_in(dir.file("dst")),
            (std::set<std::string>{"Base.MIF", "base.mid", "base", "base.tar.gz"}));
  EXPECT_EQ(TempDir::read(dir.file("dst/base.mid")), "base.mid");  // replaced

  EXPECT_TRUE(copy_files(dir.file("src/other.mif"), dir.file("dst")));
  EXPECT_EQ(TempDir::read(dir.file("dst/other.mif")), "other.mif");
  EXPECT_TRUE(copy_files(dir.file("src/none.*"), dir.file("dst")));  // nothing matches

  EXPECT_FALSE(copy_files(dir.file("src/missing.mif"), dir.file("dst")));
  EXPECT_FALSE(copy_files(dir.file("nowhere/base.*"), dir.file("dst")));
  EXPECT_FALSE(copy_files(dir.file("src/base.*"), dir.file("no-folder")));
  EXPECT_FALSE(copy_files(dir.file("src/other.mif"), dir.file("src")));  // onto itself
}

// The identity of a file, as the unit service takes it from the open file.
FileIdentity identity_of(const std::string& name) {
  EXPECT_EQ(open_unit(31, name, OpenOptions{}), kOk);
  const std::optional<FileIdentity> id = unit_identity(31);
  EXPECT_EQ(close_unit(31), kOk);
  EXPECT_EQ(unit_identity(31), std::nullopt);  // a closed unit has none
  return id.value_or(FileIdentity{});
}

// A target is passed over when it is a kept file by its normalised full path and its identity
// both; the other files are copied and the copy succeeds. A file with a kept identity under
// another path (a link, or a file that took over the identity of a deleted one) is copied
// over, and so is another file at a kept path.
TEST(System, CopyFilesPassesOverKeptTargets) {
  enum class Target { Kept, KeptSpelledOtherwise, TookOverTheIdentity, OtherFileAtTheKeptPath };
  struct Case {
    const char* what;
    Target target;
    const char* baseMid;  // dst/base.mid afterwards
  };
  const Case cases[] = {
      {"kept", Target::Kept, "kept"},
      {"kept, recorded as another spelling of its path", Target::KeptSpelledOtherwise, "kept"},
      {"took over a deleted file's identity", Target::TookOverTheIdentity, "base.mid"},
      {"another file at the kept path", Target::OtherFileAtTheKeptPath, "base.mid"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir.file("src"));
    fs::create_directory(dir.file("dst"));
    for (const char* n : {"base.mif", "base.mid"}) dir.write(std::string("src/") + n, n);
    const std::string target = dir.write("dst/base.mid", "kept");
    KeptFile kept{normalised(target), identity_of(target)};
    switch (c.target) {
      case Target::Kept:
        break;
      case Target::KeptSpelledOtherwise:
        kept.path = normalised(posix_path(windows(dir.file("dst/./x/../base.mid"))));
        break;
      case Target::TookOverTheIdentity: {
        // The kept file is deleted and its identity is now that of dst/base.mid.
        const std::string gone = dir.write("dst/gone.log", "kept");
        kept = {normalised(gone), identity_of(gone)};
        fs::remove(target);
        fs::create_hard_link(gone, target);
        fs::remove(gone);
        break;
      }
      case Target::OtherFileAtTheKeptPath:
        kept.identity = identity_of(dir.file("src/base.mif"));
        break;
    }
    const KeptFiles keep{kept};
    EXPECT_TRUE(copy_files(windows(dir.file("src")) + "\\BASE.*", dir.file("dst"), keep)) << c.what;
    EXPECT_TRUE(copy_files(dir.file("src/base.mid"), windows(dir.file("dst")) + "\\", keep))
        << c.what;
    EXPECT_EQ(TempDir::read(dir.file("dst/base.mid")), c.baseMid) << c.what;
    EXPECT_EQ(TempDir::read(dir.file("dst/base.mif")), "base.mif") << c.what;
  }
}

// A file open for output here is copied, and dated, with everything written through its
// unit, although the unit keeps it in its buffer.
TEST(System, CopyAndDateAFileOpenForOutput) {
  TempDir dir;
  fs::create_directory(dir.file("dst"));
  const std::string name = dir.file("out.mid");
  ASSERT_EQ(open_unit(31, name, OpenOptions{.status = FileStatus::Replace}), kOk);
  ASSERT_EQ(write_text(31, "first"), kOk);
  EXPECT_TRUE(copy_files(name, dir.file("dst")));
  EXPECT_EQ(TempDir::read(dir.file("dst/out.mid")), "first\n");

  ASSERT_EQ(write_text(31, "second"), kOk);
  EXPECT_TRUE(copy_files(windows(dir.file("OUT.*")), dir.file("dst")));
  EXPECT_EQ(TempDir::read(dir.file("dst/out.mid")), "first\nsecond\n");

  ASSERT_EQ(write_text(31, "third"), kOk);
  EXPECT_TRUE(modification_time(name).has_value());
  EXPECT_EQ(TempDir::read(name), "first\nsecond\nthird\n");
  EXPECT_EQ(close_unit(31), kOk);
}

TEST(System, SeededRandomNumbersRepeat) {
  const auto draw = [](uint64_t seed) {
    seed_random(seed);
    std::vector<double> v(10000);
    for (double& x : v) x = uniform_random();
    return v;
  };
  const std::vector<double> a = draw(42);
  EXPECT_EQ(draw(42), a);
  EXPECT_NE(draw(43), a);
  double sum = 0;
  for (const double x : a) {
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    sum += x;
  }
  EXPECT_NEAR(sum / a.size(), 0.5, 0.02);
  EXPECT_EQ(std::set<double>(a.begin(), a.end()).size(), a.size());
}

TEST(System, CurrentDateAndSleep) {
  const Date d = current_date();
  EXPECT_GE(d.year, 2024);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_GE(d.day, 1);
  EXPECT_LE(d.day, 31);
  const auto t0 = std::chrono::steady_clock::now();
  sleep_seconds(0);
  sleep_seconds(-3);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  sleep_seconds(1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(System, EndProcessFlushesAndEndsWithTheStatus) {
  for (const int status : {0, 1, 7}) {
    const test::ChildResult r = test::run_child([status] {
      console::write("left open", false);
      end_process(status);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, "left open");
  }
}

}  // namespace
}  // namespace vq2::platform
