// The event filter editor on a real window: its rules built from a filter list, the bound
// switches, the Add and Remove buttons, the gathering of the sources' types and the step by
// step taking apart.

#include "kelvanor-desk/events/filter_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/events/event_sources.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// The window's root view. The editor is optional because the host exists before the window, while
// the editor needs the window to be created.
struct EditorHost {
    std::optional<kui::Entity<FilterEditor>> editor;
    kui::AnyElement render(kui::Window&, kui::Context<EditorHost>&) {
        auto view = kui::div();
        view.size_full().p(kui::px(10));
        if (editor)
            view.child(*editor);
        return kui::into_any(std::move(view));
    }
};

// A window with one filter editor, and the helpers that drive it. The order of the members
// matters: app refers into test_app and host is created through app, so test_app has to be
// initialised first.
struct EditorWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    kui::Entity<EditorHost> host = app.new_entity_with(EditorHost{});
    // Counts the editor's change events, so a test can also show that some input was not reported
    // at all.
    int changes = 0;
    std::optional<kui::Subscription> watching;

    explicit EditorWindow(std::vector<EventFilter> filters,
                          std::vector<std::string> available = {}) {
        kit::init(app);
        kui::WindowOptions options;
        // The width of 600 is used again by the test that measures where the rows end.
        options.size = {600, 900};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto made = FilterEditor::create(
                std::move(filters), std::nullopt,
                std::make_shared<const std::vector<std::string>>(std::move(available)), w, a);
            // The handler captures this, so the fixture has to stay where it was built while the
            // subscription lives.
            watching = a.subscribe<FilterEditorChanged>(
                made, [this](const auto&, const FilterEditorChanged&, kui::App&) { ++changes; });
            // The host receives the editor before it is returned as the root view, so the first
            // drawing already contains it.
            a.update(host, [&](EditorHost& h, auto&) { h.editor = made; });
            return kui::to_any_view(host);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const kui::Entity<FilterEditor>& editor() { return *host.read(app).editor; }
    const FilterEditor& read() { return editor().read(app); }
    // Uses at, so a rule that is not there throws instead of reading past the list.
    const FilterRule& rule(std::size_t i) { return read().rules.at(i).read(app); }
    std::string text_of(const std::optional<kui::Entity<kit::InputState>>& input) {
        return input->read(app).text();
    }
    // Finished work can ask for a new drawing and a drawing can start new work, so the two take
    // turns for three rounds.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    bool shows(std::string_view text) { return shown_line_height(text).has_value(); }
    // The line height of the drawn line `text`; none when no line shows it.
    std::optional<float> shown_line_height(std::string_view text) {
        // Compares the whole text of a line, so part of a longer line does not count, and returns
        // the first match.
        for (const auto* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return line->line_height;
        return std::nullopt;
    }
    // The line height of a typography role in this window.
    float role_line_height(orsolt::ui::design::TypeRole role) {
        // Goes from design pixels to rem and on to window pixels; at a root size equal to the
        // design's, the design's height comes out unchanged.
        return orsolt::ui::design::design_type_spec(role).line_height_px /
               orsolt::ui::design::design_px_per_rem * window().rem_size();
    }
    // The n-th button (from the top) whose accessible label is `label`.
    bool click_button(std::string_view label, std::size_t nth = 0) {
        // Buttons are looked up through the accessibility nodes, so a click does not depend on
        // where the layout puts them.
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        // Sorted by their top edge, so that nth follows the rules down the screen whatever order
        // the nodes come in.
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.origin.y; });
        // nth counts from 0, so too few matching buttons give false and no click is sent.
        if (nth >= found.size())
            return false;
        test_app.simulate_mouse_down(handle, found[nth].center());
        test_app.simulate_mouse_up(handle, found[nth].center());
        settle();
        return true;
    }
    void set_bound(std::size_t rule_index, FilterBound bound, bool on) {
        // Calls the rule's own method directly, not through a click on the switch.
        app.update(read().rules.at(rule_index), [&](FilterRule& r, kui::Context<FilterRule>& cx) {
            r.set_bound(bound, on, cx);
        });
        settle();
    }
    // The text of a bound switched off, whose input takes no typing: as the rule was given it.
    void set_text(const kui::Entity<kit::InputState>& input, const std::string& text) {
        app.update(input, [&](kit::InputState& s, kui::Context<kit::InputState>& cx) {
            s.set_value(text, window(), cx);
        });
        settle();
    }
    void type_into(const kui::Entity<kit::InputState>& input, const std::string& text) {
        app.update(input, [&](kit::InputState& s, kui::Context<kit::InputState>& cx) {
            // Selecting the whole text first makes the new text replace the old one. The change
            // then goes through the input's editing path, as typing does, and not through
            // set_value.
            s.select_all(cx);
            s.replace_text_in_range(std::nullopt, text, window(), cx);
        });
        settle();
    }
    // Returns true once nothing is left to release. It does not settle the window, so steps can
    // follow one another without a drawing in between.
    bool release_step() {
        bool done = false;
        app.update(editor(), [&](FilterEditor& e, kui::Context<FilterEditor>& cx) {
            done = e.release_next(cx);
        });
        return done;
    }
};

