// The assistant's change of a lap table's lap scope prepares the new scope's traces on the UI
// thread, a trace or a lap per step, while the table keeps drawing the old scope; the commit
// lands the settings and the prepared traces together. Every step refuses what moved under it.
#include "kelvanor-desk/bridge/table_settings_preparation.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;
namespace wr = application::records::widgets;

constexpr const char* context_changed =
    "The table or its analysis context changed during preparation.";

// A page whose widget row holds a two-column table of the selected laps, over an outing of
// three laps of which two are selected.
struct TableWindow : DeskBridgeWindow {
    TableWindow() {
        add_page_change_adapter(app);
        app.update(*files_panel(app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing.outing);
        });
        settle();
        select(0);
        select(1);
        Json row;
        for (const Json& r : document_rows())
            if (r.value("type", "") == "widgets")
                row = r["row"]["id"];
        const auto created =
            run(widgets, "create",
                {{"page", page(0).read(app).id.to_string()},
                 {"kind", "table"},
                 {"settings", {{"scope", "selected"}}},
                 {"channels", {{{"predefined", "speed"}}, {{"predefined", "throttle"}}}},
                 {"row", row}});
        EXPECT_TRUE(created.ok()) << created.message();
        for (const auto& found : page(0).read(app).rows)
            if (found.kind == RowKind::Widgets)
                for (const auto& widget : found.widgets->read(app).widgets)
                    if (widget.read(app).kind() == WidgetKind::Table)
                        table = widget;
        settle();
    }
    Json document_rows() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app))["rows"];
    }
    void select(std::size_t lap) {
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& state, SelectionContext& cx) {
                       select_lap(state, cx, outing.handle(lap), ChangeOrigin{0});
                   });
        settle();
    }
    kui::Entity<widgets::TableView> view() {
        return *table->read(app).content->downcast<widgets::TableView>();
    }
    const wr::PersistedTableWidget& saved() {
        return std::get<wr::PersistedTableWidget>(table->read(app).saved.value);
    }
    application::UiCommitRequest request(Json settings) {
        const Json revision = document("workspace")["revision"];
        application::SettingsFeature feature(*target());
        auto staged = feature.prepare_commit(
            published(), {.feature = "widget_table",
                          .operation = "configure",
                          .arguments = {{"expected_revision", revision},
                                        {"target", table->read(app).id().to_string()},
                                        {"settings", settings}}});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "widget_table",
                .operation = "configure",
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    static const application::SettingsTarget* target() {
        for (const auto& t : application::settings_targets())
            if (t.id == "widget_table")
                return &t;
        return nullptr;
    }
    UiPreparation::Advance advance(UiPreparation& job) {
        return *app.update_window(
            handle, [&](kui::Window& window, kui::App& a) { return job.advance(window, a); });
    }
    // Steps until the job is ready or refused, noting where it stood before each step; the last
    // answer.
    UiPreparation::Advance prepare(UiPreparation& job, int& steps) {
        UiPreparation::Advance last;
        for (steps = 1; steps < 400; ++steps) {
            if (auto progress = job.step_progress();
                progress && (progresses.empty() || progresses.back() != *progress))
                progresses.push_back(*progress);
            last = advance(job);
            if (last.ready || last.final)
                return last;
            test_app.run_until_parked();
        }
        return last;
    }
    UiCommitStep commit(UiPreparation& job, const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return job.commit(request, window, a);
        });
    }

    structural::WidgetCommandsFeature widgets;
    std::vector<UiPreparation::StepProgress> progresses;
    testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12, 13});
    std::optional<kui::Entity<TelemetryWidget>> table;
};

