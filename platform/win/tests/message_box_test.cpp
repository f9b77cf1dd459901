// Message boxes: the buttons and default answer of every style, a responder in place of a person,
// and the default answer when there is no screen.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

struct StyleCase {
  std::uint16_t style;
  std::vector<BoxAnswer> buttons;
  BoxAnswer defaultAnswer;
};

TEST(MessageBoxTest, EachStyleHasItsButtonsAndDefault) {
  using A = BoxAnswer;
  const StyleCase cases[] = {
      {48, {A::Ok}, A::Ok},                     // information, OK
      {70, {A::Cancel}, A::Cancel},             // error icon, Cancel
      {8256, {A::Ok}, A::Ok},                   // Help, error icon, OK
      {8225, {A::Ok, A::Cancel}, A::Ok},        // Help, warning, OK/Cancel
      {8258, {A::Retry, A::Cancel}, A::Retry},  // Help, error, Retry/Cancel
      {3, {A::Abort, A::Retry, A::Ignore}, A::Abort},
      {3 | box::kDefaultThird, {A::Abort, A::Retry, A::Ignore}, A::Ignore},
      {8212, {A::Yes, A::No}, A::Yes},  // Help, question, Yes/No
      {8212 | box::kDefaultSecond, {A::Yes, A::No}, A::No},
      {5, {A::Yes, A::No, A::Cancel}, A::Yes},
      {7, {A::Enter}, A::Enter},
      {8, {A::Enter, A::Cancel}, A::Enter},
      {8262, {A::Cancel}, A::Cancel},  // Help, error, Cancel
  };
  for (const StyleCase& c : cases) {
    EXPECT_EQ(BoxButtons(c.style), c.buttons) << c.style;
    EXPECT_EQ(DefaultBoxAnswer(c.style), c.defaultAnswer) << c.style;
  }
}

TEST(MessageBoxTest, AResponderAnswersInsteadOfAPerson) {
  std::vector<BoxRequest> asked;
  BoxResponder previous = SetBoxResponder([&](const BoxRequest& request) {
    asked.push_back(request);
    return BoxButtons(request.style).back();
  });
  EXPECT_EQ(
      RunMessageBox(kNoWindow, "Delete this product?", "Installation and Maintenance", 125, 8212),
      BoxAnswer::No);
  EXPECT_EQ(RunMessageBox(kNoWindow, "x", "y", 189, 8258), BoxAnswer::Cancel);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Delete this product?");
  EXPECT_EQ(asked[0].caption, "Installation and Maintenance");
  EXPECT_EQ(asked[0].windowId, 125);
  EXPECT_EQ(asked[0].style, 8212);
  SetBoxResponder(previous);
}

TEST(MessageBoxTest, WithoutAScreenTheDefaultButtonAnswersAtOnce) {
  BoxResponder previous = SetBoxResponder({});
  EXPECT_EQ(RunMessageBox(kNoWindow, "text", "caption", 1, 8212 | box::kDefaultSecond),
            BoxAnswer::No);
  EXPECT_EQ(RunMessageBox(kNoWindow, "text", "caption", 1, 48), BoxAnswer::Ok);
  SetBoxResponder(previous);
}

}  // namespace
}  // namespace platform::win
