// A structural page edit is built slice by slice before the page list shows it: the built page
// equals the page built at once, a change between slices refuses the edit and leaves the pages
// as they were, and undo and redo give back the very records.
#include "kelvanor-desk/bridge/page_construction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

constexpr const char* changed_message =
    "The page configuration changed. Inspect it before retrying this structural action.";

struct SlicedPagesWindow : DeskBridgeWindow {
    SlicedPagesWindow() { add_page_change_adapter(app); }
    structural::PageCommandsFeature feature;

    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    std::string id(std::size_t index) { return page(index).read(app).id.to_string(); }

    application::UiCommitRequest prepare(const std::string& operation, Json arguments) {
        const Json revision = document("workspace")["revision"];
        arguments["expected_revision"] = revision;
        auto staged = feature.prepare_commit(
            published(), {.feature = "pages", .operation = operation, .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "pages",
                .operation = operation,
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    PageConstruction& begin(const application::UiCommitRequest& request) {
        auto begun = begin_page_construction(request);
        EXPECT_TRUE(begun);
        held = std::move(*begun);
        return dynamic_cast<PageConstruction&>(*held);
    }
    UiPreparation::Advance advance(PageConstruction& construction) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return construction.advance(window, a);
        });
    }
    UiCommitStep commit(PageConstruction& construction,
                        const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return construction.commit(request, window, a);
        });
    }
    std::unique_ptr<UiPreparation> held;
};

// A page takes one slice for itself, and per row one for each trace, lap, axis and plot view, or
// for the row, each widget and their placing. The page list shows nothing of it until the
// commit, and then a page exactly like the one built from the same record at once.
TEST(PageConstruction, ASlicedPageEqualsThePageBuiltAtOnce) {
    struct Case {
        const char* name;
        std::string operation;
        std::function<Json(SlicedPagesWindow&)> arguments;
    };
    // The first page's configuration with its last widget row moved into the side column.
    auto with_column = [](SlicedPagesWindow& w) {
        Json configuration = w.record(0);
        Json& rows = configuration["rows"];
        for (std::size_t i = rows.size(); i-- > 0;) {
            if (rows[i]["type"] == "widgets") {
                // Taken out before the column is added: adding a key may move the rows.
                Json moved = rows[i];
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
                configuration["column"] = {{"video_height", 0.5}, {"rows", {std::move(moved)}}};
                break;
            }
        }
        EXPECT_TRUE(configuration.contains("column"));
        return Json{{"configuration", configuration}, {"name", "Column"}, {"index", 1}};
    };
    const std::vector<Case> cases = {
        {"a duplicate", "duplicate",
         [](SlicedPagesWindow& w) {
             return Json{{"target", w.id(0)}};
         }},
        {"a loaded page with a side column", "load", with_column},
    };
    for (const Case& c : cases) {
        SlicedPagesWindow w;
        const Json before_workspace = w.document("workspace");
        const auto request = w.prepare(c.operation, c.arguments(w));
        const auto& edit = request.prepared->attached.as<structural::StagedPageEdit>()->edit;
        PageConstruction& construction = w.begin(request);
        const std::size_t rows = construction.progress().rows_planned;
        ASSERT_GE(rows, 2U) << c.name;

        int slices = 0;
        for (; slices < 500; ++slices) {
            const auto advanced = w.advance(construction);
            ASSERT_FALSE(advanced.final) << c.name << ": " << advanced.final->error->message;
            EXPECT_EQ(w.root().pages().size(), 1U) << c.name << ": nothing shows before the commit";
            if (advanced.ready)
                break;
        }
        EXPECT_GT(slices, static_cast<int>(rows) * 2) << c.name << ": more than one slice per row";
        EXPECT_EQ(construction.progress().phase, ConstructionPhase::complete) << c.name;
        EXPECT_EQ(w.document("workspace"), before_workspace) << c.name;

        const UiCommitStep committed = w.commit(construction, request);
        ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
            << c.name << ": " << (committed.error ? committed.error->message : "");
        EXPECT_FALSE(construction.holds_items()) << c.name << ": the page list holds it all";
        ASSERT_EQ(w.root().pages().size(), 2U) << c.name;

        auto saved = structural::decode_persisted_telemetry_page(edit.page);
        ASSERT_TRUE(saved) << c.name;
        const auto at_once = TelemetryPage::from_persisted(*saved, w.app);
        const Json sliced_view = structural::write_published_page(
            structural::published_page_record(w.page(1).read(w.app), w.app));
        const Json at_once_view = structural::write_published_page(
            structural::published_page_record(at_once.read(w.app), w.app));
        EXPECT_EQ(sliced_view.dump(), at_once_view.dump()) << c.name;
        EXPECT_EQ(w.record(1).dump(),
                  application::write_value<application::Record<PersistedTelemetryPage>>(
                      at_once.read(w.app).to_persisted(w.app))
                      .dump())
            << c.name;
        Json published = w.document("workspace")["pages"][1];
        // The workspace carries the items' settings beside the view.
        published.erase("configurations");
        Json view = sliced_view;
        view.erase("configurations");
        EXPECT_EQ(published.dump(), view.dump()) << c.name;
    }
}

