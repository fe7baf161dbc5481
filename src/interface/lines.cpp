// Exported entry points of the control-file line and command routines.
#include "text/lines.h"
#include "interface/abi.h"

using namespace vq2;

extern "C" {

// The out buffer's length is ignored and not passed on, so the caller must supply at least 256
// characters; s is read with its own length.
VQ2_API void SS256(char* out, const char* s, size_t /*out_len: always 256 written*/, size_t s_len) {
  abi::call([&] { text::SS256(out, abi::in(s, s_len)); });
}
// unit is read as a value; line is handed over as a writable view (abi::io) together with its
// buffer length.
VQ2_API int32_t READLINE(const int32_t* unit, char* line, size_t line_len) {
  return abi::call([&] { return text::READLINE(abi::value(unit), abi::io(line, line_len)); });
}
// COMMENTLINE, NUMBERLINE, POSITIVEINTEGERNUMBER and BLANK all take their text as a writable view
// and return the callee's integer.
VQ2_API int32_t COMMENTLINE(char* line, size_t line_len) {
  return abi::call([&] { return text::COMMENTLINE(abi::io(line, line_len)); });
}
VQ2_API int32_t NUMBERLINE(char* line, size_t line_len) {
  return abi::call([&] { return text::NUMBERLINE(abi::io(line, line_len)); });
}
VQ2_API int32_t POSITIVEINTEGERNUMBER(char* s, size_t s_len) {
  return abi::call([&] { return text::POSITIVEINTEGERNUMBER(abi::io(s, s_len)); });
}
VQ2_API int32_t BLANK(char* s, size_t s_len) {
  return abi::call([&] { return text::BLANK(abi::io(s, s_len)); });
}
// Both texts are read-only here, with their lengths trailing in the order line, flag.
VQ2_API int32_t FLAGEXISTS(const char* line, const char* flag, size_t line_len, size_t flag_len) {
  return abi::call(
      [&] { return text::FLAGEXISTS(abi::in(line, line_len), abi::in(flag, flag_len)); });
}
// Only rest is writable; its length is the last of the three trailing lengths.
VQ2_API int32_t FLAGEXISTSRET(const char* line, const char* flag, char* rest, size_t line_len,
                              size_t flag_len, size_t rest_len) {
  return abi::call([&] {
    return text::FLAGEXISTSRET(abi::in(line, line_len), abi::in(flag, flag_len),
                               abi::io(rest, rest_len));
  });
}
// READGIS, WRITEGIS and READROWCOL share one shape: two read-only texts and an integer result.
VQ2_API int32_t READGIS(const char* line, const char* what, size_t line_len, size_t what_len) {
  return abi::call([&] { return text::READGIS(abi::in(line, line_len), abi::in(what, what_len)); });
}
VQ2_API int32_t WRITEGIS(const char* line, const char* what, size_t line_len, size_t what_len) {
  return abi::call(
      [&] { return text::WRITEGIS(abi::in(line, line_len), abi::in(what, what_len)); });
}
VQ2_API int32_t READROWCOL(const char* line, const char* what, size_t line_len, size_t what_len) {
  return abi::call(
      [&] { return text::READROWCOL(abi::in(line, line_len), abi::in(what, what_len)); });
}
// Five texts give five trailing lengths in argument order; position is the one scalar, while rest
// and command are writable.
VQ2_API int32_t CHECKLINE(const char* line, const char* keyword, const char* delimiter,
                          const int32_t* position, char* rest, char* command, size_t line_len,
                          size_t keyword_len, size_t delimiter_len, size_t rest_len,
                          size_t command_len) {
  return abi::call([&] {
    return text::CHECKLINE(abi::in(line, line_len), abi::in(keyword, keyword_len),
                           abi::in(delimiter, delimiter_len), abi::value(position),
                           abi::io(rest, rest_len), abi::io(command, command_len));
  });
}
// All three texts, line included, are passed as writable views.
VQ2_API int32_t COMMANDLINE(char* line, char* value, char* command, size_t line_len,
                            size_t value_len, size_t command_len) {
  return abi::call([&] {
    return text::COMMANDLINE(abi::io(line, line_len), abi::io(value, value_len),
                             abi::io(command, command_len));
  });
}

}  // extern "C"
