// The alarm's desktop notice: what reaches the terminal for a reminder's message.
#include <gtest/gtest.h>

#include "host/notification.h"

namespace qel {
namespace {

TEST(Notification, MessagesBecomeBothSequencesAndOneBell) {
  EXPECT_EQ(NotificationSequences("          Dentist at 3          "),
            "\x1b]9;Dentist at 3\a\x1b]777;notify;QEL reminder;Dentist at 3\a\a");
  EXPECT_EQ(NotificationSequences(std::string(40, ' ')), "");
}

// kitty shows both sequences: it gets the one it understands, so one notice per alarm.
TEST(Notification, KittyGetsOneSequence) {
  EXPECT_EQ(NotificationSequences("Dentist at 3", NotifyingTerminal::kKitty), "\x1b]9;Dentist at 3\a\a");
  EXPECT_EQ(NotifyingTerminalOf("xterm-kitty", nullptr), NotifyingTerminal::kKitty);
  EXPECT_EQ(NotifyingTerminalOf("tmux-256color", "3"), NotifyingTerminal::kKitty);
  EXPECT_EQ(NotifyingTerminalOf("xterm-256color", nullptr), NotifyingTerminal::kUnknown);
  EXPECT_EQ(NotifyingTerminalOf(nullptr, ""), NotifyingTerminal::kUnknown);
}

TEST(Notification, ControlsCannotEndTheSequenceAndPcLettersBecomeUtf8) {
  EXPECT_EQ(NotificationText("a\x1b]0;x\a\x07" "b\x7F"), "a]0;xb");
  EXPECT_EQ(NotificationText("Caf\x82 \x9C" "5"), "Caf\xC3\xA9 \xC2\xA3" "5");  // é and £
}

TEST(Notification, SwitchedOffOnlyByZero) {
  EXPECT_TRUE(NotificationsWanted(nullptr));
  EXPECT_TRUE(NotificationsWanted("1"));
  EXPECT_FALSE(NotificationsWanted("0"));
}

}  // namespace
}  // namespace qel
