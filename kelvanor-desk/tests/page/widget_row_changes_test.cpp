// A widget row's layout changes: inserting, removing, dropping within and between rows, the
// five-widget limit of drops, and the compare-and-swap layout commits of commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "page/page_window.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using testing::PageWindow;
namespace saved = application::records::workspace_document;
namespace records = application::records::widgets;

// Builds a saved widget of the kind asked for. Events ignores the name, and a kind without a case
// of its own comes back as a value widget, so a test of a further kind needs a case here first.
saved::PersistedTelemetryWidget saved_widget(WidgetKind kind, std::string name) {
    switch (kind) {
        case WidgetKind::Events:
            return {records::PersistedEventsWidget{}};
        case WidgetKind::Table: {
            records::PersistedTableWidget table;
            table.name = std::move(name);
            return {table};
        }
        case WidgetKind::TrackMap: {
            records::PersistedTrackMapWidget map;
            map.name = std::move(name);
            return {map};
        }
        default: {
            records::PersistedValueWidget value;
            value.name = std::move(name);
            return {value};
        }
    }
}

// Builds a saved row whose widgets are named by prefix and position, "a0", "a1" and so on, and
// share the width equally: three widgets get a third each. An empty list of kinds gives an empty
// row, since the division happens inside the loop.
saved::PersistedTelemetryWidgetRow widget_row(const std::vector<WidgetKind>& kinds,
                                              const std::string& prefix) {
    saved::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto widget = saved_widget(kinds[i], prefix + std::to_string(i));
        // The width is set through a TelemetryWidget so that this helper need not tell the saved
        // kinds apart; the changed record is then taken back out of it.
        TelemetryWidget w{widget};
        w.set_width(1.0F / static_cast<float>(kinds.size()));
        row.widgets.push_back(w.saved);
    }
    return row;
}

// Rows keep the order given, and nothing else is put on the page, so the index of a row in the
// list is its index on the page.
PersistedTelemetryPage page_of(std::vector<saved::PersistedTelemetryWidgetRow> rows) {
    PersistedTelemetryPage record;
    record.name = "Widgets";
    for (auto& row : rows)
        record.rows.push_back({std::move(row)});
    return record;
}

// A page window addressed by row index. Indices count every row of the page, and row() needs the
// one it is given to be a widget row, which holds for pages built by page_of.
struct RowsWindow : PageWindow {
    using PageWindow::PageWindow;
    kui::Entity<TelemetryWidgetRow> row(std::size_t i) { return *read().rows.at(i).widgets; }
    // Returns a copy of the row's list of handles, so a caller can go through it while the row
    // itself changes.
    std::vector<kui::Entity<TelemetryWidget>> widgets(std::size_t i) {
        return row(i).read(app).widgets;
    }
    std::vector<std::string> names(std::size_t i) {
        std::vector<std::string> out;
        for (const auto& w : widgets(i))
            out.push_back(w.read(app).name());
        return out;
    }
    // Runs the given function on the row together with its context and hands back its result,
    // which is how the tests get at what remove_widget returns.
    template <class F>
    auto update_row(std::size_t i, F&& f) {
        return app.update(row(i), std::forward<F>(f));
    }
    // Drops a widget as a drag would. The index counts places in the target row as it stands
    // before the drop, with the dragged widget still in it when both rows are the same. The queued
    // work is run before returning, so changes that follow from the drop, such as an emptied row
    // leaving the page, are done.
    void drop(std::size_t from_row, std::size_t widget, std::size_t to_row, std::size_t index) {
        const auto source = row(from_row);
        const auto dragged = widgets(from_row).at(widget);
        update_row(to_row, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
            r.drop_widget(dragged, source.downgrade(), index, cx);
        });
        test_app.run_until_parked();
    }
};

// Widths in the row's order, read from the live widgets and not from the saved form.
std::vector<float> widths_of(RowsWindow& w, std::size_t row) {
    std::vector<float> widths;
    for (const auto& widget : w.row(row).read(w.app).widgets)
        widths.push_back(widget.read(w.app).width());
    return widths;
}

