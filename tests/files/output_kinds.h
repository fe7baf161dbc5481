// The output kinds of the open routine, for tests that run each of them through one story:
// how a record is written through a unit of the kind.
#pragma once

namespace vq2::files::test_kinds {

enum class Form { Text, Binary, Record, Direct };  // lines, bytes, framed records, record numbers

struct Kind {
  const char* code;
  Form form;
};

inline constexpr Kind kKinds[] = {
    {"O ", Form::Text},   {"F ", Form::Text},   {"UO", Form::Record}, {"BO", Form::Binary},
    {"BN", Form::Binary}, {"A ", Form::Text},   {"AB", Form::Binary}, {"S ", Form::Text},
    {"SB", Form::Binary}, {"SE", Form::Binary}, {"DX", Form::Direct}, {"IO", Form::Text},
};

}  // namespace vq2::files::test_kinds
