// Retrying failed XMDF file operations: the pause schedule, the retry period and the
// messages, with the pause replaced so that nothing really sleeps.
#include "files/xmdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "support/child.h"
#include "velquin2.h"

namespace vq2::files {
namespace {

using test::run_child;

std::vector<int> g_pauses;
void record_pause(int seconds) { g_pauses.push_back(seconds); }

class XmdfRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    messages::DMESSAGECLEAR();
    set_xmdf_sleep(record_pause);
    g_pauses.clear();
  }
};

TEST_F(XmdfRetry, PausesGrowToAMinuteWithoutALimit) {
  // At load the period is 0, after the initialiser -1: neither limits the attempts.
  for (const bool init : {false, true}) {
    const auto r = run_child([init] {
      if (init) XMDFRETRYINIT();
      for (int i = 0; i < 14; ++i) XMDFRETRY(-5, "model.xmdf");
      const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 60, 60, 60};
      std::exit(g_pauses == expected && xmdfRetry.waited == 246 && xmdfRetry.attempt == 14 ? 10
                                                                                           : 11);
    });
    EXPECT_EQ(r.status, 10) << init;
  }
}

TEST_F(XmdfRetry, PeriodEndsTheRun) {
  struct Case {
    int32_t period;
    std::vector<int> pauses;  // before the run ends
  };
  const Case cases[] = {
      {1, {1, 2}},
      {100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 60}},
  };
  for (const Case& c : cases) {
    const auto r = run_child(
        [&] {
          XMDFRETRYINIT();
          xmdfRetry.period = c.period;
          for (int i = 0; i < 100; ++i) {
            XMDFRETRY(3, "a.xmdf");
            if (g_pauses.size() > c.pauses.size()) std::exit(11);
          }
        },
        "\n");
    EXPECT_EQ(r.status, 1) << c.period;
    EXPECT_TRUE(r.out.find("\nXMDF file retry period expired.\n") != std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nPress Enter to Close\n")) << r.out;
  }
}

TEST_F(XmdfRetry, ResetStartsAgainUnderTheSamePeriod) {
  XMDFRETRYINIT();
  xmdfRetry.period = 1000;
  for (int i = 0; i < 3; ++i) XMDFRETRY(1, "a.xmdf");
  XMDFRETRYRESET();
  EXPECT_EQ(xmdfRetry.attempt, 0);
  EXPECT_EQ(xmdfRetry.waited, 0);
  EXPECT_EQ(xmdfRetry.period, 1000);
  XMDFRETRY(1, "a.xmdf");
  EXPECT_EQ(g_pauses, (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(XmdfRetry, Messages) {
  const auto r = run_child([] {
    XMDFRETRYINIT();
    XMDFRETRY(-12, "C:\\run\\model.xmdf   ");
  });
  EXPECT_EQ(r.status, 0);
  // The file name as main line leaves the message unclassified: printed, not counted.
  EXPECT_EQ(r.out,
            "\nC:\\run\\model.xmdf\nXMDF Error = -12.  Check disk space, file access or locked "
            "by another application.\n\nRetry XMDF file operation in 1 seconds (Attempt 1)...\n");
  XMDFRETRY(-12, "a.xmdf");
  EXPECT_EQ(DMESSAGES.msgErrorCount + DMESSAGES.msgWarningCount + DMESSAGES.msgCheckCount, 0);
}

}  // namespace
}  // namespace vq2::files
