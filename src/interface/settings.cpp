// The host's access to the module switches: one table of named settings, read and written
// by name through the VQ2SET... and VQ2GET... routines.
#include <string>

#include "files/units.h"
#include "gis/state.h"
#include "interface/abi.h"
#include "messages/config.h"
#include "paths/paths.h"

namespace vq2 {
namespace {

// Selects which of Setting's pointers is in use; find matches the kind as well as the name, so
// each name is reachable only through the routines of its own kind.
enum class Kind { Logical, Integer, Text };

// One row of the table: a name plus exactly one non-null target chosen by kind, with the other two
// left null.
struct Setting {
  // Compared without regard to case against the stripped lookup name.
  std::string_view name;
  Kind kind;
  bool* logical = nullptr;
  int32_t* integer = nullptr;
  std::string& (*text)() = nullptr;  // the accessor of a text, made at its first use
  std::size_t textLength = 0;        // a longer text is cut to this length
};

// Constant data: the addresses of the switches and of the texts' accessors, so the table is
// complete from the moment the library is loaded.
constexpr Setting kSettings[] = {
    // Messages.
    {"supportAddress", Kind::Text, nullptr, nullptr, messages::supportAddress, 1000},
    {"wikiBaseAddress", Kind::Text, nullptr, nullptr, messages::wikiBaseAddress, 1000},
    // File names and folder paths.
    {"forwardSlashSwitch", Kind::Logical, &paths::forwardSlashSwitch},
    // File units, the open routine, pause and exit.
    {"windowMode", Kind::Logical, &files::windowMode},
    {"programName", Kind::Text, nullptr, nullptr, files::programName, 100},
    {"simulationName", Kind::Text, nullptr, nullptr, files::simulationName, 100},
    {"logUnit", Kind::Integer, nullptr, &files::logUnit},
    {"echoScreen", Kind::Logical, &files::echoScreen},
    {"echoLog", Kind::Logical, &files::echoLog},
    {"verboseEcho", Kind::Logical, &files::verboseEcho},
    {"inputDrive", Kind::Text, nullptr, nullptr, files::inputDrive, 1},
    {"outputDrive", Kind::Text, nullptr, nullptr, files::outputDrive, 1},
    {"autoCreateFolders", Kind::Logical, &files::autoCreateFolders},
    {"directRecl", Kind::Integer, nullptr, &files::directRecl},
    {"promptOnExit", Kind::Logical, &files::promptOnExit},
    {"skipCloseOnExit", Kind::Logical, &files::skipCloseOnExit},
    {"copyInputs", Kind::Logical, &files::copyInputs},
    {"copyRoot", Kind::Text, nullptr, nullptr, files::copyRoot, 1000},
    {"copyExactFile", Kind::Logical, &files::copyExactFile},
    {"outputBlockSize", Kind::Integer, nullptr, &files::outputBlockSize},
    {"debugFlagA", Kind::Logical, &files::debugFlag[0]},
    {"debugFlagB", Kind::Logical, &files::debugFlag[1]},
    {"debugFlagC", Kind::Logical, &files::debugFlag[2]},
    {"debugFlagD", Kind::Logical, &files::debugFlag[3]},
    {"debugFlagE", Kind::Logical, &files::debugFlag[4]},
    {"debugFlagF", Kind::Logical, &files::debugFlag[5]},
    {"debugFlagG", Kind::Logical, &files::debugFlag[6]},
    {"debugFlagH", Kind::Logical, &files::debugFlag[7]},
    {"debugFlagI", Kind::Logical, &files::debugFlag[8]},
    {"debugFlagJ", Kind::Logical, &files::debugFlag[9]},
    {"debugFlagK", Kind::Logical, &files::debugFlag[10]},
    {"debugFlagL", Kind::Logical, &files::debugFlag[11]},
    {"debugFlagM", Kind::Logical, &files::debugFlag[12]},
    {"debugFlagN", Kind::Logical, &files::debugFlag[13]},
    {"debugFlagO", Kind::Logical, &files::debugFlag[14]},
    {"debugFlagP", Kind::Logical, &files::debugFlag[15]},
    {"debugFlagQ", Kind::Logical, &files::debugFlag[16]},
    {"debugFlagR", Kind::Logical, &files::debugFlag[17]},
    {"debugFlagS", Kind::Logical, &files::debugFlag[18]},
    {"debugFlagT", Kind::Logical, &files::debugFlag[19]},
    {"debugFlagU", Kind::Logical, &files::debugFlag[20]},
    {"debugFlagV", Kind::Logical, &files::debugFlag[21]},
    {"debugFlagW", Kind::Logical, &files::debugFlag[22]},
    {"debugFlagX", Kind::Logical, &files::debugFlag[23]},
    {"debugFlagY", Kind::Logical, &files::debugFlag[24]},
    {"debugFlagZ", Kind::Logical, &files::debugFlag[25]},
    // GIS layers (gisInitialise gives them their initial values again).
    {"ignoredObjectLevel", Kind::Integer, nullptr, &gis::ignoredObjectLevel},
    {"ignoredObjectIsError", Kind::Logical, &gis::ignoredObjectIsError},
    {"mifTableExt", Kind::Text, nullptr, nullptr, gis::mifTableExt, gis::kMifTableExtLength},
    {"refMifCoordSys", Kind::Text, nullptr, nullptr, gis::refMifCoordSys, 1000},
    {"refPrjLine", Kind::Text, nullptr, nullptr, gis::refPrjLine, 1000},
    {"projectionIsError", Kind::Logical, &gis::projectionIsError},
    {"checkMifSaveDate", Kind::Logical, &gis::checkMifSaveDate},
    {"saveDateIsError", Kind::Logical, &gis::saveDateIsError},
    {"outputMifCoordSys", Kind::Text, nullptr, nullptr, gis::outputMifCoordSys, 1000},
    {"outputPrjText", Kind::Text, nullptr, nullptr, gis::outputPrjText, 1000},
};

// A linear scan in table order that returns the first row whose kind matches and whose name equals
// the stripped argument ignoring case; for example VQ2GETINTEGER with "echoLog" finds nothing,
// because that row is Logical.
const Setting* find(std::string_view name, Kind kind) {
  const std::string_view n = stripped(name);
  for (const Setting& s : kSettings)
    if (s.kind == kind && equal_ignoring_case(s.name, n)) return &s;
  return nullptr;
}

// The result only says whether the name was found; an unknown name or a wrong kind leaves every
// switch unchanged.
bool set_logical(std::string_view name, bool v) {
  const Setting* s = find(name, Kind::Logical);
  if (s) *s->logical = v;
  return s != nullptr;
}
// A null v is tolerated: nothing is written, but a known name still returns true; abi::logical
// turns the bool into the host's integer form.
bool get_logical(std::string_view name, int32_t* v) {
  const Setting* s = find(name, Kind::Logical);
  if (s && v) *v = abi::logical(*s->logical);
  return s != nullptr;
}
// The integer is stored exactly as given.
bool set_integer(std::string_view name, int32_t v) {
  const Setting* s = find(name, Kind::Integer);
  if (s) *s->integer = v;
  return s != nullptr;
}
// Same null handling as get_logical.
bool get_integer(std::string_view name, int32_t* v) {
  const Setting* s = find(name, Kind::Integer);
  if (s && v) *v = *s->integer;
  return s != nullptr;
}
// The value is trimmed first and then cut, so surrounding blanks never count towards the limit;
// for inputDrive, with length 1, "  D:  " becomes "D:" and is then cut to one character.
bool set_text(std::string_view name, std::string_view v) {
  const Setting* s = find(name, Kind::Text);
  if (s) s->text() = std::string(cut(trimmed(v), s->textLength));
  return s != nullptr;
}
// Returns a copy of the stored text, or an empty string for an unknown name, so the two cases
// cannot be told apart from this result alone.
std::string get_text(std::string_view name) {
  const Setting* s = find(name, Kind::Text);
  return s ? s->text() : std::string();
}

}  // namespace
}  // namespace vq2

