/*
 * Runs message_box in a child process, with the test's text fed to standard input, and checks the
 * answer it returns and what it writes. In the console form, a blank line comes first, then the
 * caption in brackets with the icon name, then the text with each carriage return turned into a
 * line break, then the button prompt, repeated until a line matches a button. An answerer set with
 * set_box_answerer takes over until it is reset with an empty function.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/child.h"

namespace vq2::platform {
namespace {

TEST(MessageBox, ConsoleFormReadsTheAnswer) {
  const struct {
    BoxButtons buttons;
    BoxIcon icon;
    std::string input;
    BoxAnswer answer;
    std::string prompts;  // what follows the caption and text lines
  } cases[] = {
      {BoxButtons::Ok, BoxIcon::Error, "\n", BoxAnswer::Ok, "[OK] "},
      {BoxButtons::Ok, BoxIcon::Error, "", BoxAnswer::None, "[OK] \n"},
      {BoxButtons::YesNo, BoxIcon::Question, "y\n", BoxAnswer::Yes, "[Yes/No] "},
      {BoxButtons::YesNo, BoxIcon::Question, "maybe\n\n  No\n", BoxAnswer::No,
       "[Yes/No] [Yes/No] [Yes/No] "},
      {BoxButtons::YesNo, BoxIcon::Question, "x\n", BoxAnswer::None, "[Yes/No] [Yes/No] \n"},
      {BoxButtons::RetryCancel, BoxIcon::Exclamation, "RETRY\n", BoxAnswer::Retry,
       "[Retry/Cancel] "},
      {BoxButtons::RetryCancel, BoxIcon::Exclamation, "c", BoxAnswer::Cancel, "[Retry/Cancel] "},
      {BoxButtons::YesNoCancel, BoxIcon::Exclamation, "\tcancel\n", BoxAnswer::Cancel,
       "[Yes/No/Cancel] "},
  };
  // As the cases show, a reply may be any case, may start with blanks or a tab, and may be one
  // letter; a blank line or an unknown word brings the prompt again.
  for (const auto& c : cases) {
    const test::ChildResult r = test::run_child(
        [&] {
          const BoxAnswer a = message_box("Tool file \rC:\\a.txt\ris already open.", "Tool run1",
                                          c.buttons, c.icon);
          // The answer leaves the child as its exit status, since the result shows only status and
          // output.
          std::exit(static_cast<int>(a));
        },
        c.input);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, static_cast<int>(c.answer)) << c.input;
    const char* icon = c.icon == BoxIcon::Error      ? "error"
                       : c.icon == BoxIcon::Question ? "question"
                                                     : "warning";
    // When input ends with no answer, a line break follows the last prompt and the answer is None.
    EXPECT_EQ(r.out, std::string("\n[Tool run1] (") + icon +
                         ")\nTool file \nC:\\a.txt\nis already open.\n" + c.prompts)
        << c.input;
  }
}

TEST(MessageBox, ScriptedAnswerer) {
  const test::ChildResult r = test::run_child([] {
    std::string seen;
    set_box_answerer([&](std::string_view text, std::string_view caption, BoxButtons b, BoxIcon i) {
      seen = std::string(caption) + "|" + std::string(text);
      return b == BoxButtons::RetryCancel && i == BoxIcon::Exclamation ? BoxAnswer::Retry
                                                                       : BoxAnswer::None;
    });
    if (message_box("locked", "Tool", BoxButtons::RetryCancel, BoxIcon::Exclamation) !=
            BoxAnswer::Retry ||
        seen != "Tool|locked")
      std::exit(10);
    set_box_answerer({});  // back to the console form, which finds no input
    if (message_box("t", "c", BoxButtons::Ok, BoxIcon::Error) != BoxAnswer::None) std::exit(11);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // Only the second box writes output; the scripted answerer writes nothing.
  EXPECT_EQ(r.out, "\n[c] (error)\nt\n[OK] \n");
}

}  // namespace
}  // namespace vq2::platform
