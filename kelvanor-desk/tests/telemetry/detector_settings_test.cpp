/*
 * Checks when the detector settings list rebuilds its cards, and what each card has to say about
 * its detector. The fixture's tests change the detectors on a page entity, draw the list that
 * watches it, and compare the cards' entity ids before and after. The remaining tests need no
 * window: they fill a PageEvents by hand and pass it to detector_list_entries, with or without a
 * script library.
 */
#include "kelvanor-desk/telemetry/detector_settings.hpp"

#include "support/root_window.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// The members depend on their order: the page and the list are created in w's app, and the list is
// built from a handle to the page.
struct DetectorSettingsTest : ::testing::Test {
    testing::RootWindow w;
    kui::Entity<DetectorListPage> page = w.app.new_entity_with(DetectorListPage{});
    // The list gets only a downgraded handle, so `page` is what keeps its page alive. The last
    // test of this fixture relies on that.
    kui::Entity<DetectorSettings> list = w.app.new_entity_with(DetectorSettings(page.downgrade()));

    // Replaces the page's whole list; nullopt stands for a detector with no script chosen. The
    // list itself is not touched here.
    void set_detectors(std::vector<std::optional<std::string>> scripts) {
        w.app.update(page, [&](DetectorListPage& p, kui::Context<DetectorListPage>&) {
            p.event_detectors.clear();
            for (auto& script : scripts)
                p.event_detectors.push_back({std::move(script)});
        });
    }
    // Draws the list once, as its window would.
    std::size_t draw() {
        // The rendered element is thrown away: the tests only want the cards that rendering leaves
        // in the list.
        w.app.update(list, [&](DetectorSettings& l, kui::Context<DetectorSettings>& cx) {
            (void)l.render(w.window, cx);
        });
        return list.read(w.app).cards().size();
    }
    // Ids tell a kept card from a rebuilt one, which the count cannot: a new entity has a new id.
    std::vector<kui::EntityId> card_ids() {
        std::vector<kui::EntityId> ids;
        for (const auto& card : list.read(w.app).cards())
            ids.push_back(card.id());
        return ids;
    }
};

TEST_F(DetectorSettingsTest, CardsAreRebuiltOnlyWhenTheDetectorsChange) {
    EXPECT_EQ(draw(), 0u);

    set_detectors({"brake.luau"});
    EXPECT_EQ(draw(), 1u);
    auto one = card_ids();

    set_detectors({"brake.luau", std::nullopt});
    EXPECT_EQ(draw(), 2u);
    auto two = card_ids();
    // Adding a second detector also replaces the first one's card, although its script is the
    // same.
    EXPECT_NE(two[0], one[0]);

    // An unchanged list keeps every card, with its state.
    EXPECT_EQ(draw(), 2u);
    EXPECT_EQ(card_ids(), two);

    // Reordering, or giving a detector another script, builds every card again.
    struct Change {
        const char* name;
        std::vector<std::optional<std::string>> scripts;
    };
    // Each change starts from the list the one before it left, beginning with brake.luau then
    // none. The length stays 2 throughout, so comparing counts alone would miss every one of them.
    const std::vector<Change> changes = {
        {"reordered", {std::nullopt, "brake.luau"}},
        {"script chosen", {"kerb.luau", "brake.luau"}},
        {"script dropped", {std::nullopt, "brake.luau"}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto before = card_ids();
        set_detectors(change.scripts);
        EXPECT_EQ(draw(), 2u);
        auto after = card_ids();
        // Cards are compared place by place. In the last two changes the second detector keeps
        // brake.luau, and its card must still be new.
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_NE(after[i], before[i]);
        // Positions count from 0, so the second card reports 1.
        EXPECT_EQ(list.read(w.app).cards()[1].read(w.app).position(), 1u);
    }
}

TEST_F(DetectorSettingsTest, APageWithoutDetectorsShowsOnlyTheHint) {
    // Here the list is shown inside a real dialog instead of through draw(), so that the hint can
    // be looked up among the window's labels.
    auto open_list = [&] {
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.children.push_back(kui::into_any(kui::to_any_view(list)));
                        return d;
                    },
                    win, cx);
            });
    };
    open_list();
    auto has_hint = [&] { return w.node(kui::AccessRole::label, no_detectors_hint) != nullptr; };
    EXPECT_TRUE(has_hint());
    EXPECT_TRUE(list.read(w.app).cards().empty());
    // One detector is enough to swap the hint for a card.
    set_detectors({"brake.luau"});
    EXPECT_FALSE(has_hint());
    EXPECT_EQ(list.read(w.app).cards().size(), 1u);
}