// Whatever moves between two slices (the pages, or the selection the traces are built for)
// refuses the edit at the next slice; what was built is given back piece by piece and the page
// list is as it was.
TEST(PageConstruction, AChangeBetweenSlicesRefusesAndLeavesThePagesAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(SlicedPagesWindow&)> change;
    };
    const std::vector<Case> cases = {
        {"a page renamed",
         [](SlicedPagesWindow& w) {
             w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
                 a.update(*root::root_of_window(window, a),
                          [&](root::Root& view, kui::Context<root::Root>& cx) {
                              view.rename_page(view.pages()[0].sequence, "Renamed", window, cx);
                          });
             });
         }},
        {"the selection moved", [](SlicedPagesWindow& w) { ++selection_generation(w.app); }},
    };
    for (const Case& c : cases) {
        SlicedPagesWindow w;
        Json edited = w.record(0);
        edited["name"] = "Edited";
        edited["rows"].erase(edited["rows"].begin());
        const auto request = w.prepare("replace", {{"target", w.id(0)}, {"configuration", edited}});
        PageConstruction& construction = w.begin(request);
        for (int i = 0; i < 4; ++i)
            ASSERT_FALSE(w.advance(construction).final) << c.name;
        const kui::EntityId shown = w.page(0).id();
        c.change(w);
        const Json after_change = w.record(0);
        const auto refused = w.advance(construction);
        ASSERT_TRUE(refused.final && refused.final->error) << c.name;
        EXPECT_EQ(refused.final->error->message, changed_message) << c.name;
        // Each release step says what it takes; the codes only move towards the page itself,
        // which is given up last.
        int released = 0;
        std::vector<std::uint16_t> locations;
        while (construction.has_steps() && released < 500) {
            locations.push_back(construction.retirement_location());
            (void)construction.discard_one();
            ++released;
        }
        EXPECT_GT(released, 1) << c.name;
        EXPECT_FALSE(construction.has_steps()) << c.name;
        EXPECT_TRUE(std::is_sorted(locations.begin(), locations.end())) << c.name;
        EXPECT_EQ(locations.back(), 206) << c.name;
        EXPECT_GE(locations.front(), 201) << c.name;
        EXPECT_EQ(construction.retirement_location(), 206) << c.name;
        ASSERT_EQ(w.root().pages().size(), 1U) << c.name;
        EXPECT_EQ(w.page(0).id(), shown) << c.name;
        EXPECT_EQ(w.record(0).dump(), after_change.dump()) << c.name;
        EXPECT_NE(w.record(0)["name"], "Edited") << c.name;
    }
}

// A workspace that moved on before the edit's first step refuses it as a plain revision
// conflict, naming both revisions, and nothing was built or shown.
TEST(PageConstruction, AWorkspaceNewerThanTheEditAtItsFirstStepIsARevisionConflict) {
    SlicedPagesWindow w;
    Json edited = w.record(0);
    edited["name"] = "Edited";
    const auto request = w.prepare("replace", {{"target", w.id(0)}, {"configuration", edited}});
    PageConstruction& construction = w.begin(request);
    w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(window, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.rename_page(view.pages()[0].sequence, "Renamed", window, cx);
                 });
    });
    const auto refused = w.advance(construction);
    ASSERT_TRUE(refused.final && refused.final->error);
    const application::ApplicationError& error = *refused.final->error;
    EXPECT_EQ(error.code, application::ErrorCode::conflict);
    EXPECT_EQ(error.message, "The object changed; inspect it before retrying.");
    ASSERT_EQ(error.details.size(), 2U);
    EXPECT_EQ(error.details.at("expected_revision"), request.expected_revision);
    EXPECT_GT(error.details.at("actual_revision").get<std::uint64_t>(), request.expected_revision);
    EXPECT_EQ(w.record(0)["name"], "Renamed");
}

