// The events settings' comboboxes on a real window: the event type filter (several choices,
// tags in the field) and a detector card's script chooser (one choice).

#include "kelvanor-desk/events/detector_script_combobox.hpp"
#include "kelvanor-desk/events/event_type_combobox.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/list/searchable_list_item.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// The page's types keep their places whatever a rule has chosen; a chosen type no loaded event
// has comes after all of them.
TEST(EventTypeComboboxChoices, ThePagesTypesComeFirstThenTheChosenOnesTheyLackInByteOrderOnce) {
    // `page` and `saved` are the input; `names` are the rows expected, and `chosen_rows` the rows
    // of the saved types in the order they were saved, not in row order.
    struct Case {
        const char* name;
        std::vector<std::string> page;
        std::vector<std::string> saved;
        std::vector<std::string> names;
        std::vector<std::uint64_t> chosen_rows;
    };
    // In the third case the page's types take rows 0 and 1, then Alpha gets 2 and Zeta 3. The
    // saved order Zeta, Alpha, Zeta, Lockup gives 3, 2, 1, the second Zeta being dropped. In byte
    // order "Zone" precedes "apex", since capital letters have the lower codes.
    const std::vector<Case> cases = {
        {"nothing saved", {"Braking", "Lockup"}, {}, {"Braking", "Lockup"}, {}},
        {"a saved known type", {"Braking", "Lockup"}, {"Lockup"}, {"Braking", "Lockup"}, {1}},
        {"absent types after the page's, sorted and once",
         {"Braking", "Lockup"},
         {"Zeta", "Alpha", "Zeta", "Lockup"},
         {"Braking", "Lockup", "Alpha", "Zeta"},
         {3, 2, 1}},
        {"byte order", {}, {"apex", "Zone"}, {"Zone", "apex"}, {1, 0}},
        {"no page types", {}, {"Slide"}, {"Slide"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EventTypeComboboxChoices choices =
            event_type_choices(std::make_shared<const std::vector<std::string>>(c.page), c.saved);
        EXPECT_EQ(choice_names(*choices.choices), c.names);
        std::vector<std::uint64_t> rows;
        for (const kit::IndexPath& p : choices.chosen)
            rows.push_back(p.row);
        EXPECT_EQ(rows, c.chosen_rows);
    }
}

TEST(DetectorScriptChoices, AHeldScriptTheLibraryLacksStaysOfferedByItsStoredName) {
    const std::vector<ScriptChoice> library = {{"brake.luau", "Brake points"},
                                               {"slide.luau", "Slides"}};
    auto none = detector_script_choices(library, std::nullopt);
    EXPECT_EQ(none.scripts.size(), 2u);
    EXPECT_FALSE(none.chosen);

    // The match is by file name: the outdated stored name neither adds a row nor hinders the
    // choice of row 1.
    auto listed = detector_script_choices(library, DetectorScript{"slide.luau", "Old name"});
    EXPECT_EQ(listed.scripts.size(), 2u);
    EXPECT_EQ(listed.chosen, 1u);

    // A script the library lacks is appended after the two listed ones, so its index is 2 and
    // theirs stay the same.
    auto named = detector_script_choices(library, DetectorScript{"gone.luau", "Gone"});
    ASSERT_EQ(named.scripts.size(), 3u);
    EXPECT_EQ(named.scripts[2].label, "Gone");
    EXPECT_EQ(named.chosen, 2u);

    // With no stored name to show, the row falls back on the file name.
    auto unnamed = detector_script_choices(library, DetectorScript{"gone.luau", std::nullopt});
    EXPECT_EQ(unnamed.scripts[2].label, "gone.luau");
}

// The window's root view: both comboboxes one above the other, and a record of what the type box
// reported.
struct Settings {
    kui::Entity<kit::ComboboxState> types;
    kui::Entity<kit::ComboboxState> script;
    // One entry for each change event, holding the complete list of values the event carried.
    std::vector<std::vector<kui::SharedString>> type_changes;
    kui::Subscription type_sub;

    kui::AnyElement render(kui::Window&, kui::Context<Settings>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .flex()
                .flex_col()
                .gap(kui::px(20))
                .p(kui::px(10))
                .child(kui::div().w(kui::px(300)).child(event_type_combobox(types)))
                .child(kui::div().w(kui::px(300)).child(detector_script_combobox(script))));
    }
};

// Opens a window with both comboboxes and drives it by keys and clicks. `test_app` is declared
// first because `app` refers into it and the other members hold things that live in that app;
// members are destroyed in reverse order, so it goes last.
struct SettingsWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<Settings>> view;
    std::optional<DetectorScriptCombobox> chooser;
    std::vector<std::string> chosen_scripts;

    // By default the type rows are Braking 0, Lockup 1, Slide 2 and the script rows Brake points
    // 0, Slides 1; the tests count on these places.
    explicit SettingsWindow(std::vector<std::string> saved_types,
                            std::vector<ScriptChoice> scripts = {{"brake.luau", "Brake points"},
                                                                 {"slide.luau", "Slides"}},
                            std::optional<DetectorScript> current = std::nullopt,
                            std::vector<std::string> page_types = {"Braking", "Lockup", "Slide"}) {
        kit::init(app);
        kui::WindowOptions options;
        options.size = {640, 480};
        // The callback moves `page_types` and `scripts` out of the constructor's parameters, so it
        // can build the view just once.
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto types = make_event_type_combobox(
                event_type_choices(
                    std::make_shared<const std::vector<std::string>>(std::move(page_types)),
                    saved_types),
                w, a);
            // The chooser's callback keeps `this` to fill `chosen_scripts`, so the object must
            // stay where it was built while the window can still call it.
            chooser = make_detector_script_combobox(
                detector_script_choices(std::move(scripts), current),
                [this](const ScriptChoice& s, kui::App&) {
                    chosen_scripts.push_back(s.script_name);
                },
                w, a);
            view = a.new_entity_with(Settings{types, chooser->state, {}, {}});
            // The subscription needs the view's own context, so the view is made with an empty one
            // and gets the real one here.
            a.update(*view, [&](Settings& s, kui::Context<Settings>& cx) {
                s.type_sub = cx.subscribe<kit::ComboboxEvent>(
                    types, [](Settings& s, const auto&, const kit::ComboboxEvent& e, auto&) {
                        // Other kinds, such as the popup closing, are left out, so the length of
                        // `type_changes` counts changes of the choice alone.
                        if (e.kind == kit::ComboboxEvent::Kind::change)
                            s.type_changes.push_back(e.values);
                    });
            });
            return kui::to_any_view(*view);
        });
        settle();
    }
    // Two rounds, because drawing can itself set off work: what the first draw starts is run and
    // shown by the second.
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
    const kit::ComboboxState& state(const kui::Entity<kit::ComboboxState>& e) {
        return app.read(e);
    }
    std::vector<const kui::SvgPrimitive*> check_marks() {
        std::vector<const kui::SvgPrimitive*> marks;
        for (const kui::SvgPrimitive* glyph :
             test_app.window(handle).scene().all<kui::SvgPrimitive>())
            if (glyph->path == kit::IconName::path(kit::list_item_check_icon))
                marks.push_back(glyph);
        return marks;
    }
    // The type box's search field now reads `text`, as if typed over what it held.
    void set_type_query(const char* text) {
        // Goes from the view to the type box's state, from there to its list, and from the list to
        // the input that holds the query.
        const auto input = app.read(app.read(app.read(*view).types).list).query_input;
        (void)app.update_window(handle, [&](kui::Window& win, kui::App& a) {
            a.update(input, [&](kit::InputState& q, kui::Context<kit::InputState>& qcx) {
                // With the old query selected, the new text takes its place instead of being added
                // to it; an empty text thus clears the field.
                q.select_all(qcx);
                q.replace_text_in_range(std::nullopt, text, win, qcx);
            });
        });
        settle();
    }
    // The names of the type box's rows, top to bottom.
    std::vector<std::string> type_rows() {
        // `items` holds the rows unfiltered, while `items_count` follows the search. `item_row`
        // turns a shown row into its index in `items`: after a search for "ze" the shown row 0
        // leads to the last item.
        const auto& list = app.read(app.read(app.read(*view).types).list);
        std::vector<std::string> names;
        for (std::uint64_t row = 0; row < list.delegate.items_count(0, app); ++row)
            names.emplace_back(list.delegate.items[*list.delegate.item_row({.row = row})].view());
        return names;
    }
    // Compares whole lines, not parts of them, and gives null when no such line was drawn, so it
    // also serves to check that a text is absent.
    const kui::TextPrimitive* drawn(std::string_view text) {
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return line;
        return nullptr;
    }
};

