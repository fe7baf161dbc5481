// Control-file lines: reading a line from a unit, comments, variables, commands and the
// small tests on a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/fixed.h"

namespace vq2::text {

// The variables substituted in control lines ("<<NAME>>"). Empty at load; no routine of the
// library fills it, the code that drives a run does (through add_variable or directly).
struct VariableTable {
  static constexpr int kEntries = 100;
  static constexpr std::size_t kNameLength = 100;
  static constexpr std::size_t kValueLength = 1000;
  int32_t count = 0;                    // entries in use, 0 to 100
  char names[kEntries][kNameLength];    // upper case, blank-padded
  char values[kEntries][kValueLength];  // blank-padded
};
extern VariableTable variableTable;

// Adds an entry (the name upper-cased, both cut to their lengths). False when the table is
// full.
bool add_variable(std::string_view name, std::string_view value);
// Empties the table.
void clear_variables();

// Writes s trimmed, cut at 256 characters and blank-padded, into exactly 256 characters at
// out, whatever length the caller declared for it.
void SS256(char* out, std::string_view s);

bool READLINE(int32_t unit, MutableText line);
bool COMMENTLINE(MutableText line);
bool NUMBERLINE(MutableText line);
bool POSITIVEINTEGERNUMBER(MutableText s);
bool BLANK(MutableText s);
bool FLAGEXISTS(std::string_view line, std::string_view flag);
bool FLAGEXISTSRET(std::string_view line, std::string_view flag, MutableText rest);
bool READGIS(std::string_view line, std::string_view what);
bool WRITEGIS(std::string_view line, std::string_view what);
bool READROWCOL(std::string_view line, std::string_view what);
bool CHECKLINE(std::string_view line, std::string_view keyword, std::string_view delimiter,
               int32_t position, MutableText rest, MutableText command);
bool COMMANDLINE(MutableText line, MutableText value, MutableText command);

}  // namespace vq2::text
