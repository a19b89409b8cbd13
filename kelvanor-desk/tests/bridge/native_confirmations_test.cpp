// Script deletions the assistant asked for, confirmed in a dialog of the main window one at a
// time: the button the user presses is the answer the waiting request receives.

#include "kelvanor-desk/bridge/native_confirmations.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using application::NativeAnswer;
using application::NativeAnswerSender;

// The answer the request sees once the prompt was answered; none while it waits.
std::optional<bool> answer_of(const std::shared_ptr<NativeAnswer>& answer) {
    // Each call runs its own context to completion on the calling thread, so a test can read an
    // answer synchronously between two clicks. The coroutine captures `seen` by reference, which
    // holds because `run()` returns before `seen` leaves scope.
    asio::io_context io;
    std::optional<bool> seen;
    asio::co_spawn(
        io,
        [&]() -> application::Task<void> {
            // The deadline is already due, so an unanswered request gives `nullopt` at once
            // instead of blocking the test. That keeps "still waiting" apart from an explicit no,
            // which is `false`.
            seen = co_await answer->receive(std::chrono::steady_clock::now());
        },
        asio::detached);
    io.run();
    return seen;
}

// Both requests arrive before the window settles, so the second has to queue behind the first.
// Opposite buttons are pressed to show that each answer reaches its own request: true for the
// first, false for the second.
TEST(NativeConfirmations, DeleteAnswersYesAndCancelNoOnePromptAtATime) {
    testing::RootWindow w;
    auto first = std::make_shared<NativeAnswer>();
    auto second = std::make_shared<NativeAnswer>();
    receive_native_confirmation({"Delete lib/old.luau", NativeAnswerSender(first)}, w.handle,
                                w.app);
    receive_native_confirmation({"Delete brake.luau", NativeAnswerSender(second)}, w.handle, w.app);
    w.settle();
    ASSERT_EQ(w.dialog_count(), 1U) << "the second prompt waits for the first";
    EXPECT_EQ(w.dialog_title(), script_deletion_question);

    ASSERT_TRUE(w.click("Delete"));
    w.settle();
    EXPECT_EQ(answer_of(first), std::optional<bool>(true));
    // Pressing Delete must not leak into the queued request. Reading it here while it waits also
    // leaves it able to receive its answer later.
    EXPECT_EQ(answer_of(second), std::nullopt);
    // The count is 1 again because the second prompt has taken the place of the first, not because
    // the first is still up.
    ASSERT_EQ(w.dialog_count(), 1U);

    ASSERT_TRUE(w.click("Cancel"));
    w.settle();
    EXPECT_EQ(answer_of(second), std::optional<bool>(false));
    EXPECT_EQ(w.dialog_count(), 0U);
}

// The prompt asks for a deletion: it is shown as a warning, its sign in the warning colour beside
// the detail.
TEST(NativeConfirmations, ThePromptIsShownAsAWarning) {
    testing::RootWindow w;
    auto answer = std::make_shared<NativeAnswer>();
    receive_native_confirmation({"Delete lib/old.luau", NativeAnswerSender(answer)}, w.handle,
                                w.app);
    w.settle();
    ASSERT_EQ(w.dialog_count(), 1U);
    const auto& scene = w.window.scene();
    const auto icons = scene.all<kui::SvgPrimitive>();
    // Path and colour are tested on the same icon, so a warning triangle in another colour, or
    // another icon in the warning colour, does not pass.
    const bool warned = std::any_of(icons.begin(), icons.end(), [](const kui::SvgPrimitive* icon) {
        return icon->path == kui::SharedString(orsolt::ui::IconName::path(
                                 orsolt::ui::IconName::triangle_alert)) &&
               icon->color == orsolt::ui::design::design_color("warning");
    });
    EXPECT_TRUE(warned);
    const auto texts = scene.all<kui::TextPrimitive>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const kui::TextPrimitive* text) {
        return text->line.text() == "Delete lib/old.luau";
    }));
}

// Two ways to get no answer from a button, and both must yield `false` rather than leave the
// requester waiting.
TEST(NativeConfirmations, ClosingThePromptOrAWindowThatCannotShowItAnswersNo) {
    testing::RootWindow w;
    auto closed = std::make_shared<NativeAnswer>();
    receive_native_confirmation({"Delete a.luau", NativeAnswerSender(closed)}, w.handle, w.app);
    w.settle();
    w.key("escape");
    w.settle();
    EXPECT_EQ(answer_of(closed), std::optional<bool>(false));

    auto nowhere = std::make_shared<NativeAnswer>();
    // Handle 9999 stands for a window that cannot be reached. No `settle()` follows, so the
    // refusal has to be delivered before the call returns.
    receive_native_confirmation({"Delete b.luau", NativeAnswerSender(nowhere)},
                                kui::WindowHandle{9999}, w.app);
    EXPECT_EQ(answer_of(nowhere), std::optional<bool>(false));
}

TEST(NativeConfirmations, ARequestWhoseRequesterGaveUpIsNeverShown) {
    testing::RootWindow w;
    auto shown = std::make_shared<NativeAnswer>();
    receive_native_confirmation({"Delete a.luau", NativeAnswerSender(shown)}, w.handle, w.app);
    auto abandoned = std::make_shared<NativeAnswer>();
    receive_native_confirmation({"Delete b.luau", NativeAnswerSender(abandoned)}, w.handle, w.app);
    auto waiting = std::make_shared<NativeAnswer>();
    receive_native_confirmation({"Delete c.luau", NativeAnswerSender(waiting)}, w.handle, w.app);
    w.settle();
    // The request is already queued by now, so its abandonment has to be noticed when its turn
    // comes, not on arrival.
    abandoned.reset();  // its requester stopped waiting while the first prompt was up
    ASSERT_TRUE(w.click("Delete"));
    w.settle();
    EXPECT_EQ(answer_of(shown), std::optional<bool>(true));
    ASSERT_EQ(w.dialog_count(), 1U);
    // The count alone cannot tell which prompt is up. Had the abandoned one been shown, this
    // Cancel would have gone to it and `waiting` would still read `nullopt`.
    ASSERT_TRUE(w.click("Cancel"));
    w.settle();
    EXPECT_EQ(answer_of(waiting), std::optional<bool>(false)) << "the abandoned one was skipped";
    EXPECT_EQ(w.dialog_count(), 0U);
}

}  // namespace
}  // namespace kelvanor::desk