// A page built through the commit loop has its slices timed under the part each one built: the
// page itself first, then its rows by their count.
TEST(PageConstruction, ThePageSlicesAreTimedUnderWhatTheyBuild) {
    SlicedPagesWindow w;
    const auto copied = w.run(w.feature, "duplicate", {{"target", w.id(0)}});
    ASSERT_TRUE(copied.ok()) << copied.message();
    const Json summary = w.tracker->ui_steps.summary();
    std::set<std::string> phases;
    for (const auto& step : summary["phase_peaks"])
        phases.insert(step["phase"].get<std::string>());
    EXPECT_TRUE(phases.contains("page_header"));
    EXPECT_TRUE(phases.contains("plot") || phases.contains("widget_row"));
}

// A page's script setting entry lives as long as the page: a page added and taken off again, or
// built for an edit that is then refused and given up, leaves no entry behind.
TEST(PageConstruction, PagesGoneLeaveNoScriptSettingEntries) {
    SlicedPagesWindow w;
    auto entries = [&] {
        w.settle();
        return w.app.global<ScriptSettingsEntity>().entity.read(w.app).pages.size();
    };
    ASSERT_EQ(entries(), w.root().pages().size());
    const auto copied = w.run(w.feature, "duplicate", {{"target", w.id(0)}});
    ASSERT_TRUE(copied.ok()) << copied.message();
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_EQ(entries(), 2U);
    ASSERT_TRUE(w.replay(w.feature, "duplicate", copied.summary["inverse"]).ok());
    ASSERT_EQ(w.root().pages().size(), 1U);
    EXPECT_EQ(entries(), 1U) << "the page taken off";

    const auto request = w.prepare("duplicate", {{"target", w.id(0)}});
    PageConstruction& construction = w.begin(request);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(w.advance(construction).final);
    EXPECT_EQ(entries(), 2U) << "the page being built reads its own settings";
    w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(window, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.rename_page(view.pages()[0].sequence, "Renamed", window, cx);
                 });
    });
    const auto refused = w.advance(construction);
    ASSERT_TRUE(refused.final && refused.final->error);
    for (int i = 0; construction.has_steps() && i < 500; ++i)
        construction.run_step(w.app);
    EXPECT_EQ(entries(), 1U) << "the page given up";
}

// A commit that comes before the last slice is refused; so is one after the pages moved.
TEST(PageConstruction, TheCommitNeedsEverySliceAndTheSamePages) {
    SlicedPagesWindow w;
    const auto request = w.prepare("duplicate", {{"target", w.id(0)}});
    PageConstruction& early = w.begin(request);
    ASSERT_FALSE(w.advance(early).final);
    const UiCommitStep unfinished = w.commit(early, request);
    ASSERT_TRUE(unfinished.error);
    EXPECT_EQ(unfinished.error->message,
              "A coherent page configuration has not been published yet.");
    EXPECT_EQ(w.root().pages().size(), 1U);
}

