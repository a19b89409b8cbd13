/*
 * Checks that page_of_object finds an object only through the page whose current content lists it.
 * Two pages are built from rows and turned into entities, and a table of ids is looked up through
 * a weak handle to the first page. The steps after the table depend on each other: a widget goes
 * from one page to the other, then the first page is released.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/settings/page_membership.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

// Goes through the persisted form, so the row's widget carries the id the caller chose and can be
// looked up by it.
PageRow widget_row(Uuid widget, kui::App& app) {
    saved::PersistedValueWidget value;
    value.id = widget;
    value.width = 1.0F;
    saved::PersistedTelemetryWidgetRow row;
    row.widgets.push_back({value});
    return PageRow::from_persisted({row}, app);
}

TEST(PageMembership, AnObjectBelongsToThePageThatListsIt) {
    kui::TestApp test;
    auto& app = test.app();
    const Uuid in_rows = Uuid::random_v4(), in_column = Uuid::random_v4();
    const Uuid plot = Uuid::random_v4(), elsewhere = Uuid::random_v4();
    TelemetryPage built;
    built.rows.push_back(widget_row(in_rows, app));
    // This row lists no widgets, so the id can be found only as the id of the row itself.
    built.rows.push_back(
        PageRow{.kind = RowKind::Plot, .id = plot, .height = 0.5F, .plot = {}, .widgets = {}});
    built.column_rows.push_back(widget_row(in_column, app));
    auto page = app.new_entity_with(std::move(built));
    TelemetryPage other_built;
    other_built.rows.push_back(widget_row(elsewhere, app));
    auto other = app.new_entity_with(std::move(other_built));

    struct Case {
        std::string name;
        Uuid object;
        std::optional<kui::EntityId> page;
    };
    const std::vector<Case> cases = {
        {"a widget of a row", in_rows, page.id()},
        {"a widget of the side column", in_column, page.id()},
        {"a plot by its row", plot, page.id()},
        {"a widget of another page", elsewhere, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_of_object(page.downgrade(), c.object, app), c.page);
    }
    // Moved to the other page: the old handle no longer finds it, the new one does.
    app.update(page, [&](TelemetryPage& p, auto&) { p.rows.erase(p.rows.begin()); });
    // A new row is built around the same id, so the lookup has to follow the id and not one
    // particular row object.
    app.update(other, [&](TelemetryPage& p, auto&) { p.rows.push_back(widget_row(in_rows, app)); });
    EXPECT_EQ(page_of_object(page.downgrade(), in_rows, app), std::nullopt);
    EXPECT_EQ(page_of_object(other.downgrade(), in_rows, app), other.id());

    // Taken before the reassignment, since page names the other entity afterwards. The plot was
    // still listed when the first page was released, so the empty result comes from the dead
    // handle and not from a missing row.
    const auto weak = page.downgrade();
    page = other;  // the page is closed
    EXPECT_EQ(page_of_object(weak, plot, app), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
