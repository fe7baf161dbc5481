// Scripted message boxes for the tests of the window forms: every box shown is written to
// standard output as one line, so that an exact compare of the output covers its caption,
// text (a carriage return shown as "\r"), buttons and icon, and the answer given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/msgbox.h"

namespace vq2::test {

inline std::string_view box_word(platform::BoxAnswer a) {
  constexpr std::string_view kWords[] = {"None", "Ok", "Yes", "No", "Retry", "Cancel"};
  return kWords[static_cast<int>(a)];
}

inline std::string_view buttons_word(platform::BoxButtons b) {
  constexpr std::string_view kWords[] = {"OK", "YesNo", "RetryCancel", "YesNoCancel"};
  return kWords[static_cast<int>(b)];
}

inline std::string_view icon_word(platform::BoxIcon i) {
  constexpr std::string_view kWords[] = {"error", "question", "exclamation"};
  return kWords[static_cast<int>(i)];
}

// Answers the boxes in turn with the given answers, then with None.
inline void script_boxes(std::vector<platform::BoxAnswer> answers) {
  platform::set_box_answerer([answers = std::move(answers), next = std::size_t{0}](
                                 std::string_view text, std::string_view caption,
                                 platform::BoxButtons buttons, platform::BoxIcon icon) mutable {
    const platform::BoxAnswer a =
        next < answers.size() ? answers[next++] : platform::BoxAnswer::None;
    std::string line = "BOX[";
    line.append(caption);
    line += "|";
    line.append(buttons_word(buttons));
    line += "|";
    line.append(icon_word(icon));
    line += "] ";
    for (char c : text) {
      if (c == '\r')
        line += "\\r";
      else
        line += c;
    }
    line += " -> ";
    line.append(box_word(a));
    platform::console::write(line);
    return a;
  });
}

}  // namespace vq2::test