TEST(EventTypeCombobox, ShowsAllTypesThenTagsAndATagsCloseButtonRemovesItsType) {
    SettingsWindow w({});
    const Settings& s = w.app.read(*w.view);
    const kui::TextPrimitive* all = w.drawn("All types");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->line.runs().at(0).color, orsolt::ui::design::design_color("foreground"))
        << "in the field's own text colour";
    w.click(w.state(s.types).bounds.center());
    ASSERT_TRUE(w.state(s.types).open);
    EXPECT_TRUE(w.drawn("Search event types"));
    // The popup stays open after the first Enter, so the next "down" goes on from the row just
    // taken to the second one.
    for (const char* key : {"down", "enter", "down", "enter"})  // the first two rows
        w.key(key);
    EXPECT_TRUE(w.state(s.types).open) << "several choices keep the popup open";
    w.key("escape");
    ASSERT_EQ(w.state(s.types).values(), (std::vector<kui::SharedString>{"Braking", "Lockup"}));
    EXPECT_FALSE(w.drawn("All types"));
    const kui::TextPrimitive* lockup = w.drawn("Lockup");
    ASSERT_NE(lockup, nullptr);
    // A click on a tag's name is the field's: it opens the menu and removes nothing.
    w.click({lockup->origin.x + 2, lockup->origin.y + lockup->line_height / 2});
    EXPECT_TRUE(w.state(s.types).open);
    EXPECT_EQ(w.state(s.types).values().size(), 2u);
    w.key("escape");
    ASSERT_FALSE(w.state(s.types).open);
    lockup = w.drawn("Lockup");
    ASSERT_NE(lockup, nullptr);
    // The tag's close mark sits right of its label, inside the tag.
    const std::size_t changes = w.app.read(*w.view).type_changes.size();
    // These are the bounds of the whole field; their right edge ends the search for the close
    // mark.
    const kui::Bounds tag = w.state(s.types).bounds;
    bool removed = false;
    // The place of the close mark is not known here, so clicks move right from 20 past the label's
    // start in steps of 2 until one value is left or the field ends.
    for (float x = lockup->origin.x + 20; x < tag.origin.x + tag.size.width && !removed; x += 2) {
        w.click({x, lockup->origin.y + lockup->line_height / 2});
        removed = w.state(s.types).values().size() == 1;
        // A click that misses the mark opens the menu. It is closed again so that the next click
        // meets the field in the same state.
        if (w.state(s.types).open)
            w.key("escape");
    }
    ASSERT_TRUE(removed);
    EXPECT_EQ(w.state(s.types).values(), (std::vector<kui::SharedString>{"Braking"}));
    EXPECT_GT(w.app.read(*w.view).type_changes.size(), changes) << "the removal is a change";
}

