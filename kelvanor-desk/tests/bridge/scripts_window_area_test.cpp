#include "kelvanor-desk/bridge/scripts_window_area.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/scripts_window_feature.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/scripts_window/scripts_navigation.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/library_scripts.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

std::optional<CatalogView> catalog_entry(const kui::App& app, kui::WindowHandle window) {
    const auto& views = *app.global<WindowsCatalog>().views;
    const auto found = views.find(window.id);
    return found == views.end() ? std::nullopt : std::optional(found->second);
}

// Gives the windows area an entry for the handle, or takes it away.
void set_catalog_entry(kui::App& app, kui::WindowHandle window, std::optional<CatalogView> view) {
    auto& catalog = app.global_mut<WindowsCatalog>();
    auto views = std::make_shared<CatalogViews>(*catalog.views);
    views->erase(window.id);
    if (view)
        views->emplace(window.id, std::move(*view));
    catalog.views = std::move(views);
}

// The record names the Scripts window only by the windows area's entry for it: without one it
// carries null and navigation asks for the window to be opened, and the entry's identifier
// comes back with it.
TEST(ScriptsWindowCommit, AWindowTheAreaDoesNotListIsPublishedAsNone) {
    DeskBridgeWindow w;
    install_math_channel_registry(w.app, w.folder.path() / "library");
    ASSERT_TRUE(show_scripts_window(w.app));
    w.settle();
    const kui::WindowHandle scripts = *w.app.global<MathChannelManagerWindow>().window;
    const auto entry = catalog_entry(w.app, scripts);
    ASSERT_TRUE(entry);
    set_catalog_entry(w.app, scripts, std::nullopt);
    refresh_scripts_navigation(w.app);
    w.settle();
    EXPECT_TRUE(w.document("scripts_window")["window"].is_null());
    const ScriptsNavigationFeature feature;
    const auto refused = w.run(feature, "select_tab", {{"tab", "events"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().details.at("required_action"), "open_scripts_window");

    set_catalog_entry(w.app, scripts, entry);
    refresh_scripts_navigation(w.app);
    w.settle();
    EXPECT_EQ(w.document("scripts_window")["window"], entry->id.to_string());
    const auto moved = w.run(feature, "select_tab", {{"tab", "events"}});
    EXPECT_TRUE(moved.ok()) << moved.message();
}

// The assistant switches the tab of the open Scripts window; the window closed or an editor open
// refuses with the human action it needs, and the area follows each step.
TEST(ScriptsWindowCommit, SwitchesTheTabOfTheOpenLibraryOnly) {
    DeskBridgeWindow w;
    install_math_channel_registry(w.app, w.folder.path() / "library");
    const ScriptsNavigationFeature feature;
    EXPECT_TRUE(w.document("scripts_window")["window"].is_null());
    const auto closed = w.run(feature, "select_tab", {{"tab", "events"}});
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.result.error().details.at("required_action"), "open_scripts_window");

    ASSERT_TRUE(show_scripts_window(w.app));
    w.settle();
    const Json open = w.document("scripts_window");
    EXPECT_FALSE(open["window"].is_null());
    EXPECT_EQ(open["tab"], "math");
    EXPECT_EQ(open["library_visible"], true);

    const auto moved = w.run(feature, "select_tab", {{"tab", "modules"}});
    ASSERT_TRUE(moved.ok()) << moved.message();
    w.settle();
    const Json after = w.document("scripts_window");
    EXPECT_EQ(after["tab"], "modules");
    // The listing that the change starts, as a click on the tab does, moves it on once more.
    EXPECT_LE(moved.result->revision, after["revision"].get<std::uint64_t>());
    EXPECT_NE(after["revision"], open["revision"]);
    const auto same = w.run(feature, "select_tab", {{"tab", "modules"}});
    ASSERT_TRUE(same.ok()) << same.message();
    EXPECT_FALSE(same.result->changed);

    // A search longer than 1024 characters refuses the switch and leaves the tab.
    auto manager = w.app.global<MathChannelManagerWindow>().manager->upgrade();
    for (const std::size_t length : {std::size_t{1024}, std::size_t{1025}}) {
        (void)w.app.update_window(
            *w.app.global<MathChannelManagerWindow>().window,
            [&](kui::Window& window, kui::App& a) {
                a.update(*a.read(*manager).search, [&](orsolt::ui::InputState& input,
                                                       kui::Context<orsolt::ui::InputState>& cx) {
                    input.select_all(cx);
                    input.replace_text_in_range(std::nullopt, std::string(length, 'x'), window, cx);
                });
            });
        w.settle();
        const std::string tab = length == 1024 ? "events" : "math";
        const auto searched = w.run(feature, "select_tab", {{"tab", tab}});
        if (length == 1024) {
            EXPECT_TRUE(searched.ok()) << searched.message();
            continue;
        }
        ASSERT_FALSE(searched.ok());
        EXPECT_EQ(searched.result.error().code, application::ErrorCode::limit_exceeded);
        EXPECT_EQ(searched.result.error().message,
                  "Shorten the script search to 1024 characters before assistant navigation.");
        w.settle();
        EXPECT_EQ(w.document("scripts_window")["tab"], "events");
    }

    show_script_in_scripts_window("math/a.luau", "return 1\n", w.app);
    w.settle();
    const Json editing = w.document("scripts_window");
    EXPECT_EQ(editing["library_visible"], false);
    EXPECT_EQ(editing["editor"], "math/a.luau");
    const auto refused = w.run(feature, "select_tab", {{"tab", "math"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::busy);
    EXPECT_EQ(refused.result.error().details.at("unsaved_changes"), false);
    EXPECT_EQ(w.document("scripts_window")["tab"], "events");
}

// What the assistant sees of the window: no tab while it is closed, the search cut at 256
// characters however many bytes each takes, the script last opened and the editor's four flags.
TEST(ScriptsWindowCommit, TheRecordCarriesTheSearchTheSelectionAndTheEditorsFlags) {
    DeskBridgeWindow w;
    install_math_channel_registry(w.app, w.folder.path() / "library");
    w.settle();
    EXPECT_TRUE(w.document("scripts_window")["tab"].is_null()) << "no window, no tab";
    ASSERT_TRUE(show_scripts_window(w.app));
    w.settle();
    auto manager = w.app.global<MathChannelManagerWindow>().manager->upgrade();
    const std::string wide = "\xF0\x9F\x98\x80";  // one character outside the BMP
    for (const std::size_t characters : {std::size_t{256}, std::size_t{257}}) {
        std::string search;
        for (std::size_t i = 0; i < characters; ++i)
            search += wide;
        (void)w.app.update_window(
            *w.app.global<MathChannelManagerWindow>().window,
            [&](kui::Window& window, kui::App& a) {
                a.update(*a.read(*manager).search, [&](orsolt::ui::InputState& input,
                                                       kui::Context<orsolt::ui::InputState>& cx) {
                    input.select_all(cx);
                    input.replace_text_in_range(std::nullopt, search, window, cx);
                });
            });
        w.settle();
        const Json view = w.document("scripts_window");
        EXPECT_EQ(view["search"].get<std::string>().size(), 256 * wide.size()) << characters;
        EXPECT_EQ(view["search_truncated"], characters == 257);
    }

    show_script_in_scripts_window("math/a.luau", "return 1\n", w.app);
    w.settle();
    const auto editor = *w.app.read(*manager).editor;
    w.app.update(editor, [](MathChannelEditor& e, kui::Context<MathChannelEditor>& cx) {
        e.validating = true;
        e.changed_on_disk = true;
        cx.notify();
    });
    w.settle();
    const Json editing = w.document("scripts_window");
    EXPECT_EQ(editing["selected"], "math/a.luau");
    EXPECT_EQ(editing["validating"], true);
    EXPECT_EQ(editing["changed_on_disk"], true);
    w.app.update(editor, [](MathChannelEditor&, kui::Context<MathChannelEditor>& cx) {
        cx.emit(LeaveEditor{});
    });
    w.settle();
    const Json left = w.document("scripts_window");
    EXPECT_TRUE(left["editor"].is_null());
    EXPECT_EQ(left["selected"], "math/a.luau") << "the script last opened stays selected";
    EXPECT_EQ(left["changed_on_disk"], false);
}

// Waits (in test steps, at most 10 s of real time) until the condition holds.
bool settle_until(DeskBridgeWindow& w, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// The assistant's inspect knows of a change as soon as the window makes it, before the change is
// published: it answers busy until then, or with the older record when that is allowed. A listing
// recomputed for the same tab and search, which looks the same, still counts as a change, and
// closing the window publishes the empty record under a new revision.
TEST(ScriptsWindowCommit, InspectKnowsOfAChangeBeforeItsPublication) {
    DeskBridgeWindow w;
    install_math_channel_registry(w.app, w.folder.path() / "library");
    const ScriptsNavigationFeature feature(w.scripts_latest);
    const auto inspect = [&](Json arguments = Json::object()) {
        const auto last = w.published_documents.find("scripts_window");
        return feature.read_published("inspect",
                                      last == w.published_documents.end() ? Json() : last->second,
                                      nullptr, std::move(arguments));
    };
    const auto refused_with = [&](const std::string& message) {
        const auto answer = inspect();
        if (answer)
            return ::testing::AssertionFailure() << "answered " << answer->dump();
        if (answer.error().code != application::ErrorCode::busy ||
            answer.error().retry_after_ms != 250U || answer.error().message != message)
            return ::testing::AssertionFailure() << answer.error().message;
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(refused_with("Scripts navigation publication is pending."));

    ASSERT_TRUE(show_scripts_window(w.app));
    ASSERT_TRUE(
        settle_until(w, [&] { return w.document("scripts_window")["filtering"] == false; }));
    const auto shown = inspect();
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_EQ((*shown)["is_latest"], true);
    EXPECT_EQ((*shown)["state"]["tab"], "math");

    // A click on another tab: numbered at once, published later.
    auto manager = *w.app.global<MathChannelManagerWindow>().manager->upgrade();
    w.app.update(manager, [](MathChannelManager& m, kui::Context<MathChannelManager>& cx) {
        m.tab = LibraryTab::Modules;
        m.invalidate_listing(cx);
    });
    EXPECT_TRUE(refused_with("Newer Scripts navigation awaits publication."));
    const auto older = inspect({{"allow_older", true}});
    ASSERT_TRUE(older) << older.error().message;
    EXPECT_EQ((*older)["is_latest"], false);
    EXPECT_LT((*older)["revision"].get<std::uint64_t>(),
              (*older)["latest_revision"].get<std::uint64_t>());
    EXPECT_EQ((*older)["state"]["tab"], "math");
    ASSERT_TRUE(
        settle_until(w, [&] { return w.document("scripts_window")["filtering"] == false; }));
    const auto switched = inspect();
    ASSERT_TRUE(switched) << switched.error().message;
    EXPECT_EQ((*switched)["state"]["tab"], "modules");
    // Nothing changed since: asking again numbers nothing.
    w.settle();
    EXPECT_TRUE(inspect().has_value());

    // The library announces a change that leaves the listing as it was.
    const Json before = w.published_documents.at("scripts_window");
    w.app.update(w.app.global<MathChannelRegistryEntity>().entity,
                 [](MathChannelRegistry&, kui::Context<MathChannelRegistry>& cx) { cx.notify(); });
    EXPECT_TRUE(refused_with("Newer Scripts navigation awaits publication."));
    Json again = w.document("scripts_window");
    EXPECT_GT(again["revision"].get<std::uint64_t>(), before["revision"].get<std::uint64_t>());
    again["revision"] = before["revision"];
    EXPECT_EQ(again, before) << "the same record under a new revision";

    // Closing another window changes nothing; closing the Scripts window empties the record.
    const std::uint64_t open_latest = w.scripts_latest->load();
    const auto other = w.app.open_window(
        {}, [](kui::Window&, kui::App& a) { return kui::to_any_view(a.new_entity_with(Blank{})); });
    ASSERT_TRUE(other);
    w.app.close_window(*other);
    w.settle();
    EXPECT_EQ(w.scripts_latest->load(), open_latest);
    w.app.close_window(*w.app.global<MathChannelManagerWindow>().window);
    w.settle();
    EXPECT_TRUE(refused_with("Newer Scripts navigation awaits publication."));
    const Json closed = w.document("scripts_window");
    EXPECT_EQ(closed["revision"], open_latest + 1);
    EXPECT_TRUE(closed["window"].is_null());
    EXPECT_TRUE(closed["tab"].is_null());
    EXPECT_EQ(closed["library_visible"], false);
    EXPECT_TRUE(inspect().has_value());
}

// A library script opens in the editor only under the revision its source has now.
TEST(ScriptsWindowCommit, OpensALibraryScriptAtItsPublishedRevision) {
    DeskBridgeWindow w;
    const std::filesystem::path library = w.folder.path() / "library";
    std::filesystem::create_directories(library / "math");
    const std::string source = "return 2\n";
    std::ofstream(library / "math" / "b.luau") << source;
    std::ofstream(library / "speed.luau")
        << "return { name = 'Speed', kind = 'math', on_sample = function() end }\n";
    install_math_channel_registry(w.app, library);
    ASSERT_TRUE(settle_until(w, [&] {
        return testing::library_scripts_on_tab(LibraryTab::MathChannels, w.app) +
                   testing::library_scripts_on_tab(LibraryTab::Modules, w.app) >
               0;
    }));
    ASSERT_TRUE(show_scripts_window(w.app));
    w.settle();
    const ScriptsNavigationFeature feature;
    const std::string revision = telemetry::to_hex(telemetry::sha256(source));
    const auto pending =
        w.run(feature, "open_editor", {{"path", "math/b.luau"}, {"script_revision", revision}});
    ASSERT_FALSE(pending.ok());
    EXPECT_EQ(pending.result.error().code, application::ErrorCode::busy);
    EXPECT_EQ(pending.result.error().message, "Script library publication is pending.");
    // The service prepares from the library as published, the very snapshot the registry holds.
    w.library = w.app.global<MathChannelRegistryEntity>().entity.read(w.app).scripts;
    std::string upper = revision;
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string changed =
        "The published script revision changed. Inspect the library again before opening it.";
    struct Refusal {
        std::string path;
        std::string revision;
        application::ErrorCode code;
        std::string message;
    };
    for (const Refusal& r :
         {Refusal{"math/b.luau", std::string(64, 'a'), application::ErrorCode::conflict, changed},
          Refusal{"math/b.luau", upper, application::ErrorCode::conflict, changed},
          Refusal{"math/c.luau", revision, application::ErrorCode::not_found,
                  "This script is not in the published library."}}) {
        const auto refused =
            w.run(feature, "open_editor", {{"path", r.path}, {"script_revision", r.revision}});
        ASSERT_FALSE(refused.ok()) << r.revision;
        EXPECT_EQ(refused.result.error().code, r.code);
        EXPECT_EQ(refused.result.error().message, r.message);
    }
    // What the assistant sees is the browser's listing of the tab: Speed, and not the script
    // kit's examples, which a new library receives for reading only.
    EXPECT_TRUE(settle_until(w, [&] {
        const auto view = w.document("scripts_window");
        return view["visible_results"] ==
                   testing::library_scripts_on_tab(LibraryTab::MathChannels, w.app) &&
               view["visible_results"] == 1 && view["filtering"] == false;
    })) << w.document("scripts_window").dump();

    // A library replaced between the preparation and the commit refuses the stale text.
    const Json arguments = {{"path", "math/b.luau"},
                            {"script_revision", revision},
                            {"expected_revision", w.document("scripts_window")["revision"]}};
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "scripts_window", .operation = "open_editor", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    w.app.update(w.app.global<MathChannelRegistryEntity>().entity,
                 [](MathChannelRegistry& registry, kui::Context<MathChannelRegistry>&) {
                     registry.scripts =
                         std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                             *registry.scripts);
                 });
    const auto stale =
        w.commit({.feature = "scripts_window",
                  .operation = "open_editor",
                  .arguments = arguments,
                  .expected_revision = arguments["expected_revision"].get<std::uint64_t>(),
                  .prepared = std::move(*staged)});
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(stale.error().message, "The script library changed during editor preparation.");
    EXPECT_TRUE(w.document("scripts_window")["library_visible"] == true);
    w.library = w.app.global<MathChannelRegistryEntity>().entity.read(w.app).scripts;

    // The window that was to receive the editor gone at the hand-over while the catalog still
    // names it: the prepared editor is let go, so a second commit of the same preparation has
    // nothing left to open.
    const kui::WindowHandle scripts = *w.app.global<MathChannelManagerWindow>().window;
    const kui::WindowHandle gone{scripts.id + 1000};
    set_catalog_entry(w.app, gone, catalog_entry(w.app, scripts));
    w.app.global_mut<MathChannelManagerWindow>().window = gone;
    refresh_scripts_navigation(w.app);
    Json without_window = arguments;
    without_window["expected_revision"] = w.document("scripts_window")["revision"];
    auto orphaned = feature.prepare_commit(
        w.published(),
        {.feature = "scripts_window", .operation = "open_editor", .arguments = without_window});
    ASSERT_TRUE(orphaned) << orphaned.error().message;
    const auto hand_over = [&](std::uint64_t revision) {
        return application::UiCommitRequest{.feature = "scripts_window",
                                            .operation = "open_editor",
                                            .arguments = without_window,
                                            .expected_revision = revision,
                                            .prepared = *orphaned};
    };
    const auto lost = w.commit(hand_over(without_window["expected_revision"]));
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(lost.error().message, "The Scripts window closed.");
    w.app.global_mut<MathChannelManagerWindow>().window = scripts;
    refresh_scripts_navigation(w.app);
    const auto again = w.commit(hand_over(w.document("scripts_window")["revision"]));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message,
              "This prepared editor was already consumed. Inspect Scripts and retry.");

    const auto opened =
        w.run(feature, "open_editor", {{"path", "math/b.luau"}, {"script_revision", revision}});
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_TRUE(opened.result->changed);
    EXPECT_TRUE(
        settle_until(w, [&] { return w.document("scripts_window")["editor"] == "math/b.luau"; }));
    // Opened at once on the published text, which counts as saved.
    auto manager = w.app.global<MathChannelManagerWindow>().manager->upgrade();
    const auto& editor = w.app.read(*w.app.read(*manager).editor);
    EXPECT_EQ(w.app.read(editor.input).rope().to_string(), source);
    EXPECT_FALSE(editor.dirty);
}

// A dialog open in the Scripts window refuses the assistant's editor as busy, with a short retry
// delay, and is not dismissed by it; a tab change goes through behind it. Once the person closes
// the dialog the same editor opens.
TEST(ScriptsWindowCommit, AnOpenDialogRefusesNavigationUntilThePersonClosesIt) {
    DeskBridgeWindow w;
    const std::filesystem::path library = w.folder.path() / "library";
    std::filesystem::create_directories(library / "math");
    const std::string source = "return 2\n";
    std::ofstream(library / "math" / "b.luau") << source;
    install_math_channel_registry(w.app, library);
    ASSERT_TRUE(settle_until(w, [&] {
        return testing::library_scripts_on_tab(LibraryTab::Modules, w.app) +
                   testing::library_scripts_on_tab(LibraryTab::MathChannels, w.app) >
               0;
    }));
    w.library = w.app.global<MathChannelRegistryEntity>().entity.read(w.app).scripts;
    const ScriptsNavigationFeature feature;
    ASSERT_TRUE(show_scripts_window(w.app));
    w.settle();
    const kui::WindowHandle scripts = *w.app.global<MathChannelManagerWindow>().window;
    (void)w.app.update_window(scripts, [](kui::Window& window, kui::App& a) {
        orsolt::ui::Root::open_example_dialog(window, a);
    });
    w.settle();
    const auto dialogs = [&] {
        std::size_t open = 0;
        (void)w.app.update_window(scripts, [&](kui::Window& window, kui::App& a) {
            open = orsolt::ui::Root::read(window, a).dialog_count();
        });
        return open;
    };
    ASSERT_EQ(dialogs(), 1U);

    const std::string revision = telemetry::to_hex(telemetry::sha256(source));
    const Json open_args = {{"path", "math/b.luau"}, {"script_revision", revision}};
    const auto refused = w.run(feature, "open_editor", open_args);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::busy);
    EXPECT_EQ(refused.result.error().message, "Finish the open Scripts dialog first.");
    EXPECT_EQ(refused.result.error().retry_after_ms, 250U);
    w.settle();
    EXPECT_NE(w.document("scripts_window")["editor"], "math/b.luau");
    // A tab change leaves the editor alone and goes on behind the dialog.
    const auto moved = w.run(feature, "select_tab", {{"tab", "modules"}});
    ASSERT_TRUE(moved.ok()) << moved.message();
    w.settle();
    EXPECT_EQ(w.document("scripts_window")["tab"], "modules");
    EXPECT_EQ(dialogs(), 1U) << "the dialog is the person's to close";

    (void)w.app.update_window(scripts, [](kui::Window& window, kui::App& a) {
        orsolt::ui::Root::update(
            window, a,
            [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.close_dialog(win, cx);
            });
    });
    w.settle();
    ASSERT_EQ(dialogs(), 0U);
    const auto opened = w.run(feature, "open_editor", open_args);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_TRUE(
        settle_until(w, [&] { return w.document("scripts_window")["editor"] == "math/b.luau"; }));
}

}  // namespace
}  // namespace kelvanor::desk