// Index 10 is far past the two widgets present, so the map goes last. The weights are 1 for events
// and 2 each for table and map, 5 in all, which gives 0.2, 0.4 and 0.4 in place of the halves the
// row was built with.
TEST(WidgetRowChanges, InsertingPastTheEndAppendsAndResetsWidthsToTheKindsWeights) {
    RowsWindow w(page_of({widget_row({WidgetKind::Events, WidgetKind::Table}, "a"),
                          widget_row({WidgetKind::TrackMap}, "b")}));
    const auto map = w.widgets(1).at(0);
    w.update_row(0, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
        r.insert_widget(map, 10, cx);
    });
    ASSERT_EQ(w.widgets(0).size(), 3U);
    EXPECT_EQ(w.widgets(0).back(), map);
    const std::vector<float> widths = widths_of(w, 0);
    EXPECT_FLOAT_EQ(widths[0], 0.2F);
    EXPECT_FLOAT_EQ(widths[1], 0.4F);
    EXPECT_FLOAT_EQ(widths[2], 0.4F);

    const auto removed = w.update_row(0, [&](TelemetryWidgetRow& r, auto& cx) {
        return r.remove_widget(w.widgets(0).at(0).id(), false, cx);
    });
    ASSERT_TRUE(removed.has_value());
    EXPECT_FLOAT_EQ(widths_of(w, 0)[0], 0.5F) << "table and map share the row 2 : 2";
    // No widget of the row has the id 0, and asking for one that is not there gives back nothing.
    const auto absent = w.update_row(
        0, [&](TelemetryWidgetRow& r, auto& cx) { return r.remove_widget(0, false, cx); });
    EXPECT_FALSE(absent.has_value());
}

// Saved widths that sum past the whole are shared out of it when the row opens; widths that
// leave room, or pass the whole by rounding only, keep it.
TEST(WidgetRowChanges, ARestoredRowSharesWidthsSavedPastTheWholeOutOfIt) {
    struct Case {
        std::vector<float> saved;
        std::vector<float> opened;
    };
    // The first two cases sum to 2, so each width is halved: 1.5 and 0.5 become 0.75 and 0.25,
    // keeping their ratio. The third sums to 0.75 and is not stretched to fill the row. The last
    // passes 1 by less than a ten-millionth or so and counts as whole.
    for (const Case& c :
         {Case{{1.0F, 1.0F}, {0.5F, 0.5F}}, Case{{1.5F, 0.5F}, {0.75F, 0.25F}},
          Case{{0.25F, 0.5F}, {0.25F, 0.5F}}, Case{{0.6F, 0.40000007F}, {0.6F, 0.40000007F}}}) {
        auto row = widget_row({WidgetKind::Value, WidgetKind::Table}, "a");
        for (std::size_t i = 0; i < c.saved.size(); ++i) {
            // Replaces the equal halves that widget_row gave.
            TelemetryWidget widget{row.widgets[i]};
            widget.set_width(c.saved[i]);
            row.widgets[i] = widget.saved;
        }
        RowsWindow w(page_of({row}));
        // An exact comparison on purpose: widths that are kept must come through unchanged, not
        // divided by a sum close to 1.
        EXPECT_EQ(widths_of(w, 0), c.opened) << c.saved[0];
        std::vector<float> written;
        // Writing the row out must give the widths it opened with, so that saving and opening
        // again does not shift them.
        for (const auto& widget : w.row(0).read(w.app).persisted_widgets(w.app))
            written.push_back(TelemetryWidget{widget}.width());
        EXPECT_EQ(written, c.opened) << "saved as opened";
    }
}

TEST(WidgetRowChanges, ReorderingInsideARowKeepsEachWidgetsWidth) {
    struct Case {
        std::string name;
        std::size_t widget;
        std::size_t index;
        std::vector<std::string> order;
    };
    // Indices are counted before the dragged widget is taken out. Moving a0 to 1 therefore means
    // right behind itself and changes nothing, and moving it to 3 means behind a2, which is place
    // 2 once a0 has left. An index past the end is taken as the end.
    const std::vector<Case> cases = {
        {"the first onto its own after zone stays first", 0, 1, {"a0", "a1", "a2"}},
        {"the first after the last", 0, 3, {"a1", "a2", "a0"}},
        {"the last before the first", 2, 0, {"a2", "a0", "a1"}},
        {"an index past the end appends", 1, 9, {"a0", "a2", "a1"}},
    };
    for (const Case& c : cases) {
        RowsWindow w(
            page_of({widget_row({WidgetKind::Value, WidgetKind::Table, WidgetKind::Value}, "a")}));
        // Widths of 0.1, 0.2 and 0.3 differ from each other and from any share by weight, so both
        // a swap and a reset would show.
        w.update_row(0, [&](TelemetryWidgetRow& r, auto&) {
            for (std::size_t i = 0; i < r.widgets.size(); ++i)
                w.app.update(r.widgets[i], [&](TelemetryWidget& tw, auto&) {
                    tw.set_width(0.1F * static_cast<float>(i + 1));
                });
        });
        // Kept by name, because the positions are what the drop changes.
        std::map<std::string, float> before;
        for (const auto& widget : w.widgets(0))
            before[widget.read(w.app).name()] = widget.read(w.app).width();
        // Source and target are the same row, the case in which a drop leaves widths alone; a
        // widget coming from another row resets them.
        w.drop(0, c.widget, 0, c.index);
        EXPECT_EQ(w.names(0), c.order) << c.name;
        for (const auto& widget : w.widgets(0))
            EXPECT_EQ(widget.read(w.app).width(), before[widget.read(w.app).name()]) << c.name;
    }
}