// Message and unit are left empty, so such a rule filters by its types and bounds alone.
EventFilter rule_of(std::vector<std::string> types, std::optional<double> min = std::nullopt,
                    std::optional<double> max = std::nullopt) {
    return {.types = std::move(types), .text = {}, .min_value = min, .max_value = max, .unit = {}};
}

telemetry::TelemetryEvents events_of(std::vector<std::string> types) {
    telemetry::TelemetryEvents events;
    std::vector<telemetry::TelemetryEvent> made;
    // Ids and times follow from the position, so two calls with the same types give equal events.
    // The cache test relies on this when it passes an equal list a second time.
    for (std::size_t i = 0; i < types.size(); ++i) {
        telemetry::TelemetryEvent event;
        event.id = "e" + std::to_string(i);
        event.timestamp = static_cast<double>(i);
        event.event_type = types[i];
        made.push_back(event);
    }
    EXPECT_TRUE(events.insert_many(made));
    return events;
}

TEST(FilterBoundText, BoundsAreWrittenPlainAndReadOnlyAsFiniteNumbers) {
    EXPECT_EQ(bound_input_text(2.5), "2.5");
    EXPECT_EQ(bound_input_text(3.0), "3");
    // An absent bound is written as 0, so the text alone cannot tell whether a bound is set.
    EXPECT_EQ(bound_input_text(std::nullopt), "0");
    // Large numbers are written out without an exponent, although the reader below accepts one.
    EXPECT_EQ(bound_input_text(1e21), "1000000000000000000000");
    EXPECT_EQ(bound_input_text(0.1), "0.1");
    EXPECT_EQ(read_bound_input("2.5"), 2.5);
    EXPECT_EQ(read_bound_input("-1e3"), -1000.0);
    // The whole text has to be a finite number: a trailing letter or a space on either side
    // refuses it, and so do "inf" and "NaN", which common number parsers accept.
    for (const char* refused : {"", "abc", "inf", "NaN", "2.5x", " 2.5", "2.5 "})
        EXPECT_FALSE(read_bound_input(refused)) << refused;
}

