/*
 * Applies saved records and settings forms to a live page and checks what survives: views,
 * selection, heights, widths, detector scripts and detector results. The usual path is to take the
 * page's own record with to_persisted, change a part of it and hand it back inside an update.
 * Items are matched by their identity and not by their position, so rows and widgets that remain
 * keep their views. The later tests cover the helpers around this: splitting off the first share,
 * comparing pages without their layout, and taking over the shares of a column drag.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/events/detector_refresh.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
using testing::PageWindow;

// Collects the identities of the row views in order; equal lists mean the very same views, not new
// ones with equal contents.
std::vector<kui::EntityId> row_views(const TelemetryPage& page) {
    std::vector<kui::EntityId> views;
    for (const auto& row : page.rows)
        views.push_back(row.view_id());
    return views;
}

// Applying an unchanged record must not rebuild anything: a new view would lose its state, and the
// selection, which is held as a view's identity, would point to nothing.
TEST(TelemetryPageApply, ApplyingItsOwnRecordKeepsEveryViewAndTheSelection) {
    PageWindow w(basic_telemetry_page_record());
    const auto views = row_views(w.read());
    // Row 7 of the basic page is a widget row; its widgets have views of their own, which are
    // checked apart from the row's.
    const auto widget = w.read().rows[7].widgets->read(w.app).widgets[1];
    w.update([&](TelemetryPage& p, auto& cx) {
        p.selected_item = p.rows[2].view_id();
        p.apply_persisted_page(p.to_persisted(cx.app()), cx);
    });
    EXPECT_EQ(row_views(w.read()), views);
    EXPECT_EQ(w.read().rows[7].widgets->read(w.app).widgets[1], widget);
    EXPECT_EQ(w.read().selected_item, views[2]);
}

TEST(TelemetryPageApply, ARebuiltWidgetRowKeepsItsViewsTakesTheirWidthsAndReportsToThePage) {
    PageWindow w(basic_telemetry_page_record());
    // Holds the row's entity from before, so that the checks below read the same row after the
    // record is applied.
    const kui::Entity<TelemetryWidgetRow> row = *w.read().rows[7].widgets;
    const auto before = row.read(w.app).widgets;
    ASSERT_GE(before.size(), 2u);
    w.update([&](TelemetryPage& p, auto& cx) {
        PersistedTelemetryPage record = p.to_persisted(cx.app());
        auto& saved_row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows[7].value);
        // Swapping the two widgets tells matching by identity from matching by position: the views
        // have to change places with them.
        std::swap(saved_row.widgets[0], saved_row.widgets[1]);
        // A TelemetryWidget made just to set the width in the saved form, which is then copied
        // back into the record.
        TelemetryWidget first{saved_row.widgets[0]};
        first.set_width(0.7F);
        saved_row.widgets[0] = first.saved;
        p.apply_persisted_page(record, cx);
    });
    EXPECT_EQ(*w.read().rows[7].widgets, row);
    const TelemetryWidgetRow& after = row.read(w.app);
    ASSERT_EQ(after.widgets.size(), before.size());
    EXPECT_EQ(after.widgets[0], before[1]);
    EXPECT_EQ(after.widgets[1], before[0]);
    // The kept view takes the new width from the record; keeping a view does not mean keeping its
    // old settings.
    EXPECT_EQ(after.widgets[0].read(w.app).width(), 0.7F);
    for (const auto& widget : after.widgets)
        EXPECT_EQ(widget.read(w.app).row.id(), row.id());
    // The row tells the page of the user's layout changes without waiting for a frame.
    EXPECT_EQ(after.page.id(), w.page.id());
}

// A page holding two items of one identity (a hand-edited document): the item of that identity
// that the applied record keeps takes the view of the later of the two.
TEST(TelemetryPageApply, OfTwoItemsOfOneIdentityTheLaterGivesItsView) {
    PersistedTelemetryPage record = testing::page_record(3);
    // The copy includes the identity, so rows 0 and 2 are the same item to the page.
    record.rows[2] = record.rows[0];
    PageWindow w(record);
    const auto views = row_views(w.read());
    ASSERT_EQ(views.size(), 3U);
    // Loading still gives both rows a view of their own; otherwise the final check could not tell
    // the two apart.
    ASSERT_NE(views[0], views[2]);
    w.update([&](TelemetryPage& p, auto& cx) {
        PersistedTelemetryPage kept = p.to_persisted(cx.app());
        // Keeps row 0 of the record, whose identity matches both live rows.
        kept.rows.resize(1);
        p.apply_persisted_page(kept, cx);
    });
    ASSERT_EQ(w.read().rows.size(), 1U);
    EXPECT_EQ(w.read().rows[0].view_id(), views[2]);
}

// The selection is stored as a view's identity, so it lasts as long as an applied record still has
// the item, be it among the rows or in the side column.
TEST(TelemetryPageApply, TheSelectionFollowsItsItemOrClears) {
    PageWindow w(testing::page_record(3));
    const Uuid moved = w.read().rows[1].id;
    w.update([&](TelemetryPage& p, auto& cx) {
        p.selected_item = p.rows[1].view_id();
        auto record = p.to_persisted(cx.app());
        // Copied to the column before it is erased from the rows; after the erase, index 1 would
        // be the next row.
        record.column.rows.push_back(record.rows[1]);
        record.rows.erase(record.rows.begin() + 1);
        p.apply_persisted_page(record, cx);
    });
    ASSERT_EQ(w.read().column_rows.size(), 1U);
    EXPECT_EQ(w.read().find_item_by_entity(w.app), moved) << "moved to the side column";

    w.update([&](TelemetryPage& p, auto& cx) {
        auto record = p.to_persisted(cx.app());
        // Now the selected item is nowhere on the page, so the selection must clear.
        record.column.rows.clear();
        p.apply_persisted_page(record, cx);
    });
    EXPECT_FALSE(w.read().selected_item.has_value());
    // With no rows left in the column, the video area has its whole height.
    EXPECT_FLOAT_EQ(w.read().video_height, 1.0F);
}

// A settings form carries a height, but the page ignores it: height belongs to the layout and not
// to the plot's settings.
TEST(TelemetryPageApply, PlotsKeepTheirHeight) {
    PageWindow w(basic_telemetry_page_record());
    auto plot = std::get<saved::PersistedTelemetryPlot>(w.read().rows[0].to_persisted(w.app).value);
    const float height = plot.height;
    // The form differs from the live plot in nothing but this, and the page reports no change.
    plot.height = 0.9F;
    EXPECT_FALSE(w.update([&](TelemetryPage& p, auto& cx) {
        return p.apply_plot_settings(plot, cx);
    })) << "a height alone is no change";
    plot.axes[0].channels.push_back(plot.axes[0].channels[0]);
    // The copied trace gets an identity of its own, as two traces with the same one would not be
    // distinct items.
    plot.axes[0].channels.back().id = Uuid::random_v4();
    EXPECT_TRUE(
        w.update([&](TelemetryPage& p, auto& cx) { return p.apply_plot_settings(plot, cx); }));
    const auto applied =
        std::get<saved::PersistedTelemetryPlot>(w.read().rows[0].to_persisted(w.app).value);
    EXPECT_EQ(applied.axes[0].channels.size(), 2U);
    // The form still says 0.9, so this shows that the old height is kept even when other settings
    // are taken.
    EXPECT_EQ(applied.height, height);
}

// The panel's settings are compared with the widget's whole: the same settings change nothing,
// and settings that differ only in their width are applied again, the widget keeping its width.
TEST(TelemetryPageApply, WidgetsKeepTheirWidthAndAWidthAloneIsAppliedAgain) {
    PageWindow w(basic_telemetry_page_record());
    const kui::Entity<TelemetryWidget> widget = w.read().rows[7].widgets->read(w.app).widgets[0];
    // The saved form as the widget itself holds it, so applying it is a comparison of equals.
    const saved::PersistedTelemetryWidget own = widget.read(w.app).saved;
    const float width = widget.read(w.app).width();
    const auto apply = [&](const saved::PersistedTelemetryWidget& form) {
        return w.update(
            [&](TelemetryPage& p, auto& cx) { return p.apply_widget_settings(form, cx); });
    };
    EXPECT_FALSE(apply(own)) << "its own settings";
    TelemetryWidget wider{own};
    // Unlike a plot's height, a differing width counts as a change and returns true, though the
    // widget ends with the width it had.
    wider.set_width(width + 0.2F);
    EXPECT_TRUE(apply(wider.saved)) << "a width alone";
    EXPECT_EQ(w.read().rows[7].widgets->read(w.app).widgets[0], widget);
    EXPECT_EQ(widget.read(w.app).width(), width);
}

// The detector scripts of events the page already shows are left as they are; events that
// differ are taken with the library's current scripts.
TEST(TelemetryPageApply, OnlyEventsThatDifferTakeTheLibrarysDetectorScripts) {
    auto library_entry = std::make_shared<LibraryScript>();
    library_entry->file_name = "braking.luau";
    library_entry->source = std::make_shared<const std::string>("return 'braking'");
    auto meta = std::make_shared<telemetry::scripting::ScriptMeta>();
    meta->kind = ScriptKind::Events;
    meta->name = "Braking";
    library_entry->meta = meta;
    library_entry->kind = ScriptKind::Events;
    // Made from the library entry and then given another source, so the page's copy and the
    // library's script differ in their text alone.
    telemetry::scripting::ScriptedMathChannel old_copy =
        *script_record_from_library_entry(*library_entry);
    old_copy.source = std::make_shared<const std::string>("return 'old braking'");
    PersistedTelemetryPage record = basic_telemetry_page_record();
    application::records::script_settings::SavedDetector detector;
    detector.script_name = "braking.luau";
    // The saved detector carries the script itself and not just its file name, which is how a page
    // can show an older text than the library has.
    detector.script = old_copy;
    record.events.detectors.push_back(detector);

    PageWindow w(record);
    MathChannelRegistry registry;
    registry.scripts = std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        std::vector<std::shared_ptr<const LibraryScript>>{library_entry});
    // The registry is published as a global of the window's app, so it can be set only once the
    // window exists.
    w.app.set_global(MathChannelRegistryEntity{.entity = w.app.new_entity_with(registry)});
    // Reads the source from the live page each time, as applying a record may replace the
    // detectors.
    const auto detector_source = [&] { return *w.read().events.detectors.at(0).script->source; };

    // The library already holds a newer text, yet equal events are not refreshed from it.
    w.update(
        [&](TelemetryPage& p, auto& cx) { p.apply_persisted_page(p.to_persisted(w.app), cx); });
    EXPECT_EQ(detector_source(), "return 'old braking'") << "the page's own events";
    w.update([&](TelemetryPage& p, auto& cx) {
        PersistedTelemetryPage changed = p.to_persisted(w.app);
        // The detectors are untouched; a change of the markers is enough for the events to differ
        // and take the current scripts.
        changed.events.show_markers = !changed.events.show_markers;
        p.apply_persisted_page(changed, cx);
    });
    EXPECT_EQ(detector_source(), "return 'braking'") << "other events";
}

// The view settings panel's edit of one plot or widget, and an Undo that brings back the page's
// own events, leave the detectors' results as they are, and so do other markers; other detectors
// start them over.
TEST(TelemetryPageApply, TheDetectorsResultsStayUntilTheAppliedDetectorsDiffer) {
    PersistedTelemetryPage record = basic_telemetry_page_record();
    application::records::script_settings::SavedDetector detector;
    detector.script_name = "braking.luau";
    detector.enabled = true;
    record.events.detectors.push_back(detector);
    PageWindow w(record);
    // The test relies on events_state being there after the first draw, so the draw has to come
    // before it is read.
    w.draw();
    ASSERT_TRUE(w.read().events_state);
    const kui::Entity<PageEvents> events = *w.read().events_state;
    // The counter stands for the detectors' results: as long as it does not move, they have not
    // been started over.
    const auto generation = [&] { return events.read(w.app).generation; };
    const std::uint64_t drawn = generation();

    auto plot = std::get<saved::PersistedTelemetryPlot>(w.read().rows[0].to_persisted(w.app).value);
    plot.axes[0].channels.push_back(plot.axes[0].channels[0]);
    plot.axes[0].channels.back().id = Uuid::random_v4();
    // Asserted, because an edit that was not applied would leave the counter alone and prove
    // nothing.
    ASSERT_TRUE(
        w.update([&](TelemetryPage& p, auto& cx) { return p.apply_plot_settings(plot, cx); }));
    // The widget edit differs in its width alone, which is still applied as a change.
    TelemetryWidget wider{w.read().rows[7].widgets->read(w.app).widgets[0].read(w.app).saved};
    wider.set_width(wider.width() + 0.2F);
    ASSERT_TRUE(w.update(
        [&](TelemetryPage& p, auto& cx) { return p.apply_widget_settings(wider.saved, cx); }));
    // Brings back the record that the page was opened with, as an Undo does; the plot goes back to
    // one trace while the events are equal throughout.
    w.update([&](TelemetryPage& p, auto& cx) { p.apply_recorded_page(record, cx); });
    EXPECT_EQ(generation(), drawn) << "the page's own events";

    w.update([&](TelemetryPage& p, auto& cx) {
        PersistedTelemetryPage changed = p.to_persisted(w.app);
        changed.events.show_markers = !changed.events.show_markers;
        p.apply_persisted_page(changed, cx);
    });
    EXPECT_EQ(generation(), drawn) << "other markers, the same detectors";
    // The events do receive the new markers, so the unchanged counter does not mean that the
    // change was missed.
    EXPECT_EQ(events.read(w.app).configuration->show_markers, w.read().events.show_markers);

    w.update([&](TelemetryPage& p, auto& cx) {
        PersistedTelemetryPage changed = p.to_persisted(w.app);
        // Turning a detector off counts as other detectors, although its script name stays the
        // same.
        changed.events.detectors[0].enabled = false;
        p.apply_persisted_page(changed, cx);
    });
    EXPECT_GT(generation(), drawn) << "other detectors";
    EXPECT_FALSE(events.read(w.app).configuration->detectors[0].enabled);
}

TEST(TelemetryPageApply, TheFirstFractionIsSplitFromTheRest) {
    // A lone share takes everything: 0.4 becomes 1.0, with nothing left for a rest.
    EXPECT_EQ(split_first_fraction({0.4F}).first, 1.0F);
    EXPECT_TRUE(split_first_fraction({0.4F}).rest.empty());
    // With two shares the first stays as it is and the rest is not scaled up, so the parts still
    // sum to 1.
    EXPECT_EQ(split_first_fraction({0.4F, 0.6F}).first, 0.4F);
    EXPECT_EQ(split_first_fraction({0.4F, 0.6F}).rest, std::vector<float>{0.6F});
}

// Undo of a column drag or a collapse rebuilds nothing of the rows: only a difference outside the
// layout makes two saved pages differ.
TEST(TelemetryPageApply, PagesThatDifferOnlyInTheirLayoutsCountAsEqual) {
    const PersistedTelemetryPage base = basic_telemetry_page_record();
    struct Case {
        const char* name;
        std::function<void(PersistedTelemetryPage&)> change;
        bool equal;
    };
    // Column widths and collapsed areas belong to the layout and are ignored; sectors, name and
    // rows are not.
    const std::vector<Case> cases = {
        {"the same page", [](PersistedTelemetryPage&) {}, true},
        {"other column widths",
         [](PersistedTelemetryPage& p) { p.layout.column_widths_rems[1] += 3.0F; }, true},
        {"the files and videos hidden",
         [](PersistedTelemetryPage& p) {
             p.layout.files_collapsed = true;
             p.layout.video_collapsed = true;
         },
         true},
        {"sectors hidden", [](PersistedTelemetryPage& p) { p.show_sectors = !p.show_sectors; },
         false},
        {"another name", [](PersistedTelemetryPage& p) { p.name += " 2"; }, false},
        {"a row fewer", [](PersistedTelemetryPage& p) { p.rows.pop_back(); }, false},
    };
    // Compared in both directions, so the result cannot depend on which page is the changed one.
    for (const Case& c : cases) {
        PersistedTelemetryPage changed = base;
        c.change(changed);
        EXPECT_EQ(page_records_equal_except_layout(base, changed), c.equal) << c.name;
        EXPECT_EQ(page_records_equal_except_layout(changed, base), c.equal) << c.name;
    }
}

// A drag of the column's dividers: with videos shown the first share is the video area's, without
// them the rows keep their part of the column beside the stored video share. A drag that applies
// is a change of the page (saved with the workspace) that leaves the redraw to the drag; one whose
// shares do not fit changes nothing.
TEST(TelemetryPageApply, DraggingTheColumnSetsTheVideoAndRowSharesAndReportsTheChange) {
    struct Case {
        const char* name;
        bool videos;
        std::vector<float> shares;
        float video;              // the video share after the drag
        std::vector<float> rows;  // the rows' shares after the drag
        bool reported;
    };
    // With videos shown, the shares are taken as they are: 0.2 for the video, 0.5 and 0.3 for the
    // rows. With them hidden, the rows divide what the stored 0.3 leaves: 0.2 * 0.7 is 0.14 and
    // 0.8 * 0.7 is 0.56. The last two cases have one share where two rows need two, and four where
    // the video and two rows need three.
    const Case cases[] = {
        {"videos shown", true, {0.2F, 0.5F, 0.3F}, 0.2F, {0.5F, 0.3F}, true},
        {"videos hidden", false, {0.5F, 0.5F}, 0.3F, {0.35F, 0.35F}, true},
        {"uneven, videos hidden", false, {0.2F, 0.8F}, 0.3F, {0.14F, 0.56F}, true},
        {"one share too few", false, {1.0F}, 0.3F, {0.35F, 0.35F}, false},
        {"one share too many, videos shown",
         true,
         {0.2F, 0.2F, 0.3F, 0.3F},
         0.3F,
         {0.35F, 0.35F},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = testing::page_record(0);
        record.column.rows = {brake_throttle_row_record(), brake_throttle_row_record()};
        record.column.video_height = 0.3F;
        // Two rows of 0.35 and a video share of 0.3 fill the column exactly before the drag.
        for (auto& row : record.column.rows)
            std::get<saved::PersistedTelemetryPlot>(row.value).height = 0.35F;
        PageWindow w(record);
        int reports = 0;
        auto hearing = w.app.subscribe<PageChanged>(
            w.page, [&](const auto&, const PageChanged&, kui::App&) { ++reports; });
        w.update([&](TelemetryPage& p, auto&) { p.videos_present = c.videos; });
        int notified = 0;
        // Added after videos_present is set, so the count starts with the drag.
        auto watching = w.app.observe(w.page, [&](const auto&, kui::App&) { ++notified; });
        w.update([&](TelemetryPage& p, auto& cx) { p.on_column_stack_resized(c.shares, cx); });
        // Lets queued work finish before the counts are read, so that a late notification or
        // report is not missed.
        w.test_app.run_until_parked();
        EXPECT_EQ(notified, 0) << "the drag redraws the stack itself";
        EXPECT_FLOAT_EQ(w.read().video_height, c.video);
        ASSERT_EQ(w.read().column_rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_FLOAT_EQ(w.read().column_rows[i].height, c.rows[i]) << "row " << i;
        // A refused drag must stay silent as well, or the workspace would be saved for nothing.
        EXPECT_EQ(reports, c.reported ? 1 : 0);
    }
}

}  // namespace
}  // namespace kelvanor::desk