TEST(WidgetRowChanges, ADropFromAnotherRowLandsWhereTheZoneSaysWhileTheRowHasRoom) {
    // expected_count is the size of the target row after the drop. An empty lands_at marks a drop
    // that is refused.
    struct Case {
        std::string name;
        std::size_t target_widgets;
        std::size_t index;
        std::size_t expected_count;
        std::optional<std::size_t> lands_at;
    };
    const std::vector<Case> cases = {
        {"before the first cell puts it first", 2, 0, 3, 0},
        {"after the last cell puts it last", 2, 2, 3, 2},
        {"a row of four takes a fifth", 4, 4, 5, 4},
        {"a row of five refuses a sixth", 5, 0, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        // The source row has two widgets, so it still holds b1 after giving up the table and stays
        // on the page to be checked.
        RowsWindow w(page_of({widget_row(std::vector(c.target_widgets, WidgetKind::Value), "a"),
                              widget_row({WidgetKind::Table, WidgetKind::Value}, "b")}));
        const auto moved = w.widgets(1).at(0);
        w.drop(1, 0, 0, c.index);
        // The count is asserted first, because the places looked up below exist just when it is
        // right.
        ASSERT_EQ(w.widgets(0).size(), c.expected_count) << c.name;
        if (c.lands_at) {
            EXPECT_EQ(w.widgets(0).at(*c.lands_at), moved) << c.name;
            EXPECT_EQ(w.names(1), std::vector<std::string>{"b1"}) << c.name;
            // The table weighs 2 against the values' 1.
            const float total = static_cast<float>(c.expected_count - 1) + 2.0F;
            // In a row of three the total is 2 + 2 = 4 and the table takes half; in a row of five
            // it is 4 + 2 = 6 and the table takes a third.
            EXPECT_FLOAT_EQ(widths_of(w, 0).at(*c.lands_at), 2.0F / total) << c.name;
            EXPECT_FLOAT_EQ(widths_of(w, 1).at(0), 1.0F) << c.name;
        } else {
            // A refused widget must still be in its source row, or it would be left in none.
            EXPECT_EQ(w.widgets(1).size(), 2U) << c.name << ": the source keeps its widget";
        }
    }
}

TEST(WidgetRowChanges, AWidgetDraggedOutOfItsOnlyPlaceTakesTheEmptiedRowOffThePage) {
    RowsWindow w(
        page_of({widget_row({WidgetKind::Value}, "a"), widget_row({WidgetKind::Table}, "b")}));
    // Counts every PageChanged event. How many a drop sends is left open below, where at least one
    // is asked for.
    std::size_t changes = 0;
    const auto subscription = w.app.subscribe<PageChanged>(
        w.page, [&](const auto&, const PageChanged&, kui::App&) { ++changes; });
    const auto kept = w.row(0);
    // Takes the one widget of row 1 to the place after a0, which leaves row 1 empty.
    w.drop(1, 0, 0, 1);
    ASSERT_EQ(w.read().rows.size(), 1U);
    EXPECT_EQ(w.row(0), kept);
    EXPECT_EQ(w.names(0), (std::vector<std::string>{"a0", "b0"}));
    EXPECT_GE(changes, 1U) << "the page heard of the change";

    // Removing the last widget by other means leaves the empty row in place.
    w.update_row(0, [&](TelemetryWidgetRow& r, auto& cx) {
        (void)r.remove_widget(r.widgets[0].id(), false, cx);
        (void)r.remove_widget(r.widgets[0].id(), false, cx);
    });
    // Both removals took index 0, as the second widget moves up when the first leaves. The queued
    // work is run before looking, so a row that was to be taken off afterwards would be gone by
    // now.
    w.test_app.run_until_parked();
    ASSERT_EQ(w.read().rows.size(), 1U);
    EXPECT_TRUE(w.widgets(0).empty());
}

// A source row closed while its widget was dragged (an assistant's command, say) cannot give
// the widget up, but the drop still lands it.
TEST(WidgetRowChanges, ADropWhoseSourceRowWasClosedMeanwhileStillLandsTheWidget) {
    RowsWindow w(page_of({widget_row({WidgetKind::Value, WidgetKind::Table}, "a"),
                          widget_row({WidgetKind::TrackMap}, "b")}));
    // This handle keeps the widget alive when its row goes; the weak one below lets the row be
    // released.
    const auto dragged = w.widgets(1).at(0);
    const kui::WeakEntity<TelemetryWidgetRow> source = w.row(1).downgrade();
    w.update([&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        (void)p.remove_item_by_entity(source.id(), cx);
    });
    w.draw();
    w.test_app.run_until_parked();
    // Without this the test could pass on the ordinary path, with a source row still there to give
    // the widget up.
    ASSERT_TRUE(source.is_released());

    w.update_row(0, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
        r.drop_widget(dragged, source, 1, cx);
    });
    w.test_app.run_until_parked();
    ASSERT_EQ(w.widgets(0).size(), 3U);
    EXPECT_EQ(w.widgets(0).at(1), dragged);
    // The row now holds value, map and table with weights 1, 2 and 2 of 5.
    EXPECT_EQ(widths_of(w, 0), (std::vector<float>{0.2F, 0.4F, 0.4F})) << "widths reset";
}