TEST(FilterEditor, RulesStartFromTheirFiltersWithTheirTypesAfterTheAvailableOnes) {
    // Zeta is not among the available types but has to stay chosen, or opening the editor would
    // silently drop part of a stored filter.
    EventFilter first = rule_of({"Zeta", "Lockup"}, 2.5);
    first.text = "front";
    EditorWindow w({first, rule_of({})}, {"Braking", "Lockup"});
    ASSERT_EQ(w.read().rules.size(), 2U);
    const FilterRule& rule = w.rule(0);
    EXPECT_EQ(w.text_of(rule.minimum), "2.5");
    EXPECT_EQ(w.text_of(rule.maximum), "0") << "an absent bound is written as 0";
    EXPECT_EQ(w.text_of(rule.message), "front");
    EXPECT_EQ(w.text_of(rule.unit), "");
    EXPECT_EQ(rule.unit->read(w.app).placeholder_text, "Any unit");
    EXPECT_EQ(rule.message->read(w.app).placeholder_text, "Any message");
    const auto& box = rule.type_box->read(w.app);
    std::vector<std::string> chosen;
    for (const auto& value : box.values())
        chosen.emplace_back(value.view());
    EXPECT_EQ(chosen, (std::vector<std::string>{"Zeta", "Lockup"}));
    // The maximum's input holds "0" and yet no maximum is read back: whether a bound exists is
    // kept in the rule, not in its text.
    const EventFilter read_back = rule.edited(w.app);
    EXPECT_EQ(read_back.min_value, 2.5);
    EXPECT_FALSE(read_back.max_value);
    EXPECT_FALSE(read_back.unit);
    EXPECT_TRUE(w.shows("Match any filter"));
}

// New types reach the same type field as the editor draws: its choices stay, and a search typed
// into its list is cleared, so that every type shows again.
TEST(FilterEditor, NewTypesKeepTheTypeFieldAndItsChoicesAndClearItsSearch) {
    EditorWindow w({rule_of({"Lockup"})}, {"Braking", "Lockup"});
    // Handles to the field and its list are kept from before the update, so the checks below can
    // tell the same field from a newly built one.
    const kui::Entity<kit::ComboboxState> box = *w.rule(0).type_box;
    const kui::Entity<kit::ComboboxList> list = box.read(w.app).list;
    // The search ignores case: "lock" finds Lockup and leaves out Braking.
    w.type_into(list.read(w.app).query_input, "lock");
    EXPECT_EQ(list.read(w.app).delegate.items_count(0, w.app), 1U) << "Lockup alone";

    // The loaded outing's events bring a new type.
    auto opened =
        telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(opened);
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    // Replaces the events read from the file, so the types the editor meets are exactly these
    // three.
    file->set_events(events_of({"Braking", "Lockup", "Wheel lock"}));
    LoadedOuting loaded;
    loaded.telemetry = file;
    const std::vector<kui::Entity<LoadedOuting>> outings = {
        w.app.new_entity_with(std::move(loaded))};
    w.app.set_global(WorkspaceHooks{.loaded_outings = [&](const kui::App&) { return outings; }});
    const kui::Entity<PageEvents> page_events = create_page_events(w.app);
    // The editor gets a weak handle, so the local page_events has to live on through the drawing.
    // The notify asks for that drawing, in which the new types are picked up.
    w.app.update(w.editor(), [&](FilterEditor& editor, kui::Context<FilterEditor>& cx) {
        editor.page_events = page_events.downgrade();
        cx.notify();
    });
    w.settle();
    ASSERT_EQ(*w.read().available, (std::vector<std::string>{"Braking", "Lockup", "Wheel lock"}));
    EXPECT_EQ(w.rule(0).type_box->id(), box.id()) << "the same field";
    EXPECT_EQ(list.read(w.app).query_input.read(w.app).text(), "");
    // If "lock" were still filtering, Lockup and Wheel lock would make 2; the count of 3 shows
    // that the search is really gone.
    EXPECT_EQ(list.read(w.app).delegate.items_count(0, w.app), 3U) << "every type";
    std::vector<std::string> chosen;
    for (const auto& value : box.read(w.app).values())
        chosen.emplace_back(value.view());
    EXPECT_EQ(chosen, std::vector<std::string>{"Lockup"});
}

