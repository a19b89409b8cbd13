/*
 * Runs the compose operation through a test window and reads the outcome back from the persisted
 * page records. The success and refusal tests take composition() whole or altered, or a small page
 * around one trace, and drive the operation from end to end. The reload test instead prepares the
 * commit and advances its construction by hand, so that it can change the registry between two
 * slices. A composition that names a detector script needs the library published first, or it is
 * refused.
 */
#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/bridge/page_construction.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "script_library_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// The library's script body and the revision hashed in composition() both come from this constant,
// so the two agree.
constexpr std::string_view event_source = "return { kind = \"events\" }";

struct ComposeWindow : DeskBridgeWindow {
    ComposeWindow() { add_page_change_adapter(app); }
    structural::PageCommandsFeature pages;

    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    // Stages a commit without running it. The workspace revision is read once and used both in the
    // arguments and in the request, so the two cannot disagree.
    application::UiCommitRequest prepare_commit(const std::string& operation, Json arguments) {
        const Json revision = document("workspace")["revision"];
        arguments["expected_revision"] = revision;
        auto staged = pages.prepare_commit(
            published(), {.feature = "pages", .operation = operation, .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "pages",
                .operation = operation,
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    // The library the registry holds is the one published beside the workspace, as in the
    // program.
    kui::Entity<MathChannelRegistry> publish_library() {
        // The window's library member and the registry share one pointer. Equal contents in a
        // second vector would not do, as the reload test at the end shows.
        library = testing::one_script_library("lockups.luau", std::string(event_source),
                                              telemetry::scripting::ScriptKind::Events);
        MathChannelRegistry registry;
        registry.scripts = library;
        auto entity = app.new_entity_with<MathChannelRegistry>(std::move(registry));
        app.set_global(MathChannelRegistryEntity{.entity = entity});
        return entity;
    }
};

// Each call builds a fresh value, so a test may change its copy. The detector names its script
// together with the revision of the source.
Json composition() {
    const Json speed = {{"channel", {{"predefined", "speed"}}}};
    return {{"name", "Braking"},
            {"rows",
             {{{"kind", "plot"},
               {"axes", {{{"settings", {{"name", "Speed"}}}, {"channels", {speed}}}}}},
              {{"kind", "widgets"},
               {"widgets",
                {{{"kind", "value"}, {"channels", {speed}}, {"width", 1}},
                 {{"kind", "events"}, {"width", 1}}}}}}},
            {"events",
             {{"detectors",
               {{{"script",
                  {{"script", "lockups.luau"},
                   {"script_revision", testing::source_revision(event_source)}}}}}}}}};
}

// The composed page arrives whole, after the last page and active, with its plot, widgets and
// detector; the assistant's undo takes the whole page away and redo brings it back as it was.
TEST(PageComposition, AComposedPageArrivesWholeAndUndoTakesItAway) {
    ComposeWindow w;
    w.publish_library();
    const auto before = w.page_names();
    const auto composed = w.run(w.pages, "compose", composition());
    ASSERT_TRUE(composed.ok()) << composed.message();
    ASSERT_EQ(w.page_names().size(), before.size() + 1);
    EXPECT_EQ(w.page_names().back(), "Braking");
    // Page indexes start at zero, so the count before the composition is the index of the page it
    // appends.
    EXPECT_EQ(w.root().active_page(), before.size());
    const Json record = w.record(before.size());
    ASSERT_EQ(record["rows"].size(), 2U);
    EXPECT_EQ(record["rows"][0]["row"]["axes"][0]["name"], "Speed");
    EXPECT_EQ(record["rows"][1]["row"]["widgets"].size(), 2U);
    // Widths are shares of the row: the two widgets ask for 1 each, so the first takes 1 / (1 + 1)
    // = 0.5.
    EXPECT_NEAR(record["rows"][1]["row"]["widgets"][0]["widget"]["width"].get<double>(), 0.5, 1e-6);
    ASSERT_EQ(record["events"]["detectors"].size(), 1U);
    EXPECT_EQ(record["events"]["detectors"][0]["script_name"], "lockups.luau");

    ASSERT_TRUE(w.replay(w.pages, "compose", composed.summary["inverse"]).ok());
    EXPECT_EQ(w.page_names(), before);
    ASSERT_TRUE(w.replay(w.pages, "compose", composed.summary["forward"]).ok());
    // The text is compared, so ids and member order must survive the undo and redo too, not just
    // the values.
    EXPECT_EQ(w.record(before.size()).dump(), record.dump());
}

// Every page operation, composition included, is a bounded commit the assistant can undo: a
// composed page is recorded in the history like a loaded one.
TEST(PageComposition, EveryPageOperationIsAnUndoableBoundedCommit) {
    const structural::PageCommandsFeature pages;
    const auto descriptor = pages.descriptor();
    std::vector<std::string> names;
    for (const auto& operation : descriptor.operations) {
        names.push_back(operation.name);
        EXPECT_EQ(operation.execution, application::ExecutionClass::bounded_ui_commit)
            << operation.name;
        EXPECT_TRUE(operation.undoable) << operation.name;
        EXPECT_FALSE(operation.requires_confirmation) << operation.name;
        EXPECT_FALSE(operation.read_only) << operation.name;
    }
    // The list is compared in order, so adding, dropping or moving an operation means changing it
    // here as well.
    EXPECT_EQ(names, (std::vector<std::string>{"create", "remove_empty", "duplicate", "remove",
                                               "load", "compose", "replace"}));
}

TEST(PageComposition, RefusalsAddNoPage) {
    ComposeWindow w;
    const auto before = w.page_names();
    struct Case {
        std::string name;
        Json arguments;
        std::string message;
    };
    // Without its detector this composition needs no library, so the refusal can come from the
    // index alone.
    Json late = composition();
    late["events"] = Json::object();
    late["index"] = 5;
    Json unknown_member = composition();
    unknown_member["colour"] = 1;
    // The stale case still names a detector while no library is published, yet expects the
    // revision message: the revision is checked before the missing library is reported.
    const std::vector<Case> cases = {
        {"detectors without a library", composition(),
         "The script library has not been published. Reload it and retry."},
        {"index past the end", late, "Page insertion index is invalid."},
        {"stale revision",
         [] {
             Json stale = composition();
             stale["expected_revision"] = 999;
             return stale;
         }(),
         "The object changed; inspect it before retrying."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.run(w.pages, "compose", c.arguments).message(), c.message) << c.name;
    EXPECT_FALSE(w.run(w.pages, "compose", unknown_member).ok());
    EXPECT_EQ(w.page_names(), before);
}

// A trace may be given by position with its channel alone, or with its smoothing and then its
// presentation after it; what it leaves out takes the defaults. A null smoothing is no number.
TEST(PageComposition, ATraceTakesTheSmoothingAndPresentationItLeavesOut) {
    ComposeWindow w;
    // This is the channel itself, whereas speed in composition() is a whole trace object with a
    // channel member. The position form needs the bare channel.
    const Json speed = {{"predefined", "speed"}};
    // Wraps one trace in a page with one plot row and no detectors, so no library has to be
    // published.
    const auto plot_of = [](Json trace) {
        return Json{{"name", "Traces"},
                    {"rows", {{{"kind", "plot"}, {"axes", {{{"channels", {std::move(trace)}}}}}}}}};
    };
    struct Case {
        const char* name;
        Json trace;
        double smoothness;
        const char* line_style;
    };
    const Case read[] = {
        {"channel alone", Json::array({speed}), 0.0, "Solid"},
        {"channel and smoothing", Json::array({speed, 0.5}), 0.5, "Solid"},
        {"every position", Json::array({speed, 0.25, {{"line_style", "Dashed"}}}), 0.25, "Dashed"},
        {"object of the channel alone", Json{{"channel", speed}}, 0.0, "Solid"},
    };
    for (const Case& c : read) {
        SCOPED_TRACE(c.name);
        // Read again on each pass because a successful case leaves its page behind, so the next
        // one lands one index further on.
        const std::size_t index = w.page_names().size();
        const auto composed = w.run(w.pages, "compose", plot_of(c.trace));
        ASSERT_TRUE(composed.ok()) << composed.message();
        const Json channel = w.record(index)["rows"][0]["row"]["axes"][0]["channels"][0];
        // Exact comparison works because 0, 0.25 and 0.5 have exact binary forms.
        EXPECT_EQ(channel["smoothness"].get<double>(), c.smoothness);
        EXPECT_EQ(channel["line_style"], c.line_style);
    }
    // The positional form holds one to three entries: an empty array and one of four are both
    // refused by length. Null is refused in either form, since leaving the smoothing out is
    // different from giving it as null.
    const std::pair<Json, std::string> refused[] = {
        {Json::array({speed, nullptr}), "invalid type: null, expected f64"},
        {Json{{"channel", speed}, {"smoothness", nullptr}}, "invalid type: null, expected f64"},
        {Json::array({speed, 0.5, Json::object(), 1}),
         "invalid length 4, expected 3 elements in sequence"},
        {Json::array(), "invalid length 0, expected struct Trace with 3 elements"},
        {Json{{"channel", speed}, {"colour", 1}},
         "unknown field `colour`, expected one of `channel`, `smoothness`, `presentation`"},
    };
    // Taken after the accepted cases, so it already counts their four pages.
    const auto before = w.page_names();
    for (const auto& [trace, message] : refused)
        EXPECT_EQ(w.run(w.pages, "compose", plot_of(trace)).message(), message) << trace.dump();
    EXPECT_EQ(w.page_names(), before);
}

// A composed page that names library scripts is built only while the registry holds the library
// they were resolved in: a reload between two slices refuses it, and no page is added.
TEST(PageComposition, AReloadedLibraryBetweenSlicesRefusesTheComposedPage) {
    ComposeWindow w;
    auto registry = w.publish_library();
    const auto before = w.page_names();
    const auto composed = w.prepare_commit("compose", composition());
    auto begun = begin_page_construction(composed);
    ASSERT_TRUE(begun);
    // Runs one slice inside a window update. A result with final set has ended the construction.
    auto step = [&] {
        return *w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
            return (*begun)->advance(window, a);
        });
    };
    ASSERT_FALSE(step().final);
    // The new vector holds the very same script pointers as the old one, so the refusal that
    // follows cannot rest on the scripts' contents. Putting another vector in the registry is
    // enough.
    w.app.update(registry, [&](MathChannelRegistry& r, auto&) {
        r.scripts =
            std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(*w.library);
    });
    const auto refused = step();
    ASSERT_TRUE(refused.final && refused.final->error);
    EXPECT_EQ(refused.final->error->message,
              "The page configuration changed. Inspect it before retrying this structural action.");
    EXPECT_EQ(w.page_names(), before);
}

}  // namespace
}  // namespace kelvanor::desk