TEST(EventTypeCombobox, ASearchKeepsTheTypesHoldingTheQueryInAnyCaseAndClearingShowsAll) {
    // "Zeta" is a saved type no loaded event has: it comes after the page's types.
    SettingsWindow w({"Zeta"}, {}, std::nullopt, {"Lap", "braking", "slapped", "Élan"});
    const Settings& s = w.app.read(*w.view);
    w.click(w.state(s.types).bounds.center());
    ASSERT_TRUE(w.state(s.types).open);
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"LAP", {"Lap", "slapped"}},  // case set aside, anywhere in the name
        {"éL", {"Élan"}},             // letters beyond ASCII lowered too
        {"ze", {"Zeta"}},
        {"xyz", {}},
        {"", {"Lap", "braking", "slapped", "Élan", "Zeta"}},
    };
    // The queries follow one another in one window. The empty query comes after one that matched
    // nothing, which shows that all the rows return, the saved type at the end included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        w.set_type_query(c.query);
        EXPECT_EQ(w.type_rows(), c.rows);
    }
    // This leaves "slapped" at shown row 0, although it is item 2 of the full list. Enter must
    // choose by the item: taking index 0 of the full list would choose "Lap".
    w.set_type_query("SLAP");
    w.key("enter");
    EXPECT_EQ(w.state(s.types).values(), (std::vector<kui::SharedString>{"Zeta", "slapped"}))
        << "a row found by the search chooses its own type";
}

