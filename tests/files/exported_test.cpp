// The exported entry points of the file-unit module as a host calls them: arguments by
// address, text lengths after the declared arguments, logical results -1 and 0.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/child.h"
#include "support/temp_dir.h"
#include "velquin2.h"

namespace {

using vq2::test::run_child;
using vq2::test::TempDir;

TEST(ExportedFileUnits, OpenReadAndClose) {
  TempDir dir;
  const std::string data = dir.write("data.txt", "first line\nsecond\n");
  const std::string out = dir.file("out.mif");
  const auto r = run_child([&] {
    const int32_t n = 20;
    INITUNITS(&n);
    const int32_t echo = 0;
    VQ2SETLOGICAL("echoScreen", &echo, 10);

    // A fixed slot: the name, padded with blanks, is stored without them.
    const int32_t four = 4;
    const int32_t mode = 0;
    const std::string name = "  " + data + "     ";
    int32_t unit = 0;
    OPENAS(&four, &unit, name.data(), "I ", "data", &mode, name.size(), 2, 4);
    if (unit != 16 || NAMED(&four) != -1) std::exit(3);
    char line[20];
    if (READLINE(&unit, line, sizeof line) != -1) std::exit(4);
    if (std::string(line, sizeof line) != "first line          ") std::exit(5);
    char got[10];
    GETNAM(&four, got, sizeof got);
    if (std::string(got, sizeof got) != data.substr(0, 10)) std::exit(6);
    CLOSER(&unit);
    if (unit != 0) std::exit(7);
    CLEARNAME(&four);
    if (NAMED(&four) != 0) std::exit(8);

    // A dynamic slot.
    const int32_t recl = 1;
    int32_t dyn = 0;
    OPENFREE(&dyn, "O ", out.data(), &recl, 2, out.size());
    if (dyn != 21 || UNITTYPE(&dyn) != 101) std::exit(9);
    CLOSEALL();

    // The general open routine on a unit of the caller's choice.
    int32_t own = 500;
    char text[200];
    std::memset(text, ' ', sizeof text);
    std::memcpy(text, data.data(), data.size());
    OPENFILE(&own, text, &n, "I ", "  ", &mode, &mode, sizeof text, 2, 2);
    if (READLINE(&own, line, sizeof line) != -1) std::exit(10);

    // Null addresses neither crash nor write.
    OPENFREE(nullptr, "O ", out.data(), nullptr, 2, out.size());
    CLOSER(nullptr);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nClosing all file units...\n");
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