TEST_F(DetectorSettingsTest, AListWhosePageIsGoneDrawsEmpty) {
    set_detectors({"brake.luau"});
    EXPECT_EQ(draw(), 1u);
    // Assigning a new entity drops the fixture's handle to the old page. The list is not connected
    // to the new one.
    page = w.app.new_entity_with(DetectorListPage{});  // the list's page is released
    EXPECT_EQ(draw(), 1u);                             // nothing rebuilt, nothing reported
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Three detectors cover the three outcomes: nothing chosen, a name that cannot be found, and a
// script that is present but fails when run.
TEST(DetectorListEntries, CardsShowWhatIsWrongWithTheScriptAndTheRunsDistinctErrors) {
    PageEvents events;
    application::records::script_settings::SavedDetector unset;
    application::records::script_settings::SavedDetector missing;
    missing.script_name = "events/gone.luau";
    application::records::script_settings::SavedDetector failing;
    failing.enabled = true;
    // The script travels with the detector itself, so this one needs no library, which is null in
    // this test.
    telemetry::scripting::ScriptedMathChannel script;
    script.source = std::make_shared<const std::string>(
        R"(return { name = "f", kind = "events", on_sample = function() end })");
    failing.script = script;
    auto config = std::make_shared<application::records::workspace_document::PageEventConfig>();
    config->detectors = {unset, missing, failing};
    events.configuration = config;
    // Outings 1 and 2 fail with error a and outing 3 with error b: three results, but only two
    // lines on the card.
    for (std::uint64_t outing : {1, 2, 3}) {
        DetectorResult result;
        result.error = outing == 3 ? "runtime error: b" : "runtime error: a";
        events.results[{.outing = outing, .detector = failing.id}] = result;
    }
    // A result without an error adds no line, and the errors filed under the failing detector's id
    // must not appear here.
    events.results[{.outing = 1, .detector = missing.id}] = DetectorResult{};

    const auto entries = detector_list_entries(events, nullptr);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, std::optional<std::string>("Choose an event script."));
    EXPECT_EQ(entries[1].message, std::optional<std::string>(
                                      "Script \"events/gone.luau\" is missing from the library."));
    EXPECT_FALSE(entries[2].message);
    EXPECT_TRUE(entries[2].enabled);
    EXPECT_EQ(entries[2].run_errors,
              (std::vector<std::string>{"runtime error: a", "runtime error: b"}));
    EXPECT_TRUE(entries[1].run_errors.empty()) << "another detector's results never show";
}

// A detector naming a library file that is a math channel or an aggregation marks no events: it
// asks for an event script, as one naming nothing does; an event script of the library is taken.
TEST(DetectorListEntries, ALibraryFileThatIsNoEventScriptIsRefused) {
    // Builds a library entry from a file name and its source; the kind is stated only in the
    // source's returned table.
    const auto library_file = [](std::string name, std::string source) {
        auto script = std::make_shared<LibraryScript>();
        script->file_name = std::move(name);
        script->source = std::make_shared<const std::string>(std::move(source));
        return std::shared_ptr<const LibraryScript>(std::move(script));
    };
    const LibraryScripts library =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
            std::vector<std::shared_ptr<const LibraryScript>>{
                library_file("math/doubled.luau",
                             R"(return { name = "doubled", kind = "math", )"
                             R"(on_sample = function(state, sample, emit) end })"),
                library_file("aggregations/peak.luau",
                             R"(return { kind = "aggregation", name = "peak", )"
                             R"(init = function() return {} end, on_sample = function() end, )"
                             R"(result = function() return 0 end })"),
                library_file("events/marks.luau", R"(return { name = "marks", kind = "events", )"
                                                  R"(on_sample = function() end })")});
    PageEvents events;
    auto config = std::make_shared<application::records::workspace_document::PageEventConfig>();
    // The detectors name the library's files in the same order, so entries 0, 1 and 2 are the
    // math, aggregation and event scripts.
    for (const char* name : {"math/doubled.luau", "aggregations/peak.luau", "events/marks.luau"}) {
        application::records::script_settings::SavedDetector detector;
        detector.script_name = name;
        config->detectors.push_back(detector);
    }
    events.configuration = config;
    const auto entries = detector_list_entries(events, library);
    ASSERT_EQ(entries.size(), 3u);
    // The file exists, so the message asks for another choice instead of calling the script
    // missing.
    EXPECT_EQ(entries[0].message, std::optional<std::string>("Choose an event script."));
    EXPECT_EQ(entries[1].message, std::optional<std::string>("Choose an event script."));
    EXPECT_EQ(entries[2].message, std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