// Every loaded lap is prepared for both columns before anything lands; the commit gives the
// table its new scope with the prepared traces, so it draws the new scope at once, and what they
// displaced is released over later steps.
TEST(TableSettingsPreparation, AScopeChangeLandsWithTheTracesItPrepared) {
    TableWindow w;
    ASSERT_TRUE(w.table);
    const auto request = w.request({{"scope", "all"}});
    auto job = prepare_table_settings_change(request);
    ASSERT_TRUE(job);
    auto& table_job = dynamic_cast<TableSettingsJob&>(**job);
    int steps = 0;
    const auto ready = w.prepare(table_job, steps);
    ASSERT_TRUE(ready.ready) << (ready.final && ready.final->error ? ready.final->error->message
                                                                   : "not ready");
    // Each column: its trace, then each of the three laps.
    EXPECT_GE(steps, 2 * (1 + 3));
    EXPECT_EQ(table_job.metrics_prepared(), 2U);
    // The steps are timed as checks until a trace is staged, then under the laps of the newest.
    using Progress = UiPreparation::StepProgress;
    using application::UiStepPhase;
    EXPECT_EQ(w.progresses, (std::vector<Progress>{{UiStepPhase::validation, 0},
                                                   {UiStepPhase::channel_lap, 0},
                                                   {UiStepPhase::channel_lap, 1},
                                                   {UiStepPhase::channel_lap, 2},
                                                   {UiStepPhase::channel_lap, 3},
                                                   {UiStepPhase::channel_lap, 0},
                                                   {UiStepPhase::channel_lap, 1},
                                                   {UiStepPhase::channel_lap, 2},
                                                   {UiStepPhase::channel_lap, 3}}));
    EXPECT_EQ(w.saved().scope, wr::TableLapScope::selected) << "nothing lands before";
    EXPECT_EQ(w.view().read(w.app).shown_scope(), wr::TableLapScope::selected);

    const UiCommitStep committed = w.commit(table_job, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    EXPECT_EQ(w.saved().scope, wr::TableLapScope::all);
    EXPECT_EQ(w.view().read(w.app).shown_scope(), wr::TableLapScope::all);
    EXPECT_FALSE(w.view().read(w.app).scope_change_pending()) << "no second preparation";
    ASSERT_TRUE(table_job.has_steps());
    int releases = 0;
    while (table_job.has_steps() && releases < 200) {
        table_job.run_step(w.app);
        ++releases;
    }
    EXPECT_GE(releases, 2);
    EXPECT_FALSE(table_job.has_steps());
}

// A change that keeps the scope is ready at the first step and leaves the traces in place.
TEST(TableSettingsPreparation, AChangeThatKeepsTheScopeCommitsAtOnce) {
    TableWindow w;
    const auto request = w.request({{"name", "Best laps"}});
    auto job = prepare_table_settings_change(request);
    ASSERT_TRUE(job);
    EXPECT_TRUE(w.advance(**job).ready);
    ASSERT_EQ(w.commit(**job, request).kind, UiCommitStep::Kind::committed);
    EXPECT_EQ(w.saved().name, "Best laps");
    EXPECT_FALSE((*job)->has_steps());
}

// A new scope asked with columns of another count than the table's metrics finds the table
// moved under it; nothing lands.
TEST(TableSettingsPreparation, ANewScopeWithAnotherColumnCountIsAChangedTable) {
    TableWindow w;
    auto listed = application::SettingsFeature(*TableWindow::target())
                      .read_operation("inspect", w.document("workspace"), Json::object());
    ASSERT_TRUE(listed);
    Json columns = (*listed)["objects"][0]["settings"]["columns"];
    columns.push_back(columns[0]);
    const Json before = w.document_rows();
    const auto request = w.request({{"scope", "all"}, {"columns", columns}});
    auto job = prepare_table_settings_change(request);
    ASSERT_TRUE(job);
    const auto refused = w.advance(**job);
    ASSERT_TRUE(refused.final && refused.final->error);
    EXPECT_EQ(refused.final->error->code, ErrorCode::conflict);
    EXPECT_EQ(refused.final->error->message, context_changed);
    EXPECT_EQ(w.commit(**job, request).kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(w.document_rows(), before);
}

// What the preparation read moves between two steps: the next step refuses, the commit too, and
// a table still there keeps its settings.
TEST(TableSettingsPreparation, EveryStepRefusesWhatMoved) {
    {
        TableWindow w;
        application::UiCommitRequest bare = w.request({{"scope", "all"}});
        bare.prepared.reset();
        const auto refused = prepare_table_settings_change(bare);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::conflict);
        EXPECT_EQ(refused.error().message, context_changed);
    }
    struct Case {
        const char* name;
        const char* scope;
        std::function<void(TableWindow&)> move;
        ErrorCode code;
        std::string message;
        std::optional<std::uint64_t> retry;
        bool table_kept = true;
    };
    const std::vector<Case> cases = {
        {"a file loaded", "all",
         [](TableWindow& w) {
             const auto later = testing::make_outing(w.app, "Later", {11});
             w.app.update(*files_panel(w.app), [&](FilesPanel& state, auto& cx) {
                 add_outing(state, cx, later.outing);
             });
             w.settle();
         },
         ErrorCode::conflict, context_changed, std::nullopt},
        {"the table's settings opened", "all",
         [](TableWindow& w) {
             w.app.set_global(OpenSettings{.view = w.table->read(w.app).id().bytes});
         },
         ErrorCode::busy, "Close the table settings before applying assistant changes.", 250},
        {"a lap selected", "selected", [](TableWindow& w) { w.select(2); }, ErrorCode::conflict,
         context_changed, std::nullopt},
        // A table gone is told as such, not as some change of the workspace.
        {"the table deleted", "all",
         [](TableWindow& w) {
             for (const auto& found : w.page(0).read(w.app).rows)
                 if (found.kind == RowKind::Widgets)
                     w.app.update(*found.widgets, [&](TelemetryWidgetRow& r, auto& cx) {
                         (void)r.remove_widget(w.table->id(), false, cx);
                     });
             w.settle();
         },
         ErrorCode::conflict, context_changed, std::nullopt, false},
    };
    for (const Case& c : cases) {
        TableWindow w;
        if (std::string(c.scope) == "selected") {
            // The table draws every loaded lap first and is asked back to the selected ones.
            const auto to_all = w.request({{"scope", "all"}});
            auto job = prepare_table_settings_change(to_all);
            int steps = 0;
            ASSERT_TRUE(w.prepare(**job, steps).ready) << c.name;
            ASSERT_EQ(w.commit(**job, to_all).kind, UiCommitStep::Kind::committed) << c.name;
        }
        const Json before = w.document_rows();
        const auto request = w.request({{"scope", c.scope}});
        auto job = prepare_table_settings_change(request);
        ASSERT_TRUE(job) << c.name;
        ASSERT_FALSE(w.advance(**job).final) << c.name;
        c.move(w);
        const auto refused = w.advance(**job);
        ASSERT_TRUE(refused.final && refused.final->error) << c.name;
        EXPECT_EQ(refused.final->error->code, c.code) << c.name;
        EXPECT_EQ(refused.final->error->message, c.message) << c.name;
        EXPECT_EQ(refused.final->error->retry_after_ms, c.retry) << c.name;
        EXPECT_EQ(w.commit(**job, request).kind, UiCommitStep::Kind::failed) << c.name;
        if (c.table_kept) {
            EXPECT_EQ(w.document_rows(), before) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
