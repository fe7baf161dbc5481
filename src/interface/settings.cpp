// The host's access to the module switches: one table of named settings, read and written
// by name through the VQ2SET... and VQ2GET... routines.
#include <algorithm>
#include <string>

#include "gis/state.h"
#include "interface/abi.h"
#include "messages/config.h"
#include "paths/paths.h"

namespace vq2 {
namespace {

enum class Kind { Logical, Integer, Text };

struct Setting {
  std::string_view name;
  Kind kind;
  bool* logical = nullptr;
  int32_t* integer = nullptr;
  std::string* text = nullptr;
  std::size_t textLength = 0;  // a longer text is cut to this length
};

constexpr Setting kSettings[] = {
    // Messages.
    {"supportAddress", Kind::Text, nullptr, nullptr, &messages::supportAddress, 1000},
    {"wikiBaseAddress", Kind::Text, nullptr, nullptr, &messages::wikiBaseAddress, 1000},
    // File names and folder paths.
    {"forwardSlashSwitch", Kind::Logical, &paths::forwardSlashSwitch},
    // GIS layers (gisInitialise gives them their initial values again).
    {"ignoredObjectLevel", Kind::Integer, nullptr, &gis::ignoredObjectLevel},
    {"ignoredObjectIsError", Kind::Logical, &gis::ignoredObjectIsError},
    {"mifTableExt", Kind::Text, nullptr, nullptr, &gis::mifTableExt, gis::kMifTableExtLength},
    {"refMifCoordSys", Kind::Text, nullptr, nullptr, &gis::refMifCoordSys, 1000},
    {"refPrjLine", Kind::Text, nullptr, nullptr, &gis::refPrjLine, 1000},
    {"projectionIsError", Kind::Logical, &gis::projectionIsError},
    {"checkMifSaveDate", Kind::Logical, &gis::checkMifSaveDate},
    {"saveDateIsError", Kind::Logical, &gis::saveDateIsError},
    {"outputMifCoordSys", Kind::Text, nullptr, nullptr, &gis::outputMifCoordSys, 1000},
    {"outputPrjText", Kind::Text, nullptr, nullptr, &gis::outputPrjText, 1000},
};

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_lower(x) == to_lower(y);
         });
}

const Setting* find(std::string_view name, Kind kind) {
  const std::string_view n = stripped(name);
  for (const Setting& s : kSettings)
    if (s.kind == kind && same_name(s.name, n)) return &s;
  return nullptr;
}

bool set_logical(std::string_view name, bool v) {
  const Setting* s = find(name, Kind::Logical);
  if (s) *s->logical = v;
  return s != nullptr;
}
bool get_logical(std::string_view name, int32_t* v) {
  const Setting* s = find(name, Kind::Logical);
  if (s && v) *v = abi::logical(*s->logical);
  return s != nullptr;
}
bool set_integer(std::string_view name, int32_t v) {
  const Setting* s = find(name, Kind::Integer);
  if (s) *s->integer = v;
  return s != nullptr;
}
bool get_integer(std::string_view name, int32_t* v) {
  const Setting* s = find(name, Kind::Integer);
  if (s && v) *v = *s->integer;
  return s != nullptr;
}
bool set_text(std::string_view name, std::string_view v) {
  const Setting* s = find(name, Kind::Text);
  if (s) *s->text = std::string(cut(trimmed(v), s->textLength));
  return s != nullptr;
}
std::string get_text(std::string_view name) {
  const Setting* s = find(name, Kind::Text);
  return s ? *s->text : std::string();
}

}  // namespace
}  // namespace vq2

using namespace vq2;

extern "C" {

VQ2_API int32_t VQ2SETLOGICAL(const char* name, const int32_t* value, size_t name_len) {
  return abi::call([&] { return set_logical(abi::in(name, name_len), abi::flag(value)); });
}
VQ2_API int32_t VQ2GETLOGICAL(const char* name, int32_t* value, size_t name_len) {
  return abi::call([&] { return get_logical(abi::in(name, name_len), value); });
}
VQ2_API int32_t VQ2SETINTEGER(const char* name, const int32_t* value, size_t name_len) {
  return abi::call([&] { return set_integer(abi::in(name, name_len), abi::value(value)); });
}
VQ2_API int32_t VQ2GETINTEGER(const char* name, int32_t* value, size_t name_len) {
  return abi::call([&] { return get_integer(abi::in(name, name_len), value); });
}
VQ2_API int32_t VQ2SETTEXT(const char* name, const char* value, size_t name_len, size_t value_len) {
  return abi::call([&] { return set_text(abi::in(name, name_len), abi::in(value, value_len)); });
}
VQ2_API int32_t VQ2GETTEXT(char* result, size_t result_len, const char* name, size_t name_len) {
  // The result is the setting's text; an unknown name gives a blank result and 0.
  return abi::call([&] {
    const bool known = find(abi::in(name, name_len), Kind::Text) != nullptr;
    put(result, result_len, get_text(abi::in(name, name_len)));
    return known;
  });
}

}  // extern "C"