// A widget knows its page from the moment its row takes it, not only once the row is drawn; a
// widget that left its row (removed, or moved on) knows no page through the row it left.
TEST(WidgetRowChanges, AWidgetKnowsItsPageOnlyWhileItsRowHoldsIt) {
    RowsWindow w(page_of({widget_row({WidgetKind::Value, WidgetKind::Table}, "a"),
                          widget_row({WidgetKind::Value}, "b")}));
    // Asks through the widget's own reference to its row, the way a widget finds its page.
    const auto page_of_widget = [&](const kui::Entity<TelemetryWidget>& widget) {
        return widget_page_id(widget.read(w.app), w.app);
    };

    // A second page, made from its saved form and never drawn.
    std::optional<kui::Entity<TelemetryPage>> hidden = TelemetryPage::from_persisted(
        page_of({widget_row({WidgetKind::Events, WidgetKind::Value}, "h")}), w.app);
    // A strong handle, so the row outlives its page when the page is closed further down.
    const auto hidden_row = *hidden->read(w.app).rows.at(0).widgets;
    for (const auto& widget : hidden_row.read(w.app).widgets)
        EXPECT_EQ(page_of_widget(widget), hidden->id()) << "found on a page never drawn";
    // Made on its own and put in no row, so it has no row to ask.
    const auto added = w.app.new_entity_with(TelemetryWidget{saved_widget(WidgetKind::Value, "n")});
    EXPECT_EQ(page_of_widget(added), std::nullopt) << "in no row yet";
    w.app.update(hidden_row,
                 [&](TelemetryWidgetRow& r, auto& cx) { r.insert_widget(added, 0, cx); });
    EXPECT_EQ(page_of_widget(added), hidden->id()) << "inserted into a row of that page";
    // The page closed: its widgets lie on no page, even while the row lives on.
    hidden.reset();
    // The page's release is worked off here; asking before that could still find it.
    w.test_app.run_until_parked();
    EXPECT_EQ(page_of_widget(added), std::nullopt);

    // Moved on to another row: its new row answers, the old back-reference does not.
    const auto moved = w.widgets(0).at(0);
    // Copied before the drop, since the drop points the widget's own reference at its new row.
    const kui::WeakEntity<TelemetryWidgetRow> old_row = moved.read(w.app).row;
    EXPECT_EQ(old_row.id(), w.row(0).id());
    w.drop(0, 0, 1, 1);
    EXPECT_EQ(moved.read(w.app).row.id(), w.row(1).id());
    EXPECT_EQ(page_of_widget(moved), w.page.id());
    // The old row is alive and still on the page, but it no longer holds this id. Being on a page
    // is not enough for an answer: the row must also hold the widget.
    EXPECT_EQ(widget_page_id(old_row, moved.read(w.app).id(), w.app), std::nullopt);

    // Removed from its row and kept alive elsewhere (as an undo step would): no page.
    const auto removed = w.widgets(0).at(0);
    ASSERT_TRUE(w.update_row(0, [&](TelemetryWidgetRow& r, auto& cx) {
        return r.remove_widget(removed.id(), false, cx);
    }));
    EXPECT_EQ(page_of_widget(removed), std::nullopt);
}

