// Message boxes. There is no desktop window here: a box is shown on the console (caption,
// text, buttons) and the answer is read from the console. Tests can script the answers.
#pragma once

#include <functional>
#include <string_view>

namespace vq2::platform {

enum class BoxButtons { Ok, YesNo, RetryCancel, YesNoCancel };
enum class BoxIcon { Error, Question, Exclamation };
enum class BoxAnswer { None, Ok, Yes, No, Retry, Cancel };

// Shows the box and returns the answer; None when no answer could be had (end of input).
// A carriage return (code 13) in the text is a line break.
BoxAnswer message_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                      BoxIcon icon);

// Replaces the console form by a scripted answerer (tests); an empty function restores it.
using BoxAnswerer =
    std::function<BoxAnswer(std::string_view text, std::string_view caption, BoxButtons, BoxIcon)>;
void set_box_answerer(BoxAnswerer answerer);

}  // namespace vq2::platform
