#include "platform/msgbox.h"

#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/lasting.h"

namespace vq2::platform {

namespace {

// The scripted answerer, when one is set; made at its first use and kept until the library is
// unloaded, so that a host's calls from its static initialisers and exit-time code find it.
BoxAnswerer& scripted_answerer() {
  static BoxAnswerer& answerer = lasting<BoxAnswerer>();
  return answerer;
}

struct ButtonSet {
  BoxButtons buttons;
  std::string_view prompt;
};
constexpr ButtonSet kButtonPrompts[] = {
    {BoxButtons::Ok, "[OK] "},
    {BoxButtons::YesNo, "[Yes/No] "},
    {BoxButtons::RetryCancel, "[Retry/Cancel] "},
    {BoxButtons::YesNoCancel, "[Yes/No/Cancel] "},
};

constexpr std::string_view icon_word(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return "error";
    case BoxIcon::Question:
      return "question";
    case BoxIcon::Exclamation:
      return "warning";
  }
  return "";
}

// The answer that a reply selects among the box's buttons; None when it selects none.
BoxAnswer parse_reply(std::string_view reply, BoxButtons buttons) {
  std::size_t i = 0;
  while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t')) ++i;
  const char c = i < reply.size() ? static_cast<char>(reply[i] | 0x20) : '\0';
  switch (buttons) {
    case BoxButtons::Ok:
      return BoxAnswer::Ok;  // any reply, Enter included, is OK
    case BoxButtons::YesNo:
      return c == 'y' ? BoxAnswer::Yes : c == 'n' ? BoxAnswer::No : BoxAnswer::None;
    case BoxButtons::RetryCancel:
      return c == 'r' ? BoxAnswer::Retry : c == 'c' ? BoxAnswer::Cancel : BoxAnswer::None;
    case BoxButtons::YesNoCancel:
      return c == 'y'   ? BoxAnswer::Yes
             : c == 'n' ? BoxAnswer::No
             : c == 'c' ? BoxAnswer::Cancel
                        : BoxAnswer::None;
  }
  return BoxAnswer::None;
}

// The console form: caption and icon, the text with its carriage returns as line breaks,
// then the buttons; asks again until a reply names a button, None at the end of input.
BoxAnswer console_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                      BoxIcon icon) {
  console::write("");
  std::string head = "[";
  head.append(caption);
  head += "] (";
  head.append(icon_word(icon));
  head += ')';
  console::write(head);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r') {
      console::write(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view prompt;
  for (const auto& b : kButtonPrompts)
    if (b.buttons == buttons) prompt = b.prompt;
  for (;;) {
    console::write(prompt, false);
    std::string reply;
    if (!console::read_line(reply)) {
      console::write("");
      return BoxAnswer::None;
    }
    const BoxAnswer a = parse_reply(reply, buttons);
    if (a != BoxAnswer::None) return a;
  }
}

}  // namespace

BoxAnswer message_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                      BoxIcon icon) {
  if (const BoxAnswerer& answerer = scripted_answerer())
    return answerer(text, caption, buttons, icon);
  return console_box(text, caption, buttons, icon);
}

void set_box_answerer(BoxAnswerer answerer) { scripted_answerer() = std::move(answerer); }

}  // namespace vq2::platform