// A widget's header shows its name as stored: an unnamed value or table widget shows no title,
// while an unnamed map is still a "Map".
TEST(WidgetRowChanges, AnUnnamedWidgetsHeaderShowsNoKindName) {
    // Built by hand because widget_row gives every widget a name.
    saved::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    for (const WidgetKind kind : {WidgetKind::Value, WidgetKind::Table, WidgetKind::TrackMap})
        row.widgets.push_back(saved_widget(kind, ""));
    RowsWindow w(page_of({row}));
    w.draw();
    std::vector<std::string> texts;
    // Gathers the text of the whole window, so a kind's name must not turn up in the cells either.
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        texts.emplace_back(line->line.text());
    for (const char* kind : {"Value", "Table"})
        EXPECT_EQ(std::ranges::count(texts, std::string(kind)), 0) << kind;
    // Exactly one: the header shows it, and nothing else on the page repeats it.
    EXPECT_EQ(std::ranges::count(texts, std::string("Map")), 1);
}

TEST(WidgetRowChanges, TitlesAndTheMapsSavedTraceRadius) {
    records::PersistedTrackMapWidget map;
    EXPECT_EQ(TelemetryWidget{{map}}.title(), "Map") << "an unnamed map";
    map.name = "Lines";
    EXPECT_EQ(TelemetryWidget{{map}}.title(), "Lines");
    records::PersistedEventsWidget events;
    EXPECT_EQ(TelemetryWidget{{events}}.title(), "Events");
    records::PersistedValueWidget value;
    EXPECT_EQ(TelemetryWidget{{value}}.title(), "") << "other kinds show their name as stored";

    struct Case {
        float radius;
        float written;
    };
    // On writing, a radius is held between 0.5 and 8: 0.1 is raised to 0.5, 20 is lowered to 8 and
    // 2 stays. Not a number has no nearest limit and is written as 1.5.
    for (const Case c : {Case{0.1F, 0.5F}, Case{20.0F, 8.0F}, Case{2.0F, 2.0F},
                         Case{std::numeric_limits<float>::quiet_NaN(), 1.5F}}) {
        records::PersistedTrackMapWidget with_channel;
        // The map's channel is optional and must exist before it can carry a radius.
        with_channel.channel.emplace();
        with_channel.channel->point_radius = c.radius;
        const auto written = TelemetryWidget{{with_channel}}.to_persisted();
        EXPECT_EQ(std::get<records::PersistedTrackMapWidget>(written.value).channel->point_radius,
                  c.written)
            << c.radius;
    }
}

TEST(WidgetRowChanges, EveryTraceRadiusOfAWidgetIsSavedWithinItsRange) {
    struct Case {
        float radius;
        float written;
    };
    // Infinity is written as 1.5 and not as the upper limit of 8: a radius that is not finite is
    // replaced, not clamped. Each kind below keeps its radii in another place of its record, so a
    // further kind with channels needs a block of its own here.
    for (const Case c : {Case{20.0F, 8.0F}, Case{0.2F, 0.5F}, Case{12.0F, 8.0F}, Case{3.0F, 3.0F},
                         Case{std::numeric_limits<float>::infinity(), 1.5F}}) {
        records::PersistedValueWidget value;
        value.channel.point_radius = c.radius;
        const auto saved_value = TelemetryWidget{{value}}.to_persisted();
        EXPECT_EQ(std::get<records::PersistedValueWidget>(saved_value.value).channel.point_radius,
                  c.written)
            << c.radius;

        records::PersistedHistogramWidget histogram;
        histogram.channel.point_radius = c.radius;
        const auto saved_histogram = TelemetryWidget{{histogram}}.to_persisted();
        EXPECT_EQ(
            std::get<records::PersistedHistogramWidget>(saved_histogram.value).channel.point_radius,
            c.written)
            << c.radius;

        // A scatter has radii on both sides, one in the optional x channel and one in the channel
        // of each y axis, and both must be held to the range.
        records::SavedScatterWidget scatter;
        scatter.x_channel.emplace().point_radius = c.radius;
        scatter.y_axes.emplace_back().channel.point_radius = c.radius;
        const auto saved_scatter =
            std::get<records::SavedScatterWidget>(TelemetryWidget{{scatter}}.to_persisted().value);
        EXPECT_EQ(saved_scatter.x_channel->point_radius, c.written) << c.radius;
        EXPECT_EQ(saved_scatter.y_axes.at(0).channel.point_radius, c.written) << c.radius;
        // The scatter's own point size is a control of its own, kept as set.
        EXPECT_EQ(saved_scatter.point_radius, scatter.point_radius);

        // The radius lies two lists deep here, in a channel of an axis.
        records::PersistedStintWidget stint;
        stint.axes.emplace_back().channels.emplace_back().channel.point_radius = c.radius;
        const auto saved_stint =
            std::get<records::PersistedStintWidget>(TelemetryWidget{{stint}}.to_persisted().value);
        EXPECT_EQ(saved_stint.axes.at(0).channels.at(0).channel.point_radius, c.written)
            << c.radius;

        records::PersistedTableWidget table;
        // In a table each metric carries its own channel, and the radius with it.
        table.metrics.emplace_back().channel.point_radius = c.radius;
        const auto saved_table =
            std::get<records::PersistedTableWidget>(TelemetryWidget{{table}}.to_persisted().value);
        EXPECT_EQ(saved_table.metrics.at(0).channel.point_radius, c.written) << c.radius;
    }
}

