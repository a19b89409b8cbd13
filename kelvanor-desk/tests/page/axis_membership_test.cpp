/*
 * Checks two questions about an axis on a page: does a plot of the page hold it, and does the plot
 * whose settings are open hold it. Pages are built from saved records, with plots in the main rows
 * and in the side column, and the open settings are an app global that the table's cases
 * overwrite. Ids put into the records are the ids asked for later, so they have to survive the
 * building of the page.
 */
#include "kelvanor-desk/page/axis_membership.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace plot_records = application::records::plot;
using application::Uuid;

saved::PersistedTelemetryPlot plot_with_axes(const std::vector<Uuid>& axes) {
    saved::PersistedTelemetryPlot plot;
    plot.height = 0.5F;
    for (const Uuid& id : axes) {
        plot_records::PersistedTelemetryPlotAxis axis;
        axis.id = id;
        axis.name = "Axis";
        plot.axes.push_back(axis);
    }
    return plot;
}

// A row without a plot, which the searches have to pass over on their way to the plots.
PageRow widget_row(kui::App& app) {
    saved::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    saved::PersistedValueWidget value;
    value.width = 1.0F;
    row.widgets.push_back({value});
    return PageRow::from_persisted({row}, app);
}

// The global holds the id's raw bytes, so the Uuid is unwrapped here. A nullopt view still sets
// the global, with nothing open, which differs from the global being absent as in the second test.
void open_settings_of(std::optional<Uuid> view, kui::App& app) {
    app.set_global(OpenSettings{view ? std::optional(view->bytes) : std::nullopt});
}

TEST(AxisMembership, AnAxisIsOnThePageWhosePlotHoldsItAndOpenWhileItsPlotsSettingsAre) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    const Uuid speed = Uuid::random_v4(), rpm = Uuid::random_v4(), brake = Uuid::random_v4();
    const Uuid elsewhere = Uuid::random_v4();
    // Neither plot's id is set by hand; the cases need the records' default ids to differ, or
    // "another plot's settings open" would find speed.
    const auto main_plot = plot_with_axes({speed, rpm});
    const auto column_plot = plot_with_axes({brake});
    TelemetryPage page;
    page.rows.push_back(widget_row(app));
    page.rows.push_back(PageRow::from_persisted({main_plot}, app));
    page.column_rows.push_back(PageRow::from_persisted({column_plot}, app));

    struct Case {
        std::string name;
        std::optional<Uuid> open;  // the view whose settings are open
        Uuid axis;
        bool on_page;
        bool open_plot_holds;
    };
    const std::vector<Case> cases = {
        {"no settings open, a main row's second axis", std::nullopt, rpm, true, false},
        {"no settings open, a side column axis", std::nullopt, brake, true, false},
        {"its plot's settings open", main_plot.id, speed, true, true},
        {"the side column plot's settings open", column_plot.id, brake, true, true},
        {"another plot's settings open", column_plot.id, speed, true, false},
        {"an axis of no plot here", main_plot.id, elsewhere, false, false},
        {"a plot's own identity is no axis", main_plot.id, main_plot.id, false, false},
    };
    // The cases share one app and page, so each sets the global before it asks and none depends on
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_settings_of(c.open, app);
        EXPECT_EQ(page_holds_axis(page, c.axis, app), c.on_page);
        EXPECT_EQ(open_settings_plot_holds_axis(page, c.axis, app), c.open_plot_holds);
    }
}

TEST(AxisMembership, WithoutTheOpenSettingsRecordNoAxisIsOpen) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    const Uuid speed = Uuid::random_v4();
    TelemetryPage page;
    page.rows.push_back(PageRow::from_persisted({plot_with_axes({speed})}, app));
    // Guards the precondition: were the global already set, the checks below would only repeat the
    // case of nothing being open.
    ASSERT_EQ(app.try_global<OpenSettings>(), nullptr);
    EXPECT_TRUE(page_holds_axis(page, speed, app));
    EXPECT_FALSE(open_settings_plot_holds_axis(page, speed, app));
    EXPECT_FALSE(page_holds_axis(TelemetryPage{}, speed, app));
}

}  // namespace
}  // namespace kelvanor::desk