// Opened over many types, the type menu is 340/14 rem wide and its list of types at most as
// high, whatever the type field's own width (340 px each at the default root size).
TEST(FilterEditor, TheTypeMenuIsAtMost340By14RemHigh) {
    // Counting from 100 keeps the names equally long, from "Type 100" to "Type 159", so their
    // order as text is also their order by number.
    std::vector<std::string> types;
    for (int i = 0; i < 60; ++i)
        types.push_back("Type " + std::to_string(100 + i));
    EditorWindow w({rule_of({})}, types);
    const kui::Entity<kit::ComboboxState> box = *w.rule(0).type_box;
    // The field's bounds come from its last drawing, which the fixture's constructor has already
    // done.
    const kui::Bounds field = box.read(w.app).bounds;
    ASSERT_GT(field.size.width, 0.F);
    w.test_app.simulate_mouse_down(w.handle, field.center());
    w.test_app.simulate_mouse_up(w.handle, field.center());
    w.settle();
    ASSERT_TRUE(box.read(w.app).open);
    // At a root size of 14 px this is 340 px; it grows with the root size.
    const float menu_px = 340.F / 14 * w.window().rem_size();
    const kui::QuadPrimitive* panel = nullptr;
    // The menu is recognised by its background together with its width, as either alone might fit
    // another quad.
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->background == orsolt::ui::design::design_color("app") &&
            std::abs(quad->bounds.size.width - menu_px) < 0.01F)
            panel = quad;
    ASSERT_NE(panel, nullptr) << "the menu, 340/14 rem wide";
    // The bounds of the scrolled area give the height in which the rows are visible, not the
    // height of all sixty rows.
    const kui::Bounds rows = box.read(w.app).list.read(w.app).scroll_handle.base.bounds();
    EXPECT_NEAR(rows.size.height, menu_px, 0.5F) << "sixty types fill the list to its height";
    EXPECT_LE(rows.bottom(), panel->bounds.bottom());
}

TEST(FilterEditor, AUnitIsReadWithoutTheSpaceAroundItAndAMessageAsTyped) {
    EditorWindow w({rule_of({})});
    struct Case {
        const char* typed;
        std::optional<std::string> unit;
    };
    // The third case has an em space in front and a no-break space behind, so trimming is not
    // limited to ASCII blanks. A unit of blanks alone reads as no unit, the same as an empty
    // input.
    const Case cases[] = {{"kg", "kg"},
                          {" kg\t", "kg"},
                          {"\xE2\x80\x83km/h\xC2\xA0", "km/h"},
                          {"  ", std::nullopt},
                          {"", std::nullopt}};
    for (const Case& c : cases) {
        w.type_into(*w.rule(0).unit, c.typed);
        EXPECT_EQ(w.rule(0).edited(w.app).unit, c.unit) << '"' << c.typed << '"';
    }
    // Two spaces stay two spaces: trimming here would change which messages the rule matches.
    w.type_into(*w.rule(0).message, "  ");
    EXPECT_EQ(w.rule(0).edited(w.app).text, "  ") << "a message is matched as typed";
}

TEST(FilterEditor, UnitAndMessageAreLabelledRowsWithTheInputInTheBoxOnTheRight) {
    EditorWindow w({rule_of({})});
    const float rem = w.window().rem_size();
    const float row_right = 600 - 10;  // the host's padding
    // At a 14 px root size the box is 280 px wide and spans from 310 to 590.
    const float box = 280.F / 14 * rem;
    for (const auto* input : {&w.rule(0).unit, &w.rule(0).message}) {
        const auto& drawn = (*input)->read(w.app).last_layout;
        // The layout is filled in by drawing; an input that was never drawn would have none to
        // measure.
        ASSERT_TRUE(drawn.has_value());
        const kui::Bounds text = drawn->bounds;
        EXPECT_GE(text.left(), row_right - box) << "the input stays in its box";
        EXPECT_LE(text.right(), row_right);
        // At most 2 rem may go to the box's inner spacing: at 14 px the text area has to be wider
        // than 252 px.
        EXPECT_GT(text.size.width, box - 2 * rem) << "and fills it";
    }
    for (const auto* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Unit" || line->line.text() == "Message") {
            EXPECT_NEAR(line->origin.x, 10, 0.5) << "the label starts the row";
        }
}

