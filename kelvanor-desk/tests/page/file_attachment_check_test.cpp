// The check every step of an assistant's file attachment makes first: each refusal in its
// order, and what passes.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/page/script_reload/file_attachment_check.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

// The least view a window can be opened with; the tests need windows to exist, not to show
// something.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// One program: a main window, the selection and paused playback.
struct AttachmentWorld {
    // The app reference is bound to test_app, so test_app has to be declared first.
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::uint64_t layout = 7;
    std::uint64_t channels = 3;
    // Starts out in agreement with the world: layout 7 against prepared 7, channels 3 against 3,
    // and no fingerprint. A test then changes one thing to get one refusal. The callbacks capture
    // this and read the fields at the time of the call, so a later change of layout or channels is
    // seen, and the object must stay where it was built.
    FileAttachmentCheck check{
        .layout_revision = [this](const kui::App&) { return std::optional(layout); },
        .prepared_layout_revision = 7,
        .prepared_track_revision = 0,
        .fingerprint = {},
        .extra_channels_revision = 3,
        .current_extra_channels_revision = [this](const kui::App&) { return channels; },
        .channel_requirement = nullptr,
    };

    // Opens exactly one window, the number the check accepts; the "a second window" case adds
    // another to be refused.
    AttachmentWorld() {
        install_selected_laps(app);
        install_playback_controls(app);
        test_app.open_window<Blank>({100, 100},
                                    [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    }
    // Replaces the selection instead of adding to it, so laps from an earlier step cannot cause
    // the next refusal.
    void select(std::vector<LapHandle> laps) {
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selection, kui::Context<SelectedLaps>&) {
                       selection.entries.clear();
                       for (LapHandle& lap : laps)
                           selection.entries.push_back({.lap = std::move(lap)});
                   });
    }
    // Folds both outcomes into one string, so that passing and each refusal are compared in the
    // same way.
    std::string refusal() {
        auto checked = validate_file_attachment(check, app);
        return checked ? std::string("accepted") : checked.error().message;
    }
};

struct AttachmentFixture : ::testing::Test, AttachmentWorld {};

TEST_F(AttachmentFixture, TheContextCountsOnlyOnceItWasCaptured) {
    EXPECT_EQ(refusal(), "accepted");
    // The generation is handed out by reference; raising it stands for a change of selection
    // without selecting any lap.
    ++selection_generation(app);
    EXPECT_EQ(refusal(), "accepted") << "not captured yet";
    // From here the check has a generation to compare with, so the same increment that passed
    // above is now refused.
    check.fingerprint = ContextFingerprint::capture(app);
    EXPECT_EQ(refusal(), "accepted");
    ++selection_generation(app);
    EXPECT_EQ(refusal(), file_context_changed_message);
}

TEST(FileAttachmentCheck, TheWorkspaceAndWhatTheImportWasPreparedAgainstMustStay) {
    struct Case {
        const char* name;
        std::function<void(AttachmentWorld&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the workspace closed",
         [](AttachmentWorld& f) {
             // An empty revision stands for a closed workspace, as distinct from a revision that
             // has moved on.
             f.check.layout_revision = [](const kui::App&) {
                 return std::optional<std::uint64_t>();
             };
         },
         workspace_closed_message},
        {"the layout moved on", [](AttachmentWorld& f) { f.layout = 8; },
         application::ApplicationError::revision_conflict(7, 8).message},
        {"the channels moved on", [](AttachmentWorld& f) { f.channels = 4; },
         available_channels_changed_message},
        {"the channel requirement refuses",
         [](AttachmentWorld& f) {
             // The requirement's own error has to come back with its message unaltered.
             f.check.channel_requirement =
                 [](kui::App&) -> std::expected<void, application::ApplicationError> {
                 return std::unexpected(application::ApplicationError::make(
                     application::ErrorCode::unavailable, "needs Brake"));
             };
         },
         "needs Brake"},
        {"a second window",
         [](AttachmentWorld& f) {
             f.test_app.open_window<Blank>(
                 {100, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
         },
         file_attachment_blocked_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world, since its change is not undone and an earlier refusal
        // would hide the one under test.
        AttachmentWorld f;
        c.change(f);
        EXPECT_EQ(f.refusal(), c.message);
    }
}

TEST_F(AttachmentFixture, TheSelectionMustBeSmallPausedAndOfEnabledOutings) {
    // Seventeen laps, one more than the check lets through, with indices 0 to 16.
    const auto outing = testing::make_outing(app, "run", std::vector<std::size_t>(17, 5));
    std::vector<LapHandle> sixteen;
    for (std::size_t k = 0; k < 16; ++k)
        sixteen.push_back(outing.handle(k));
    select(sixteen);
    EXPECT_EQ(refusal(), "accepted") << "16 laps pass";
    // Tests both sides of the limit: the same sixteen laps pass, and one more from the same outing
    // is refused.
    auto seventeen = sixteen;
    seventeen.push_back(outing.handle(16));
    select(seventeen);
    EXPECT_EQ(refusal(), attachment_selection_message);

    // Two laps are well within the limit, so the refusal comes from the kind of the second one.
    select({outing.handle(0), LapHandle{.kind = SelectedLapKind::optimal_lap}});
    EXPECT_EQ(refusal(), attachment_optimal_lap_message);

    app.update(outing.outing,
               [](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.enabled = false; });
    // Selecting one ordinary lap drops the optimal lap, leaving the disabled outing as the only
    // reason to refuse.
    select({outing.handle(0)});
    EXPECT_EQ(refusal(), attachment_enabled_outings_message);
}

}  // namespace
}  // namespace kelvanor::desk