using namespace vq2;

extern "C" {

// abi::flag turns the host's integer into a bool; the bool from set_logical becomes the int32_t
// result.
VQ2_API int32_t VQ2SETLOGICAL(const char* name, const int32_t* value, size_t name_len) {
  return abi::call([&] { return set_logical(abi::in(name, name_len), abi::flag(value)); });
}
VQ2_API int32_t VQ2GETLOGICAL(const char* name, int32_t* value, size_t name_len) {
  // value goes straight to get_logical as a raw pointer, so a null pointer only skips the write.
  return abi::call([&] { return get_logical(abi::in(name, name_len), value); });
}
// Integer counterpart of VQ2SETLOGICAL, with value read as a plain integer.
VQ2_API int32_t VQ2SETINTEGER(const char* name, const int32_t* value, size_t name_len) {
  return abi::call([&] { return set_integer(abi::in(name, name_len), abi::value(value)); });
}
// Integer counterpart of VQ2GETLOGICAL, with the same raw-pointer handling.
VQ2_API int32_t VQ2GETINTEGER(const char* name, int32_t* value, size_t name_len) {
  return abi::call([&] { return get_integer(abi::in(name, name_len), value); });
}
// Both name and value are read-only texts, with their lengths trailing in that order.
VQ2_API int32_t VQ2SETTEXT(const char* name, const char* value, size_t name_len, size_t value_len) {
  return abi::call([&] { return set_text(abi::in(name, name_len), abi::in(value, value_len)); });
}
VQ2_API int32_t VQ2GETTEXT(char* result, size_t result_len, const char* name, size_t name_len) {
  // The result is the setting's text; an unknown name gives a blank result and 0.
  return abi::call([&] {
    // The known-name check is made separately because get_text gives the same empty text for an
    // unknown name as for a known one whose text is empty.
    const bool known = find(abi::in(name, name_len), Kind::Text) != nullptr;
    put(result, result_len, get_text(abi::in(name, name_len)));
    return known;
  });
}

}  // extern "C"
