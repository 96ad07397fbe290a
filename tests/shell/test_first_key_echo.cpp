// The first key after the prompt sat idle: its echo reaches the screen the user sees within a
// frame of the key's arrival, however long the idle was (the background's ticks gathered and
// the machine asleep meanwhile), with no time owed slept off between the key and its echo.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/shell_fixture.h"

namespace qel {
namespace {

constexpr uint64_t kSecondNs = 1'000'000'000;
constexpr uint64_t kFrameNs = 20'000'000;

TEST(FirstKeyEcho, ShowsWithinAFrameAfterAnIdlePrompt) {
  for (uint64_t idle_s : {1, 5, 12}) {
    SCOPED_TRACE(std::to_string(idle_s) + " s idle");
    shelltest::ShellRun s;
    s.ToPrompt();
    s.run().Advance(idle_s * kSecondNs);
    const int row = s.m().video().Cursor().Row();
    const std::string before = s.host().PresentedRow(row);
    ASSERT_EQ(before.find('x'), std::string::npos) << before;
    uint64_t typed_at = s.host().Clock();
    s.host().FeedText("x");
    s.run().Advance(kFrameNs);
    EXPECT_EQ(s.Line(), "x");
    EXPECT_NE(s.host().PresentedRow(row).find('x'), std::string::npos) << s.host().PresentedRow(row);
    EXPECT_LE(s.host().PresentedAt() - typed_at, kFrameNs);
  }
}

}  // namespace
}  // namespace qel
