/*
 * Checks how the identities inside pages, widgets and plots are collected, checked, made unique,
 * replaced and remapped. The tests build sample records whose parts start with distinct
 * identities, plant repeated or nil ones where needed, run one pass and compare the identities
 * before and after. The `IdentitySet` handed to a uniqueness pass carries state between calls:
 * what one record has claimed is taken for the next.
 */
#include "kelvanor-application/records/pages/page_identities.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application::records::pages {
namespace {

namespace wg = records::widgets;

// The set drops repeats and decides the order, so the result suits counting and membership tests
// but says nothing about the order of visits.
std::vector<Uuid> identities_of(const PersistedTelemetryPage& page) {
    IdentitySet set;
    collect_page_identities(page, set);
    return {set.begin(), set.end()};
}

// A page with a plot row (one axis, two traces), a widget row (a value and a
// table with two metrics), a side-column plot, a legacy plot and a detector.
PersistedTelemetryPage sample_page() {
    PersistedTelemetryPage page;
    wd::PersistedTelemetryPlot plot;
    plot.axes.emplace_back();
    plot.axes[0].channels.resize(2);
    page.rows.push_back(wd::PersistedTelemetryRow{plot});
    wd::PersistedTelemetryWidgetRow widgets;
    widgets.widgets.push_back(wd::PersistedTelemetryWidget{wg::PersistedValueWidget{}});
    wg::PersistedTableWidget table;
    table.metrics.resize(2);
    widgets.widgets.push_back(wd::PersistedTelemetryWidget{table});
    page.rows.push_back(wd::PersistedTelemetryRow{widgets});
    page.column.rows.push_back(wd::PersistedTelemetryRow{wd::PersistedTelemetryPlot{}});
    page.plots.emplace_back();
    page.events.detectors.emplace_back();
    return page;
}

// The terms add up as 1 + 4 + 6 + 1 + 1 + 1 = 14. As they are counted through a set, the total
// also shows that freshly built parts do not share an identity.
TEST(PageIdentities, EveryAddressableObjectIsCounted) {
    // page 1, plot row 1 + axis 1 + traces 2, widget row 1 + value 2 + table 3,
    // column plot 1, legacy plot 1, detector 1
    EXPECT_EQ(identities_of(sample_page()).size(), 14u);
}

TEST(PageIdentities, TheFirstVisitedOccurrenceKeepsASharedIdentity) {
    PersistedTelemetryPage page = sample_page();
    const Uuid shared = Uuid::random_v4();
    // A reference into the page, so the checks after the pass see the plot as the pass left it.
    auto& plot = std::get<wd::PersistedTelemetryPlot>(page.rows[0].value);
    plot.id = shared;
    page.events.detectors[0].id = shared;
    page.plots[0].id = Uuid();  // nil
    IdentitySet taken;
    // The rows are visited before the detectors, so the plot keeps `shared` and the detector gets
    // a new identity. The nil one is replaced as well, which brings the page back to 14 distinct
    // identities.
    make_page_identities_unique(page, taken);
    EXPECT_EQ(plot.id, shared);
    EXPECT_NE(page.events.detectors[0].id, shared);
    EXPECT_FALSE(page.plots[0].id.is_nil());
    EXPECT_EQ(taken.size(), 14u);

    // A second page with the same page identity yields to the first.
    PersistedTelemetryPage second = sample_page();
    second.id = page.id;
    // `taken` still holds the first page's 14 identities, so the repeated page identity is
    // replaced and the set grows to 14 + 14 = 28.
    make_page_identities_unique(second, taken);
    EXPECT_NE(second.id, page.id);
    EXPECT_EQ(taken.size(), 28u);
}

TEST(PageIdentities, RegeneratingChangesEveryIdentityAndNothingElse) {
    PersistedTelemetryPage page = sample_page();
    page.name = "Brakes";
    const auto before = identities_of(page);
    regenerate_page_identities(page);
    const auto after = identities_of(page);
    EXPECT_EQ(after.size(), before.size());
    for (const Uuid& id : after) {
        EXPECT_EQ(std::find(before.begin(), before.end(), id), before.end());
    }
    EXPECT_EQ(page.name, "Brakes");

    IdentitySet with_nil;
    page.id = Uuid();
    // Collecting takes identities as they stand, nil included; it repairs nothing.
    collect_page_identities(page, with_nil);
    EXPECT_TRUE(with_nil.contains(Uuid()));
}

TEST(PageIdentities, ARenewedWidgetSharesNoIdentityWithItsSavedForm) {
    wg::PersistedTableWidget table;
    table.metrics.resize(3);
    wd::PersistedTelemetryWidget widget{table};
    // The copy is taken before the renewal and keeps the old identities for comparison. The
    // metrics' channels are compared too, since renewing the widget's own identity alone would not
    // be enough.
    const wd::PersistedTelemetryWidget saved = widget;
    renew_widget_identities(widget);
    const auto& renewed = std::get<wg::PersistedTableWidget>(widget.value);
    const auto& original = std::get<wg::PersistedTableWidget>(saved.value);
    EXPECT_NE(renewed.id, original.id);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(renewed.metrics[i].channel.id, original.metrics[i].channel.id);
    }
}