TEST(FilterEditor, AnEmptyEditorShowsAllEventsAndAddFilterAddsAnEmptyRule) {
    using orsolt::ui::design::TypeRole;
    EditorWindow w({});
    // The checks below allow 0.5 px, so they can tell the two roles apart only if their line
    // heights differ clearly; this makes sure of it first.
    ASSERT_GT(std::abs(w.role_line_height(TypeRole::T2) - w.role_line_height(TypeRole::T1)), 1);
    EXPECT_TRUE(w.read().rules.empty());
    // The line under the rules is in the kit's secondary body role.
    EXPECT_NEAR(w.shown_line_height("All events").value_or(0), w.role_line_height(TypeRole::T2),
                0.5);
    // The new rule also changes the line under the rules from "All events" to "Match any filter",
    // which the drawing after the click has to show.
    ASSERT_TRUE(w.click_button("Add filter"));
    ASSERT_EQ(w.read().rules.size(), 1U);
    EXPECT_NEAR(w.shown_line_height("Match any filter").value_or(0),
                w.role_line_height(TypeRole::T2), 0.5);
    // Adding a rule is reported once, even though the rule does not restrict anything yet.
    EXPECT_EQ(w.changes, 1);
    const EventFilter added = w.read().filters(w.app).at(0);
    EXPECT_TRUE(added.types.empty());
    EXPECT_FALSE(added.min_value);
    EXPECT_FALSE(added.max_value);
}