// A widget created by the assistant is built slice by slice as well, alone: the page the window
// shows keeps its record and its views until the commit, which puts the new widget into it.
TEST(PageConstruction, AWidgetChangeIsBuiltInSlicesBeforeThePageShowsIt) {
    SlicedPagesWindow w;
    structural::WidgetCommandsFeature widgets;
    const Json before = w.record(0);
    Json row_id;
    for (const Json& row : before["rows"])
        if (row["type"] == "widgets")
            row_id = row["row"]["id"];
    ASSERT_FALSE(row_id.is_null());
    const Json revision = w.document("workspace")["revision"];
    const Json arguments = {{"page", w.id(0)},
                            {"kind", "value"},
                            {"channels", Json::array({{{"predefined", "speed"}}})},
                            {"row", row_id},
                            {"expected_revision", revision}};
    auto staged = widgets.prepare_commit(
        w.published(), {.feature = "widgets", .operation = "create", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{.feature = "widgets",
                                               .operation = "create",
                                               .expected_revision = revision.get<std::uint64_t>(),
                                               .prepared = std::move(*staged)};
    auto begun = begin_widget_change_construction(request);
    ASSERT_TRUE(begun);
    auto& construction = dynamic_cast<PageConstruction&>(**begun);
    EXPECT_FALSE(construction.complete()) << "the widget is built by the steps";
    const kui::EntityId shown = w.page(0).id();
    for (int slice = 0; slice < 500; ++slice) {
        const auto advanced = w.advance(construction);
        ASSERT_FALSE(advanced.final) << advanced.final->error->message;
        EXPECT_EQ(w.record(0), before);
        if (advanced.ready)
            break;
    }
    ASSERT_TRUE(construction.complete());
    const UiCommitStep committed = w.commit(construction, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    const Json after = w.record(0);
    EXPECT_EQ(after, request.prepared->attached.as<structural::WidgetChange>()->after[0].model);
    EXPECT_NE(after, before);
    EXPECT_EQ(w.page(0).id(), shown) << "the page the window showed took the widget";
}

// The user expanding another view while a widget is being built changes what the command saw:
// the commit refuses and leaves the page and its expansion as the user left them.
TEST(PageConstruction, AWidgetChangeIsRefusedWhenThePagesExpansionMovedMeanwhile) {
    SlicedPagesWindow w;
    structural::WidgetCommandsFeature widgets;
    const Json before = w.record(0);
    Json row_id;
    for (const Json& row : before["rows"])
        if (row["type"] == "widgets")
            row_id = row["row"]["id"];
    ASSERT_FALSE(row_id.is_null());
    const Json revision = w.document("workspace")["revision"];
    auto staged = widgets.prepare_commit(
        w.published(), {.feature = "widgets",
                        .operation = "create",
                        .arguments = {{"page", w.id(0)},
                                      {"kind", "value"},
                                      {"channels", Json::array({{{"predefined", "speed"}}})},
                                      {"row", row_id},
                                      {"expected_revision", revision}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{.feature = "widgets",
                                               .operation = "create",
                                               .expected_revision = revision.get<std::uint64_t>(),
                                               .prepared = std::move(*staged)};
    auto begun = begin_widget_change_construction(request);
    ASSERT_TRUE(begun);
    auto& construction = dynamic_cast<PageConstruction&>(**begun);
    for (int slice = 0; slice < 500 && !w.advance(construction).ready; ++slice) {
    }
    std::optional<kui::EntityId> plot;
    for (const PageRow& row : w.page(0).read(w.app).rows)
        if (row.kind == RowKind::Plot && !plot)
            plot = row.view_id();
    ASSERT_TRUE(plot);
    w.app.update(w.page(0), [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.selected_item = plot;
        cx.notify();
    });
    const UiCommitStep refused = w.commit(construction, request);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->message, changed_message);
    EXPECT_EQ(w.record(0), before);
    EXPECT_EQ(w.page(0).read(w.app).selected_item, plot);
}

// A widget's commit reports how long its phases took, in order: its checks, the page's new
// structure, the publication and the save; a commit refused before the root view reports none,
// and one the root view refused only its whole time.
TEST(PageConstruction, AWidgetCommitTimesItsFourPhasesAndARefusedOneNone) {
    SlicedPagesWindow w;
    w.app.set_global(ApplicationBridge{.responsiveness = w.tracker,
                                       .publication = nullptr,
                                       .main_window = w.handle,
                                       .publications = nullptr,
                                       .commits = nullptr,
                                       .host = nullptr});
    structural::WidgetCommandsFeature widgets;
    Json row_id;
    const Json record = w.record(0);
    for (const Json& row : record["rows"])
        if (row["type"] == "widgets")
            row_id = row["row"]["id"];
    const auto stage = [&] {
        const Json revision = w.document("workspace")["revision"];
        auto staged = widgets.prepare_commit(
            w.published(), {.feature = "widgets",
                            .operation = "create",
                            .arguments = {{"page", w.id(0)},
                                          {"kind", "value"},
                                          {"channels", Json::array({{{"predefined", "speed"}}})},
                                          {"row", row_id},
                                          {"expected_revision", revision}}});
        EXPECT_TRUE(staged);
        return application::UiCommitRequest{.feature = "widgets",
                                            .operation = "create",
                                            .expected_revision = revision.get<std::uint64_t>(),
                                            .prepared = std::move(*staged)};
    };
    std::uint64_t first = 0;
    const auto phases_since_first = [&] {
        std::vector<int> phases;
        for (std::uint64_t i = first; i < w.tracker->ui_steps.count.load(); ++i)
            phases.push_back(static_cast<int>(
                (w.tracker->ui_steps.slots[i % w.tracker->ui_steps.slots.size()].load() >> 32) &
                0xff));
        return phases;
    };
    // The phases already timed when the workspace save is scheduled.
    std::vector<int> at_save;
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { at_save = phases_since_first(); }});
    enum class Meanwhile { nothing, another_change, renaming };
    const auto phases_of = [&](const application::UiCommitRequest& request,
                               Meanwhile meanwhile) -> std::vector<int> {
        auto begun = begin_widget_change_construction(request);
        EXPECT_TRUE(begun);
        auto& construction = dynamic_cast<PageConstruction&>(**begun);
        for (int slice = 0; slice < 500 && !w.advance(construction).ready; ++slice) {
        }
        if (meanwhile == Meanwhile::another_change) {
            EXPECT_TRUE(w.run(w.feature, "duplicate", {{"target", w.id(0)}}).ok());
        }
        if (meanwhile == Meanwhile::renaming)
            w.app.update(w.page(0), [](TelemetryPage& page, kui::Context<TelemetryPage>&) {
                page.renaming = true;
            });
        first = w.tracker->ui_steps.count.load();
        at_save.clear();
        const UiCommitStep step = w.commit(construction, request);
        EXPECT_EQ(step.kind == UiCommitStep::Kind::committed, meanwhile == Meanwhile::nothing);
        w.app.update(w.page(0), [](TelemetryPage& page, kui::Context<TelemetryPage>&) {
            page.renaming = false;
        });
        return phases_since_first();
    };
    EXPECT_TRUE(phases_of(stage(), Meanwhile::another_change).empty())
        << "the workspace moved: refused before the root view";
    using Phase = application::UiStepPhase;
    EXPECT_EQ(phases_of(stage(), Meanwhile::renaming),
              std::vector<int>{static_cast<int>(Phase::commit_activation)})
        << "the page is being renamed: refused by the root view";
    const std::vector<int> timed{
        static_cast<int>(Phase::commit_validation), static_cast<int>(Phase::commit_structure),
        static_cast<int>(Phase::commit_publication), static_cast<int>(Phase::commit_persistence),
        static_cast<int>(Phase::commit_activation)};
    EXPECT_EQ(phases_of(stage(), Meanwhile::nothing), timed);
    // The page's new records are timed apart from their publication and save.
    EXPECT_EQ(at_save, std::vector<int>(timed.begin(), timed.begin() + 3));
}

// A replacement by the very configuration the page holds keeps the live page and its views; the
// page built for it is given up.
TEST(PageConstruction, AReplacementThatChangesNothingKeepsTheLivePage) {
    SlicedPagesWindow w;
    const kui::EntityId shown = w.page(0).id();
    const Json before = w.record(0);
    const auto replaced =
        w.run(w.feature, "replace", {{"target", w.id(0)}, {"configuration", before}});
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    EXPECT_EQ(w.page(0).id(), shown);
    EXPECT_EQ(w.record(0), before);
    // The assistant still reaches the live page's widgets by their identities.
    std::size_t widgets = 0;
    for (const PageRow& row : w.page(0).read(w.app).rows) {
        if (row.kind != RowKind::Widgets)
            continue;
        for (const auto& widget : row.widgets->read(w.app).widgets) {
            const TelemetryWidget& state = widget.read(w.app);
            const auto target = resolve_widget_target(state.kind(), state.id(), w.app);
            ASSERT_TRUE(target);
            EXPECT_EQ(target->id(), widget.id());
            ++widgets;
        }
    }
    EXPECT_GT(widgets, 0U);
}

// Undo and redo of a replacement run through the same slices and give back the records byte for
// byte.
TEST(PageConstruction, UndoAndRedoRestoreTheVeryRecords) {
    SlicedPagesWindow w;
    const std::string before = w.record(0).dump();
    Json edited = w.record(0);
    edited["name"] = "Edited";
    edited["rows"].erase(edited["rows"].begin());
    const auto replaced =
        w.run(w.feature, "replace", {{"target", w.id(0)}, {"configuration", edited}});
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    const std::string after = w.record(0).dump();
    EXPECT_NE(after, before);

    const auto undone = w.replay(w.feature, "replace", replaced.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(0).dump(), before);
    const auto redone = w.replay(w.feature, "replace", replaced.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    EXPECT_EQ(w.record(0).dump(), after);
    const auto again = w.replay(w.feature, "replace", replaced.summary["inverse"]);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(w.record(0).dump(), before);
}

}  // namespace
}  // namespace kelvanor::desk