// Two types found by two searches were both taken at the first row: each keeps a tag of its own,
// and the close mark of the second tag takes out that type alone.
TEST(EventTypeCombobox, TypesTakenAtOneRowUnderTwoSearchesKeepTagsOfTheirOwn) {
    SettingsWindow w({});
    const Settings& s = w.app.read(*w.view);
    w.click(w.state(s.types).bounds.center());
    ASSERT_TRUE(w.state(s.types).open);
    // Each query leaves one type, so Lockup and Slide are both taken at shown row 0, though their
    // own rows are 1 and 2. A choice remembered by its shown row would confuse the two.
    for (const char* query : {"lock", "slid"}) {
        w.set_type_query(query);
        w.key("enter");
    }
    w.key("escape");
    ASSERT_EQ(w.state(s.types).values(), (std::vector<kui::SharedString>{"Lockup", "Slide"}));
    const kui::TextPrimitive* slide = w.drawn("Slide");
    ASSERT_NE(slide, nullptr);
    const kui::Bounds field = w.state(s.types).bounds;
    bool removed = false;
    // The same search for a close mark as in the tag test above. It starts at Slide's label, so
    // the clicks stay clear of the mark of the tag before it.
    for (float x = slide->origin.x + 20; x < field.origin.x + field.size.width && !removed;
         x += 2) {
        w.click({x, slide->origin.y + slide->line_height / 2});
        removed = w.state(s.types).values().size() == 1;
        if (w.state(s.types).open)
            w.key("escape");
    }
    ASSERT_TRUE(removed);
    EXPECT_EQ(w.state(s.types).values(), (std::vector<kui::SharedString>{"Lockup"}));
}

TEST(EventTypeChoices, ANewSearchStopsTheRunningOneWhichHandsBackNothing) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<std::string> many;
    // The number is padded to four digits, 7 becoming "Type 0007". Without that, "Type 10" would
    // sort before "Type 2" and a name's index would no longer be its number.
    for (int i = 0; i < 5000; ++i) {  // "Type 0000" to "Type 4999": byte order is their order
        const std::string number = std::to_string(i);
        many.push_back("Type " + std::string(4 - number.size(), '0') + number);
    }
    auto choices = make_event_type_choices(
        std::make_shared<const std::vector<std::string>>(std::move(many)), {});
    // Both searches are made before either is started. "type 1" would match the thousand names
    // from "Type 1000" to "Type 1999", so the missing result below cannot be mistaken for a search
    // that found nothing.
    auto first = search_type_choices(*choices, "type 1", app);
    auto second = search_type_choices(*choices, "type 4999", app);
    first.start();
    second.start();
    test_app.run_until_parked();
    ASSERT_TRUE(first.is_ready() && second.is_ready());
    EXPECT_EQ(first.result(), std::nullopt) << "stopped by the newer search";
    // A result has two layers: an empty optional means the search was stopped, a null pointer
    // inside it means no filter, and otherwise the pointer leads to the matching indexes.
    ASSERT_TRUE(second.result() && *second.result());
    EXPECT_EQ(**second.result(), std::vector<std::size_t>{4999});
    auto cleared = search_type_choices(*choices, "", app);
    cleared.start();
    test_app.run_until_parked();
    ASSERT_TRUE(cleared.is_ready() && cleared.result());
    EXPECT_EQ(*cleared.result(), nullptr) << "an empty query filters nothing";
}