TEST(FilterEditor, RemoveFilterTakesOnlyItsOwnRule) {
    EditorWindow w({rule_of({"A"}), rule_of({"B"}), rule_of({"C"})});
    // The index 1 is the second button from the top, the one that belongs to B. Removing a middle
    // rule shows that the rules on both sides survive in order.
    ASSERT_TRUE(w.click_button("Remove filter", 1));
    std::vector<std::string> left;
    for (const EventFilter& filter : w.read().filters(w.app))
        left.push_back(filter.types.at(0));
    EXPECT_EQ(left, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(w.changes, 1);
}

TEST(FilterEditor, ABoundSwitchedOnTakesItsInputOrZeroAndSwitchedOffIsRemoved) {
    struct Case {
        const char* typed;
        double bound;
    };
    // Text that does not read as a finite number gives a bound of 0 when the switch goes on, so an
    // enabled bound always has a number.
    for (const Case& c : {Case{"abc", 0.0}, Case{"inf", 0.0}, Case{"2.5", 2.5}}) {
        SCOPED_TRACE(c.typed);
        EditorWindow w({rule_of({})});
        // The text is set while the bound is still off, so it is the switching on that has to read
        // it.
        w.set_text(*w.rule(0).minimum, c.typed);
        w.set_bound(0, FilterBound::minimum, true);
        EXPECT_EQ(w.rule(0).rule.min_value, c.bound);
        // The editor's filter list has to agree with the rule itself, since the list is what a
        // user of the editor reads.
        EXPECT_EQ(w.read().filters(w.app).at(0).min_value, c.bound);
    }
    EditorWindow w({rule_of({}, std::nullopt, 4.0)});
    w.type_into(*w.rule(0).maximum, "7");
    EXPECT_EQ(w.read().filters(w.app).at(0).max_value, 7.0) << "an enabled bound follows its text";
    // Switching off clears the bound in the filter but leaves the 7 in the input.
    w.set_bound(0, FilterBound::maximum, false);
    EXPECT_FALSE(w.read().filters(w.app).at(0).max_value);
    EXPECT_EQ(w.text_of(w.rule(0).maximum), "7") << "the text stays";
}

TEST(FilterEditor, ABoundTextMovesAPresentBoundOnlyWhenItReadsAsTyped) {
    EditorWindow w({rule_of({}, 4.0)});
    const auto minimum = *w.rule(0).minimum;
    // A half-typed or misspelt number must not move the bound or reset the input while the user is
    // still typing, so the bound stays 4 and the text stays as typed.
    for (const char* ignored : {"abc", "inf", " 5", "5 "}) {
        w.type_into(minimum, ignored);
        EXPECT_EQ(w.rule(0).rule.min_value, 4.0) << '"' << ignored << '"';
        EXPECT_EQ(w.changes, 0) << '"' << ignored << "\" tells the editor nothing";
        EXPECT_EQ(w.text_of(w.rule(0).minimum), ignored) << "the input keeps the text";
    }
    w.type_into(minimum, "5");
    EXPECT_EQ(w.rule(0).rule.min_value, 5.0);
    // The four ignored texts before it added nothing, so the first readable number brings the
    // count to 1.
    EXPECT_EQ(w.changes, 1);
    // After 5 was accepted, "5x" falls back to 5 and not to the 4 the rule began with.
    w.type_into(minimum, "5x");
    EXPECT_EQ(w.read().filters(w.app).at(0).min_value, 5.0) << "the last number that read";

    // An absent bound stays absent whatever its input holds.
    w.set_text(*w.rule(0).maximum, "12.5");
    EXPECT_FALSE(w.rule(0).rule.max_value);
    EXPECT_EQ(w.changes, 1);
}

TEST(FilterEditor, TakingItApartReleasesOneHandlePerStep) {
    EditorWindow empty({});
    // With no rules there is nothing to let go of, so the very first step already reports the end.
    EXPECT_TRUE(empty.release_step());

    EditorWindow w({rule_of({"A"}), rule_of({"B"})});
    int steps = 0;
    // Counts the steps that released something; the limit of 100 ends the loop should the editor
    // never report that it is done.
    while (!w.release_step() && steps < 100)
        ++steps;
    // Two rules with 1 + 4 + 1 handles each make 12.
    EXPECT_EQ(steps, 12) << "per rule: the rule, four inputs and the type box";
    EXPECT_TRUE(w.read().rules.empty());
}

TEST(EventTypeGathering, TheCacheChangesWithItsSourcesAndTypesAreGatheredOnceEach) {
    SourceCache cache;
    std::vector<EventSource> sources = {
        {.key = "1:recorded", .outing = 1, .events = events_of({"Lap", "Lockup"})},
        {.key = "2:recorded", .outing = 2, .events = events_of({"Lockup", "Slide"})}};
    // The first call fills an empty cache, which counts as a change.
    EXPECT_TRUE(update_source_cache(cache, sources).changed);
    const auto same = update_source_cache(cache, sources);
    EXPECT_FALSE(same.changed) << "the same events again change nothing";
    EXPECT_TRUE(same.replaced.empty());
    // The flag is shared and atomic, so one thread can cancel while another gathers.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Lockup occurs in both sources and is listed once; the result is in alphabetical order.
    EXPECT_EQ(gather_event_types(cache, cancel),
              (std::vector<std::string>{"Lap", "Lockup", "Slide"}));

    sources[1].events = events_of({"Lockup", "Slide"});
    EXPECT_FALSE(update_source_cache(cache, sources).changed)
        << "the sources are listed afresh at each drawing: equal events are the same";
    // The entries the cache lets go of are handed back to be freed off the UI thread, and the
    // cache holds no other reference to them.
    const auto held_types = [&](const char* key) { return cache.at(key).types; };
    // Keeps the pointer to the types of the entry about to be replaced, so the next checks can
    // show that this very object is handed back and that the cache now holds another.
    const auto slide = held_types("2:recorded");
    sources[1].events = events_of({"Lockup", "Slide", "Pit"});
    auto replaced = update_source_cache(cache, sources);
    EXPECT_TRUE(replaced.changed);
    ASSERT_EQ(replaced.replaced.size(), 1U);
    EXPECT_EQ(replaced.replaced[0].types, slide);
    EXPECT_NE(held_types("2:recorded"), slide);
    // Going from three events to none is a change like any other; a source without events keeps
    // its entry.
    sources[1].events = telemetry::TelemetryEvents{};
    EXPECT_TRUE(update_source_cache(cache, sources).changed);
    sources[1].events = telemetry::TelemetryEvents{};
    EXPECT_FALSE(update_source_cache(cache, sources).changed) << "a new empty list each time";
    const auto gone = held_types("2:recorded");
    // A source missing from the list loses its entry, which is handed back just like a replaced
    // one.
    sources.pop_back();
    auto removed = update_source_cache(cache, sources);
    EXPECT_TRUE(removed.changed) << "a removed source is a change";
    ASSERT_EQ(removed.replaced.size(), 1U);
    EXPECT_EQ(removed.replaced[0].types, gone);
    EXPECT_EQ(cache.size(), 1U);

    cancel->store(true);
    // A cancelled run gives no result at all, not a partial list that could be taken for the
    // whole.
    EXPECT_FALSE(gather_event_types(cache, cancel));
}

// The editor lists the loaded outings' recorded types as it draws; a file that its live
// receiver holds is not waited for: the types seen before stay until it can be read again.
TEST(EventTypeGathering, TheEditorNeverWaitsForAnOutingsFileWhileItDraws) {
    // The editor needs no rule for this: the types are collected as it draws, whether or not a
    // rule shows them.
    EditorWindow w({});
    auto opened =
        telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(opened);
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    // Gives the file known types before the editor first reads it, so the set seen below can be
    // stated exactly.
    file->set_events(events_of({"Lap", "Lockup"}));
    LoadedOuting loaded;
    loaded.telemetry = file;
    const std::vector<kui::Entity<LoadedOuting>> outings = {
        w.app.new_entity_with(std::move(loaded))};
    w.app.set_global(WorkspaceHooks{.loaded_outings = [&](const kui::App&) { return outings; }});
    const kui::Entity<PageEvents> page_events = create_page_events(w.app);
    w.app.update(w.editor(), [&](FilterEditor& editor, kui::Context<FilterEditor>& cx) {
        editor.page_events = page_events.downgrade();
        cx.notify();
    });
    w.settle();
    // The cache key of a recorded source comes from the id of the outing's entity.
    const std::string key = recorded_source_key(outings.front().id());
    const auto types_seen = [&] {
        const auto at = w.read().source_cache.find(key);
        // A missing entry or one without types gives an empty set, so a failed lookup shows as a
        // wrong set and not as a crash. The cache is searched anew on each call because drawing
        // can replace its entries.
        return at == w.read().source_cache.end() || !at->second.types ? telemetry::EventTypeSet{}
                                                                      : *at->second.types;
    };
    EXPECT_EQ(types_seen(), (telemetry::EventTypeSet{"Lap", "Lockup"}));
    {
        // A writer holds the file on this very thread: a blocking read would never return.
        const auto writing = file->storage().write();
        // Asks for a drawing while the file is held; without it the editor might not touch the
        // file at all and the check would prove nothing.
        w.app.update(w.editor(),
                     [](FilterEditor&, kui::Context<FilterEditor>& cx) { cx.notify(); });
        w.settle();
        EXPECT_EQ(types_seen(), (telemetry::EventTypeSet{"Lap", "Lockup"}));
    }
    // The block above has ended and with it the hold on the file, so the next drawing can read it
    // again.
    file->set_events(events_of({"Pit"}));
    w.app.update(w.editor(), [](FilterEditor&, kui::Context<FilterEditor>& cx) { cx.notify(); });
    w.settle();
    // The old types are gone and not merged with the new one: a file that can be read replaces
    // what was remembered.
    EXPECT_EQ(types_seen(), telemetry::EventTypeSet{"Pit"});
}

}  // namespace
}  // namespace kelvanor::desk
