/*
 * Builds a telemetry page without opening a window, registers its id under a token, and looks up
 * the first plot's axis and trace by the identities in the page's saved record. It then applies
 * that record three more times and checks that the axis table does not grow. Finally it drops the
 * token and the page, so that the same two lookups must report the targets as gone.
 */
#include "kelvanor-desk/page/plot_target_place.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/page_tokens.hpp"
#include "kelvanor-desk-model/state/settings_targets.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

// Gives a reference into `record`, so an edit through it changes the record that is applied later.
// It throws when the page has no rows or its first row is not a plot.
saved::PersistedTelemetryPlot& first_plot(PersistedTelemetryPage& record) {
    return std::get<saved::PersistedTelemetryPlot>(record.rows.at(0).value);
}

// A listed page's axes and traces are found on it. A saved form applied again and again builds
// the plot's axes anew each time, yet the tables keep one entry per axis; once the page is gone
// its entries hold nothing alive and are swept out.
TEST(PlotTargetPlace, APagesAxesAndTracesAreFoundWhileItLivesAndLeaveNothingBehind) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    std::optional<kui::Entity<TelemetryPage>> page =
        TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
    PageToken token = PageTokens::register_page(page->id(), app);
    PersistedTelemetryPage record = page->read(app).to_persisted(app);
    const saved::PersistedTelemetryPlot& plot = first_plot(record);
    ASSERT_FALSE(plot.axes.empty());
    ASSERT_FALSE(plot.axes[0].channels.empty());
    struct Case {
        PlotTargetKind kind;
        Uuid identity;
    };
    // The identities are copied out here, so the same two can be looked up again after the page is
    // gone.
    const std::vector<Case> cases = {{PlotTargetKind::axis, plot.axes[0].id},
                                     {PlotTargetKind::trace, plot.axes[0].channels[0].id}};
    for (const Case& c : cases) {
        const auto place = place_of_plot_target(c.kind, c.identity, app);
        ASSERT_TRUE(place) << static_cast<int>(c.kind);
        EXPECT_EQ(place->page, page->id());
        EXPECT_FALSE(place->settings_open);
    }

    auto& axes = targets_of<PlotAxisView>(app);
    const std::size_t axis_count = axes.identity_count();
    ASSERT_GT(axis_count, 0U);
    for (int round = 0; round < 3; ++round) {
        // A new name makes each round's record differ from what the page holds, while the axis
        // keeps its id, so a rebuilt axis comes back under the identity it had.
        first_plot(record).axes[0].name = "Round " + std::to_string(round);
        app.update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.apply_persisted_page(record, cx);
        });
        EXPECT_EQ(axes.identity_count(), axis_count) << round;
        EXPECT_EQ(axes.entity_count(), axis_count) << "the former axes' views are gone " << round;
    }

    // Both are let go by hand because the lookups below still need the app, which lives to the end
    // of the test.
    token.reset();
    page.reset();
    for (const Case& c : cases) {
        const auto place = place_of_plot_target(c.kind, c.identity, app);
        ASSERT_FALSE(place) << static_cast<int>(c.kind);
        EXPECT_EQ(place.error(), PlotTargetMiss::gone);
    }
    EXPECT_EQ(axes.identity_count(), 0U);
    EXPECT_EQ(child_targets_of<PlotAxisView>(app).identity_count(), 0U);
}

}  // namespace
}  // namespace kelvanor::desk