// A gate that pool jobs wait at until it opens; it opens at the latest when it goes, so that a
// failing test never leaves the pool waiting.
class Gate {
  public:
    ~Gate() { open(); }
    // The flag is set under the lock, so a waiter cannot find it false and then miss the
    // notification before it sleeps. Opening an open gate has no further effect, which lets the
    // destructor call this in every case.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // The condition is checked before sleeping and after each wake-up, so a gate opened earlier
    // lets the caller through at once and a wake-up without cause does not.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A pool job that says when it has started and then waits at its gate.
void hold_a_pool_thread(kui::App& app, Gate& started, Gate& release) {
    // The job holds both gates by reference, so they must live until it has ended.
    app.background().run([&started, &release] {
        started.open();
        release.wait();
    });
    // Returns once the job is running, so the thread is really taken and not merely asked for.
    // With no pool thread free, this would wait until one is.
    started.wait();
}

// A long search gives way to the background work queued behind it every 128 choices: with one
// pool thread free, a job queued after the search runs before the search has ended.
TEST(EventTypeChoices, ALongSearchLetsTheBackgroundWorkQueuedAfterItRunFirst) {
    // The gates outlive the pool, whose jobs wait at them.
    Gate first_held, first_free, second_held, second_free, probe_started, probe_free;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) {
        const std::string number = std::to_string(i);
        many.push_back("Type " + std::string(4 - number.size(), '0') + number);
    }
    auto choices = make_event_type_choices(
        std::make_shared<const std::vector<std::string>>(std::move(many)), {});
    // With two threads held, the search and the probe can only queue up, in that order. Were a
    // thread free already, the search could end before the probe was even queued, and the test
    // would show nothing.
    hold_a_pool_thread(app, first_held, first_free);    // for the whole test
    hold_a_pool_thread(app, second_held, second_free);  // until the queue is set
    auto search = search_type_choices(*choices, "type 4999", app);
    search.start();
    // The probe keeps the one free thread until `probe_free` opens, so the search cannot go on
    // while its state is checked.
    app.background().run([&] {
        probe_started.open();
        probe_free.wait();
    });
    second_free.open();  // the one free thread takes the search, then the probe
    probe_started.wait();
    (void)app.foreground().run_ready();
    // Ready foreground work was run just before, so a search that had already ended would have had
    // its chance to show as ready. The 5000 choices hold 39 full groups of 128, which leaves
    // plenty of points to give way at.
    EXPECT_FALSE(search.is_ready()) << "the search gave the probe its turn before it ended";
    probe_free.open();
    first_free.open();
    test_app.run_until_parked();
    ASSERT_TRUE(search.is_ready());
    ASSERT_TRUE(search.result() && *search.result());
    // The match is the last choice, so finding it shows that the search went on to the end after
    // giving way.
    EXPECT_EQ(**search.result(), std::vector<std::size_t>{4999});
}

TEST(DetectorScriptCombobox, SearchingAndConfirmingChoosesOneScriptAndTellsTheOwner) {
    SettingsWindow w({});
    const Settings& s = w.app.read(*w.view);
    EXPECT_TRUE(w.drawn("Choose event script"));
    w.click(w.state(s.script).bounds.center());
    ASSERT_TRUE(w.state(s.script).open);
    EXPECT_TRUE(w.drawn("Search event scripts"));
    for (const char* key : {"s", "l", "i", "d"})
        w.key(key);
    // No arrow key is pressed: after the search, Enter takes the first row found. The owner is
    // told the file name, while the field shows the script's label.
    w.key("enter");
    EXPECT_FALSE(w.state(s.script).open) << "one choice closes the popup";
    EXPECT_EQ(w.chosen_scripts, (std::vector<std::string>{"slide.luau"}));
    EXPECT_TRUE(w.drawn("Slides"));
}

// The held script, found by a search at another row than its own, is taken again there: the
// choice is made anew, the owner hears of it and the popup closes.
TEST(DetectorScriptCombobox, TheHeldScriptTakenAtAnotherRowAfterASearchIsChosenAgain) {
    // The held script is row 1 of the full list; the search for "slid" brings it to row 0.
    SettingsWindow w({}, {{"brake.luau", "Brake points"}, {"slide.luau", "Slides"}},
                     DetectorScript{"slide.luau", "Slides"});
    const Settings& s = w.app.read(*w.view);
    std::vector<kit::ComboboxEvent::Kind> events;
    kui::Subscription heard = w.app.subscribe<kit::ComboboxEvent>(
        s.script,
        [&](const auto&, const kit::ComboboxEvent& e, kui::App&) { events.push_back(e.kind); });
    w.click(w.state(s.script).bounds.center());
    ASSERT_TRUE(w.state(s.script).open);
    for (const char* key : {"s", "l", "i", "d"})
        w.key(key);
    w.key("enter");
    // Both the kinds and their order are checked: the change comes first, then the close.
    EXPECT_EQ(events,
              (std::vector{kit::ComboboxEvent::Kind::change, kit::ComboboxEvent::Kind::close}));
    EXPECT_FALSE(w.state(s.script).open);
    EXPECT_EQ(w.chosen_scripts, (std::vector<std::string>{"slide.luau"}));
}

