/*
 * Checks how the identifiers inside a telemetry page are tested for uniqueness, replaced and
 * remapped. The helpers build a small page and pick identifiers back out of it. Refreshing a page
 * gives it new identifiers, while remapping goes through an IdentifierMap, so calls that share one
 * map give matching results.
 */
#include "kelvanor-desk-model/state/page_configuration_ids.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Uuid;
namespace wd = application::records::workspace_document;

PersistedWidget value_widget(Uuid id) {
    wd::PersistedValueWidget value;
    value.id = id;
    value.width = 1.0F;
    return {value};
}

Uuid widget_id(const PersistedWidget& widget) {
    return std::visit([](const auto& w) { return w.id; }, widget.value);
}

// A page of one plot row and one widget row of two widgets.
PersistedTelemetryPage page_with(Uuid first, Uuid second) {
    // Nothing but the two widget identifiers is set here, so they decide whether the page counts
    // as unique.
    PersistedTelemetryPage page;
    wd::PersistedTelemetryPlot plot;
    plot.height = 0.5F;
    page.rows.push_back({plot});
    wd::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    row.widgets = {value_widget(first), value_widget(second)};
    page.rows.push_back({row});
    return page;
}

// Relies on the row order of page_with: std::get throws if row 1 holds a plot.
const wd::PersistedTelemetryWidgetRow& widget_row(const PersistedTelemetryPage& page) {
    return std::get<wd::PersistedTelemetryWidgetRow>(page.rows[1].value);
}

bool unique(const PersistedTelemetryPage& page) {
    bool flag = true;
    page_ids_unique(page, flag);
    return flag;
}

TEST(PageConfigurationIds, SharedAndNilIdentifiersFailUntilRefreshed) {
    const Uuid shared = Uuid::random_v4();
    EXPECT_TRUE(unique(page_with(Uuid::random_v4(), Uuid::random_v4())));
    PersistedTelemetryPage twice = page_with(shared, shared);
    EXPECT_FALSE(unique(twice));
    EXPECT_FALSE(unique(page_with(Uuid::nil(), Uuid::random_v4())));

    const Uuid page_id = twice.id;
    // Both widgets hold the same identifier, so each occurrence needs its own new one. Replacing
    // old by new one for one would leave the two equal and the page still not unique.
    refresh_page_ids(twice);
    EXPECT_TRUE(unique(twice));
    EXPECT_NE(twice.id, page_id);
    EXPECT_NE(widget_id(widget_row(twice).widgets[0]), shared);
}

TEST(PageConfigurationIds, ARemapIsConsistentAndRepeatable) {
    const Uuid a = Uuid::random_v4(), b = Uuid::random_v4();
    const PersistedTelemetryPage original = page_with(a, b);
    IdentifierMap map;
    PersistedTelemetryPage first = original;
    remap_page_ids(first, map);
    // Starts again from the original, whose identifiers the map now knows, so b gets the same
    // replacement in both pages.
    PersistedTelemetryPage second = original;
    remap_page_ids(second, map);
    EXPECT_EQ(map.at(a), widget_id(widget_row(first).widgets[0]));
    EXPECT_EQ(widget_id(widget_row(first).widgets[1]), widget_id(widget_row(second).widgets[1]));
    EXPECT_EQ(first.id, second.id);
    EXPECT_EQ(map.at(original.id), first.id);
    EXPECT_TRUE(unique(first));
}

TEST(PageConfigurationIds, WidgetIdentifiersAreRecordedAndMappedBack) {
    const Uuid id = Uuid::random_v4(), other = Uuid::random_v4();
    PersistedWidget widget = value_widget(id);
    IdentifierMap map;
    refresh_widget_ids(widget, map);
    const Uuid fresh = widget_id(widget);
    EXPECT_NE(fresh, id);
    EXPECT_EQ(map.at(id), fresh);

    PersistedWidget copy = value_widget(id);
    // Unlike the page remap above, which fills an empty map as it goes, this one just looks
    // identifiers up: id becomes fresh, and other stays as it is.
    remap_widget_ids(copy, map);
    EXPECT_EQ(widget_id(copy), fresh);
    PersistedWidget untouched = value_widget(other);
    remap_widget_ids(untouched, map);
    EXPECT_EQ(widget_id(untouched), other) << "an identifier the map lacks stays";
}

}  // namespace
}  // namespace kelvanor::desk