// A map saved elsewhere opens with what it draws and what its settings checks accept.
TEST(WidgetRowChanges, ASavedMapOpensWithItsLineOpacityAndLogarithmicBoundsInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The fields up to value_max are what was saved; those ending in _opened are what the widget
    // must hold after opening.
    struct Case {
        const char* name;
        float line_width;
        std::optional<float> band_opacity;
        bool logarithmic;
        double value_min, value_max;
        float line_width_opened;
        std::optional<float> band_opacity_opened;
        double value_min_opened, value_max_opened;
    };
    // Line width is held between 0.2 and 16 and band opacity between 0 and 1; not a number gives a
    // width of 6 and no opacity. Logarithmic bounds need a lower one above zero, else it becomes
    // 0.1, and a finite upper one above the lower, else it becomes ten times the lower: 5 and 3
    // open as 5 and 50, -3 and infinity as 0.1 and 1. Linear bounds stay as saved, even upside
    // down.
    const Case cases[] = {
        {"thin line, opaque band", 0.1F, 1.5F, false, 0, 1, 0.2F, 1.0F, 0, 1},
        {"wide line, negative band", 30.0F, -0.5F, false, -3, 1, 16.0F, 0.0F, -3, 1},
        {"no number", nan, nan, false, 0, 1, 6.0F, std::nullopt, 0, 1},
        {"logarithmic from zero", 6.0F, 0.4F, true, 0, 100, 6.0F, 0.4F, 0.1, 100},
        {"logarithmic, upper below lower", 6.0F, std::nullopt, true, 5, 3, 6.0F, std::nullopt, 5,
         50},
        {"logarithmic, negative and endless", 6.0F, std::nullopt, true, -3, inf, 6.0F, std::nullopt,
         0.1, 1},
        {"logarithmic, equal bounds", 6.0F, std::nullopt, true, 0.5, 0.5, 6.0F, std::nullopt, 0.5,
         5},
        {"linear bounds kept", 6.0F, std::nullopt, false, 5, 3, 6.0F, std::nullopt, 5, 3},
    };
    for (const Case& c : cases) {
        records::PersistedTrackMapWidget map;
        map.channel_line_width = c.line_width;
        map.band_opacity = c.band_opacity;
        map.logarithmic = c.logarithmic;
        map.value_min = c.value_min;
        map.value_max = c.value_max;
        // The correction happens in restored, so the map goes through it and not through the plain
        // constructor used for the radii above. The app is a temporary that lasts until the end of
        // this statement, and the opened record is copied out before it goes.
        const auto opened = std::get<records::PersistedTrackMapWidget>(
            TelemetryWidget::restored({map}, kui::TestApp().app()).saved.value);
        EXPECT_EQ(opened.channel_line_width, c.line_width_opened) << c.name;
        EXPECT_EQ(opened.band_opacity, c.band_opacity_opened) << c.name;
        // The bounds are compared with a small tolerance because an upper one may come from a
        // multiplication; the width and opacity above must match exactly.
        EXPECT_DOUBLE_EQ(opened.value_min, c.value_min_opened) << c.name;
        EXPECT_DOUBLE_EQ(opened.value_max, c.value_max_opened) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