// A plot with two axes of one and two traces.
wd::PersistedTelemetryPlot sample_plot() {
    wd::PersistedTelemetryPlot plot;
    plot.axes.resize(2);
    plot.axes[0].channels.resize(1);
    plot.axes[1].channels.resize(2);
    return plot;
}

// Lists identities depth first and keeps repeats. For `sample_plot` that gives six: 0 the plot, 1
// the first axis, 2 its trace, 3 the second axis, 4 and 5 its traces. Tests rely on these
// positions, such as `before[1]` for the first axis.
std::vector<Uuid> plot_identities(const wd::PersistedTelemetryPlot& plot) {
    std::vector<Uuid> ids{plot.id};
    for (const auto& axis : plot.axes) {
        ids.push_back(axis.id);
        for (const auto& channel : axis.channels) {
            ids.push_back(channel.id);
        }
    }
    return ids;
}

TEST(RecordIdentities, MakingAPlotUniqueKeepsDistinctIdentitiesAndRenewsRepeatedOnes) {
    auto plot = sample_plot();
    const auto before = plot_identities(plot);
    IdentitySet taken;
    make_identities_unique(plot, taken);
    EXPECT_EQ(plot_identities(plot), before);
    EXPECT_EQ(taken.size(), before.size());

    plot.axes[1].id = plot.axes[0].id;
    plot.axes[1].channels[0].id = Uuid{};
    // A new set is needed: in `taken` the plot's own identities are already claimed by the first
    // pass, so reusing it would make them count as repeats.
    IdentitySet fresh;
    make_identities_unique(plot, fresh);
    EXPECT_EQ(plot.axes[0].id, before[1]);
    EXPECT_NE(plot.axes[1].id, before[1]);
    EXPECT_FALSE(plot.axes[1].channels[0].id.is_nil());
    EXPECT_EQ(fresh.size(), before.size());
}

TEST(RecordIdentities, ATableWithANilIdentityGetsANewOneAndUniqueMetricChannels) {
    wg::PersistedTableWidget table;
    table.id = Uuid{};
    table.metrics.resize(2);
    table.metrics[1].channel.id = table.metrics[0].channel.id;
    IdentitySet taken;
    make_identities_unique(table, taken);
    EXPECT_FALSE(table.id.is_nil());
    EXPECT_NE(table.metrics[0].channel.id, table.metrics[1].channel.id);
    // One for the table and one for each of the two metric channels.
    EXPECT_EQ(taken.size(), 3u);
}

TEST(RecordIdentities, CheckingAndCollectingCountNilIdentities) {
    auto plot = sample_plot();
    plot.axes[0].channels[0].id = Uuid{};
    IdentitySet checked;
    bool unique = true;
    // Of the six identities the nil one clears `unique` and stays out of the set, leaving five;
    // `collect_identities` below adds it and reaches six.
    check_identities(plot, checked, unique);
    EXPECT_FALSE(unique);
    EXPECT_EQ(checked.size(), 5u);  // the nil one is not added
    IdentitySet collected;
    collect_identities(plot, collected);
    EXPECT_EQ(collected.size(), 6u);
    EXPECT_TRUE(collected.contains(Uuid{}));

    IdentitySet clean;
    bool fine = true;
    check_identities(sample_plot(), clean, fine);
    EXPECT_TRUE(fine);
}

TEST(RecordIdentities, ReplacingAndRemappingWithTablesCanBeUndone) {
    auto plot = sample_plot();
    const auto before = plot_identities(plot);
    IdentityTable forward;
    replace_identities(plot, forward);
    ASSERT_EQ(forward.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(forward.at(before[i]), plot_identities(plot)[i]);
    }
    // The ordered table is filled the other way round, from new to old. If the first pass turned A
    // into B and this one turns B into C, `reverse` maps C to B, and remapping with it brings back
    // B, the state after the first pass.
    OrderedIdentityTable reverse;
    replace_identities(plot, reverse);
    remap_identities(plot, reverse);
    EXPECT_EQ(plot_identities(plot), [&] {
        std::vector<Uuid> middle;
        for (const auto& id : before) {
            middle.push_back(forward.at(id));
        }
        return middle;
    }());

    regenerate_identities(plot);
    for (const auto& id : plot_identities(plot)) {
        // `contains` looks at the keys of `forward`, which are the plot's original identities.
        EXPECT_FALSE(forward.contains(id));
    }
}

TEST(RecordIdentities, RemappingAHistogramChangesOnlyTheIdentitiesInTheTable) {
    wg::PersistedHistogramWidget histogram;
    const Uuid widget = histogram.id;
    const Uuid replacement = Uuid::random_v4();
    // The table names the channel's identity only; the widget's own is not found in it and stays
    // unchanged.
    remap_identities(histogram, OrderedIdentityTable{{histogram.channel.id, replacement}});
    EXPECT_EQ(histogram.id, widget);
    EXPECT_EQ(histogram.channel.id, replacement);
}

}  // namespace
}  // namespace kelvanor::application::records::pages
