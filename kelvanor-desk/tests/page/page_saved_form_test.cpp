// A page's saved form is made again part by part: the rows that did not change are taken over as
// they are, and the form's text is the page record's text, byte for byte, whatever changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/page_saved_form.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "page/page_window.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace saved = application::records::workspace_document;
using testing::page_record;
using testing::PageWindow;

// append_text adds to the string it is given, so the text is gathered into an empty one.
std::string text_of(const PageForm& form) {
    std::string out;
    form.append_text(out);
    return out;
}

// Writes the record straight from the page's present state, with no SavedPageForms in between, so
// it is the yardstick for a form put together from earlier parts.
Json record_of(PageWindow& w) {
    return application::write_value<application::Record<PersistedTelemetryPage>>(
        w.read().to_persisted(w.app));
}

// Which of the form's rows, main rows then column rows, are the very parts `before` held.
std::vector<bool> taken_over(const PageForm& before, const PageForm& after) {
    // Holds one entry for each row of `after`, so its length follows the new form: a removed row
    // has no entry at all rather than a false one.
    std::vector<bool> same;
    for (const auto* list : {&after.rows(), &after.column_rows()}) {
        for (const auto& row : *list) {
            bool found = false;
            // Both old lists are searched from end to end, so a row that only moved still counts
            // as taken over.
            for (const auto* old : {&before.rows(), &before.column_rows()})
                found = found || std::find(old->begin(), old->end(), row) != old->end();
            same.push_back(found);
        }
    }
    return same;
}

// The cases run one after another on the same page and the same SavedPageForms, so each starts
// from what the earlier ones left behind. Adding, removing or reordering a case can change the
// lists expected of those after it.
TEST(SavedPageForms, OnlyTheRowsThatChangedAreWrittenAgain) {
    auto record = page_record(3, 2);
    record.column.rows.push_back(brake_throttle_row_record());
    PageWindow w(record);
    SavedPageForms forms;
    const auto first = forms.form_of(w.page, w.app);
    EXPECT_EQ(forms.form_of(w.page, w.app), first) << "nothing changed";

    struct Case {
        const char* name;
        std::function<void(PageWindow&)> change;
        // The length shrinks with the page: six entries at first, five once a main row is removed,
        // four once the column is empty too.
        std::vector<bool> taken_over;  // rows 0-4, then the column's row
    };
    const Case cases[] = {
        {"the page's name",
         [](PageWindow& p) {
             p.update([](TelemetryPage& page, auto& cx) {
                 page.name = "Renamed \"page\"";
                 cx.notify();
             });
         },
         {true, true, true, true, true, true}},
        {"a row's height, which the page holds",
         [](PageWindow& p) {
             p.update([](TelemetryPage& page, auto& cx) {
                 page.rows[1].height = 0.125F;
                 cx.notify();
             });
         },
         {true, false, true, true, true, true}},
        {"a widget of the last widget row, unheard by the page",
         [](PageWindow& p) {
             // Only the widget's own entity is notified and no value is altered, yet row 4 is
             // expected to be written again: the notification alone marks it as changed.
             p.app.notify(p.read().rows[4].widgets->read(p.app).widgets.front().id());
         },
         {true, true, true, true, false, true}},
        {"the column's plot, unheard by the page",
         [](PageWindow& p) { p.app.notify(p.read().column_rows[0].view_id()); },
         {true, true, true, true, true, false}},
        {"two rows swapped",
         [](PageWindow& p) {
             p.update([](TelemetryPage& page, auto& cx) {
                 // Both rows were in the form before, so the list is all true although the order
                 // differs. The comparison with the whole record in the loop is what catches a
                 // wrong order.
                 std::swap(page.rows[0], page.rows[2]);
                 cx.notify();
             });
         },
         {true, true, true, true, true, true}},
        {"a row removed",
         [](PageWindow& p) {
             p.update([](TelemetryPage& page, auto& cx) {
                 // After the swap above, the front row is the one that began as row 2. The four
                 // behind it move up one place and are still taken over, which with the column's
                 // row makes five entries.
                 page.rows.erase(page.rows.begin());
                 cx.notify();
             });
         },
         {true, true, true, true, true}},
        {"the column emptied",
         [](PageWindow& p) {
             p.update([](TelemetryPage& page, auto& cx) {
                 page.column_rows.clear();
                 cx.notify();
             });
         },
         {true, true, true, true}},
    };
    auto before = first;
    for (const Case& c : cases) {
        c.change(w);
        const auto after = forms.form_of(w.page, w.app);
        ASSERT_NE(after, before) << c.name;
        EXPECT_EQ(taken_over(*before, *after), c.taken_over) << c.name;
        const Json whole = record_of(w);
        EXPECT_EQ(after->whole(), whole) << c.name;
        EXPECT_EQ(text_of(*after), telemetry::json::write_json(whole)) << c.name;
        before = after;
    }
}

TEST(SavedPageForms, AnEventsWidgetPublishesItsFilterScopeSourceThenRulesAndReadsBackTheSame) {
    namespace wr = application::records::widgets;
    wr::PersistedEventsWidget events;
    events.width = 1.0F;
    events.filter.scope = wr::EventScope::SelectedLaps;
    events.filter.source = 1;  // recorded events only
    events.filter.event.push_back({.types = {"Pit"}, .text = "lane"});
    PersistedTelemetryPage record;
    record.name = "Events";
    saved::PersistedTelemetryWidgetRow row;
    row.height = 1.0F;
    row.widgets.push_back({events});
    record.rows.push_back({row});
    // The record passes through a live page before it is saved again, so the checks cover loading
    // the filter as well as writing it.
    PageWindow w(record);

    SavedPageForms forms;
    const Json whole = forms.form_of(w.page, w.app)->whole();
    const Json& filter = whole["rows"][0]["row"]["widgets"][0]["widget"]["filter"];
    std::vector<std::string> keys;
    // Sorted by name the keys would read event, scope, source, so the expected order is met only
    // if the object keeps its members in the order they were written.
    for (const auto& [key, value] : filter.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"scope", "source", "event"}));
    EXPECT_EQ(filter["scope"], "SelectedLaps");
    EXPECT_EQ(filter["source"], 1);
    EXPECT_EQ(filter["event"],
              application::write_value<application::Record<wr::Filter>>(events.filter)["event"]);

    const auto read =
        application::read_value<application::Record<PersistedTelemetryPage>>(Json(whole));
    ASSERT_TRUE(read) << read.error();
    const auto& widgets = std::get<saved::PersistedTelemetryWidgetRow>(read->rows[0].value);
    const auto& back = std::get<wr::PersistedEventsWidget>(widgets.widgets[0].value);
    EXPECT_EQ(application::write_value<application::Record<wr::Filter>>(back.filter),
              application::write_value<application::Record<wr::Filter>>(events.filter));
}

}  // namespace
}  // namespace kelvanor::desk