TEST(DetectorScriptCombobox, RowsShowEachScriptsFileNameAndASearchFindsAScriptByIt) {
    SettingsWindow w({});
    const Settings& s = w.app.read(*w.view);
    w.click(w.state(s.script).bounds.center());
    ASSERT_TRUE(w.state(s.script).open);
    const kui::TextPrimitive* title = w.drawn("Brake points");
    const kui::TextPrimitive* file = w.drawn("brake.luau");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(file, nullptr) << "the file name is the row's second line";
    EXPECT_GT(file->origin.y, title->origin.y);
    // The dot decides this test: "Brake points" does not contain "brake.", so the row can be found
    // by its file name alone.
    for (const char* key : {"b", "r", "a", "k", "e", "."})
        w.key(key);
    EXPECT_FALSE(w.drawn("Slides"));
    w.key("enter");
    EXPECT_EQ(w.chosen_scripts, (std::vector<std::string>{"brake.luau"}));
    EXPECT_TRUE(w.drawn("Brake points"));
    EXPECT_FALSE(w.drawn("brake.luau")) << "the field shows the script's name alone";
}

TEST(DetectorScriptCombobox, TheChosenScriptIsCheckedByItsFileNameNotByItsShownName) {
    // Two library scripts declare one name; the detector runs the second.
    SettingsWindow w({}, {{"brake.luau", "Slides"}, {"slide.luau", "Slides"}},
                     DetectorScript{"slide.luau", "Slides"});
    const Settings& s = w.app.read(*w.view);
    w.click(w.state(s.script).bounds.center());
    ASSERT_TRUE(w.state(s.script).open);
    const kui::TextPrimitive* first = w.drawn("brake.luau");
    const kui::TextPrimitive* second = w.drawn("slide.luau");
    ASSERT_TRUE(first && second);
    const auto marks = w.check_marks();
    ASSERT_EQ(marks.size(), 1U) << "only the script the detector runs is checked";
    // `second` is the file name line in the second row. The mark must reach below the top of that
    // line and, by the next check, start below the first row's file name, which together place it
    // in the second row.
    EXPECT_GT(marks[0]->bounds.bottom(), second->origin.y);
    EXPECT_GT(marks[0]->bounds.origin.y, first->origin.y + first->line_height);
}

// Renewed rows replace the old ones in place, and what the list held comes back whole (the
// scripts, their shown names and their file names), for the owner to free away from the
// interface thread.
TEST(DetectorScriptCombobox, RenewingTheRowsHandsBackEverythingTheListHeld) {
    SettingsWindow w({});
    const auto list = w.app.read(w.chooser->state).list;
    // Taken before the renewal, as the delegate's own list is replaced by it. These copies share
    // their text storage with the list's strings, which the check of the labels below relies on.
    const std::vector<kui::SharedString> shown = w.app.read(list).delegate.items;
    const auto file_names = w.app.read(list).delegate.further_search_texts;
    const auto scripts = w.chooser->scripts;
    const std::uint64_t generation = w.app.read(list).delegate.search_generation;
    DetectorScriptRows held;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        held = renew_detector_script_combobox(
            *w.chooser, detector_script_choices({{"lap.luau", "Laps"}}, std::nullopt), nullptr,
            window, a);
    });
    w.settle();
    EXPECT_EQ(held.scripts, scripts);
    // Compares the pointers, so the very list of file names must come back, not an equal copy.
    EXPECT_EQ(held.file_names, file_names);
    ASSERT_EQ(held.labels.size(), shown.size());
    // Equal text would not be enough: sharing storage shows that the old strings themselves were
    // handed back.
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(held.labels[i].shares_storage_with(shown[i])) << shown[i].view();
    const auto& renewed = w.app.read(list).delegate;
    EXPECT_EQ(renewed.items, std::vector<kui::SharedString>{"Laps"});
    EXPECT_EQ(*renewed.further_search_texts, std::vector<std::string>{"lap.luau"});
    // Row indexes found for the two old rows mean nothing for the single new one, so the
    // generation must move on with the renewal.
    EXPECT_GT(renewed.search_generation, generation);
}

}  // namespace
}  // namespace kelvanor::desk
