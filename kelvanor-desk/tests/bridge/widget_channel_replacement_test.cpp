// A widget channel slot's change prepared on the UI thread beside the trace that keeps drawing,
// against the laps the widget draws, and landed in place on the widget at the commit: the page,
// its plots and its other widgets keep their views and caches, and the displaced trace is
// released over later steps.
#include "kelvanor-desk/root/widget_channel_replacement.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/widget_slot_traces.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

// Channel selections in the JSON form the widget create operation takes in its "channels" list;
// the table helper passes both, the single-channel widgets pass speed alone.
const Json speed = {{"predefined", "speed"}};
const Json throttle = {{"predefined", "throttle"}};
// The refusal expected when the selected laps, the unit system, the script library or an open
// settings panel moved under the change. A widget that left its row is answered with another
// message, the revision conflict.
constexpr const char* page_changed =
    "The page configuration changed. Inspect it before retrying this structural action.";

// The Basic Telemetry page, whose widget row holds the G-Forces scatter, and an outing of three
// laps that is loaded but not selected.
struct SlotWindow : DeskBridgeWindow {
    // Only loads the outing into the files panel and selects nothing, so a test that never calls
    // select() shows what a widget prepares without any selected lap.
    SlotWindow() {
        add_page_change_adapter(app);
        app.update(*files_panel(app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing.outing);
        });
        settle();
    }
    structural::WidgetChannelsFeature feature;
    structural::WidgetCommandsFeature widgets;
    // The member initializer runs before the constructor body, so the outing exists by the time
    // the body adds it to the files panel. Its three entries give three laps, handles 0 to 2; a
    // test that needs more laps assigns another outing before it selects.
    testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12, 13});

    // The page in its saved form, as one JSON value. Two calls compare equal when nothing
    // persisted differs between them, which is how the tests prove that a refused or not yet
    // committed change left no mark.
    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    // Hands out a reference into the page's own row list, so take it afresh after anything that
    // edits or reapplies the page. The throw ends the test instead of letting a caller use a row
    // that is not there.
    const PageRow& widget_row() {
        for (const PageRow& row : page(0).read(app).rows)
            if (row.kind == RowKind::Widgets)
                return row;
        throw std::runtime_error("no widget row");
    }
    // Finds the first widget of the kind in the row. The tests keep to one widget of each kind, so
    // the kind is enough to name it; with two tables the first would be returned for both.
    kui::Entity<TelemetryWidget> widget_of(WidgetKind kind) {
        for (const auto& widget : widget_row().widgets->read(app).widgets)
            if (widget.read(app).kind() == kind)
                return widget;
        throw std::runtime_error("no widget of that kind");
    }
    // The persisted id as text, which requests take as their target. It is not the entity id that
    // widget_of(kind).id() gives and that remove_widget() expects.
    std::string id_of(WidgetKind kind) { return widget_of(kind).read(app).id().to_string(); }
    // A table of two columns over every loaded outing joins the widget row.
    std::string add_all_laps_table() {
        // The scope "all" makes the table draw laps from the loaded outings whatever is selected,
        // so its preparation counts three laps with an empty selection.
        const auto created = run(widgets, "create",
                                 {{"page", page(0).read(app).id.to_string()},
                                  {"kind", "table"},
                                  {"settings", {{"scope", "all"}}},
                                  {"channels", {speed, throttle}},
                                  {"row", widget_row().id.to_string()}});
        EXPECT_TRUE(created.ok()) << created.message();
        return id_of(WidgetKind::Table);
    }
    std::string add_histogram() {
        const auto created = run(widgets, "create",
                                 {{"page", page(0).read(app).id.to_string()},
                                  {"kind", "histogram"},
                                  {"channels", {speed}},
                                  {"row", widget_row().id.to_string()}});
        EXPECT_TRUE(created.ok()) << created.message();
        return id_of(WidgetKind::Histogram);
    }
    std::string add_value() {
        const auto created = run(widgets, "create",
                                 {{"page", page(0).read(app).id.to_string()},
                                  {"kind", "value"},
                                  {"channels", {speed}},
                                  {"row", widget_row().id.to_string()}});
        EXPECT_TRUE(created.ok()) << created.message();
        return id_of(WidgetKind::Value);
    }
    // The argument is a count, not a lap index: select(2) selects laps 0 and 1. It must not exceed
    // the laps of the current outing, and the window settles once after the whole selection.
    void select(std::size_t laps) {
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& state, SelectionContext& cx) {
                       for (std::size_t lap = 0; lap < laps; ++lap)
                           select_lap(state, cx, outing.handle(lap), ChangeOrigin{0});
                   });
        settle();
    }
    // Stages a slot change the way the assistant's call would, through the feature against the
    // published documents, and wraps the result as a commit request. Nothing on the page changes
    // here; the tests hand the same request to the preparation and later to its commit.
    application::UiCommitRequest request(const std::string& target, std::uint64_t slot,
                                         Json extra) {
        // Read once and used twice, in the arguments and in the request's expected revision, so
        // the two agree. An edit of the page after this point leaves the request behind the
        // workspace, which the tests of moved pages rely on.
        const Json revision = document("workspace")["revision"];
        Json arguments = {{"expected_revision", revision}, {"target", target}, {"slot", slot}};
        // Merges the settings under test beside the three fixed keys: {"smoothness": 0.5} yields
        // four keys in all. A key that is already present would be overwritten, so extra should
        // hold only channel settings.
        arguments.update(extra);
        auto staged = feature.mutate(
            published(),
            {.feature = "widget_channels", .operation = "configure", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "widget_channels",
                .operation = "configure",
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    // Runs exactly one step of the preparation inside a window update, so a test can move
    // something between two steps. The window must still be open, because the update's result is
    // dereferenced.
    UiPreparation::Advance advance(UiPreparation& preparation) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.advance(window, a);
        });
    }
    // Steps until the preparation is ready or refused; the last answer.
    UiPreparation::Advance prepare(UiPreparation& preparation, int& steps) {
        UiPreparation::Advance last;
        // Counting starts at 1, so on return steps includes the step that gave the last answer. If
        // 199 steps settle nothing, the last answer is neither ready nor final and the caller's
        // assertion fails instead of the test hanging.
        for (steps = 1; steps < 200; ++steps) {
            last = advance(preparation);
            if (last.ready || last.final)
                return last;
            // Lets the queued work run before the next step asks again; stepping without it could
            // use up the limit while a lap's work is still waiting.
            test_app.run_until_parked();
        }
        return last;
    }
    // Lands the change, or answers failed with an error. It may be called after a refused step as
    // well: the tests do so to show that the commit refuses too and does not lean on the caller
    // having stopped.
    UiCommitStep commit(UiPreparation& preparation, const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.commit(request, window, a);
        });
    }
};

// The view ids in page order. An equal list before and after a commit means that no row was added,
// removed, reordered or given a new view.
std::vector<kui::EntityId> row_views(const TelemetryPage& page) {
    std::vector<kui::EntityId> views;
    for (const PageRow& row : page.rows)
        views.push_back(row.view_id());
    return views;
}

// How many computations each plot trace of the page has started: a trace rebuilt or reloaded
// starts more.
std::vector<std::uint64_t> plot_computations(const TelemetryPage& page, const kui::App& app) {
    std::vector<std::uint64_t> started;
    for (const PageRow& row : page.rows) {
        if (row.kind != RowKind::Plot)
            continue;
        // Only plot rows reach the downcast, since their view is the one known to be a
        // TelemetryPlot. The counts are flattened by row, axis and trace, so a trace added or
        // dropped changes the list just as a recomputation does.
        for (const auto& axis : row.plot.view.downcast<TelemetryPlot>()->read(app).axes())
            for (const auto& trace : axis.traces)
                started.push_back(trace.computations_started());
    }
    return started;
}

// The scatter's X channel takes a new smoothing: the widget takes it in place, nothing else on
// the page is rebuilt or recomputed, and the old trace is released one part per later step.
TEST(WidgetChannelReplacement, TheSlotLandsInPlaceOnTheWidgetOnly) {
    SlotWindow w;
    // Two selected laps are what the scatter draws here, and they set the numbers below: two laps
    // prepared, and at least one step for the trace plus two for the laps.
    w.select(2);
    const kui::Entity<TelemetryWidget> scatter = w.widget_of(WidgetKind::Scatter);
    // The row views, the page, the widget's view and the plot counts are taken before the change
    // is staged, so the comparisons after the commit cover staging and preparation as well as the
    // landing itself.
    const std::vector<kui::EntityId> rows = row_views(w.page(0).read(w.app));
    const kui::EntityId page = w.page(0).id();
    const std::optional<kui::AnyView> view = scatter.read(w.app).content;
    const std::vector<std::uint64_t> plot_work = plot_computations(w.page(0).read(w.app), w.app);

    const auto request = w.request(scatter.read(w.app).id().to_string(), 0, {{"smoothness", 0.5}});
    // The page record the staged edit says will result. It is compared twice: the live record must
    // differ from it while the preparation runs and equal it once the commit has landed.
    const Json after = request.prepared->attached.as<structural::WidgetChannelEdit>()->after.model;
    auto preparation = root::begin_widget_channel_replacement(request);
    ASSERT_TRUE(preparation);
    auto& replacement = dynamic_cast<root::WidgetChannelReplacement&>(**preparation);
    using application::UiStepPhase;
    // Before the first step the progress already names the channel phase with no lap done; after
    // the steps it names the lap phase with 2, the number of selected laps.
    EXPECT_EQ(replacement.progress(),
              (root::ReplacementProgress{.phase = UiStepPhase::channel, .laps_prepared = 0}));
    int steps = 0;
    const auto ready = w.prepare(replacement, steps);
    ASSERT_TRUE(ready.ready) << (ready.final && ready.final->error ? ready.final->error->message
                                                                   : "not ready");
    // One step builds the trace, then each selected lap takes at least one.
    EXPECT_GE(steps, 3);
    EXPECT_EQ(replacement.laps_prepared(), 2U);
    EXPECT_EQ(replacement.progress(),
              (root::ReplacementProgress{.phase = UiStepPhase::channel_lap, .laps_prepared = 2}));
    // Stage 0 before the commit: the release has not begun, because the old trace is still the one
    // drawing.
    EXPECT_EQ(replacement.retirement_stage(), 0U);
    EXPECT_NE(w.record(), after) << "nothing lands before the commit";

    const UiCommitStep committed = w.commit(replacement, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    // The whole record is compared, not just the slot, so an unintended change anywhere in the
    // page's saved form fails here.
    EXPECT_EQ(w.record(), after);
    EXPECT_EQ(w.page(0).id(), page);
    EXPECT_EQ(row_views(w.page(0).read(w.app)), rows);
    EXPECT_EQ(w.widget_of(WidgetKind::Scatter).id(), scatter.id());
    ASSERT_TRUE(view && scatter.read(w.app).content);
    // The widget entity alone could survive while its content was built anew; the same view id
    // shows that the trace was exchanged inside the existing view.
    EXPECT_EQ(scatter.read(w.app).content->entity_id(), view->entity_id());
    EXPECT_EQ(plot_computations(w.page(0).read(w.app), w.app), plot_work);
    EXPECT_FALSE(replacement.holds_replacement());
    // What waits for release is the view's former trace, not the prepared one given back.
    ASSERT_TRUE(replacement.holds_retired());
    // The two flags tell the traces apart: the former trace is suspended because it no longer
    // draws, and it is not staged, as a trace that was prepared but never landed would be.
    EXPECT_TRUE(replacement.retired()->suspended());
    EXPECT_FALSE(replacement.retired()->staged());
    int releases = 0;
    // The limit turns a release that never finishes into a failure of the has_steps() check below
    // instead of an endless loop.
    while (replacement.has_steps() && releases < 100) {
        replacement.run_step(w.app);
        ++releases;
    }
    EXPECT_GE(releases, 1);
    EXPECT_FALSE(replacement.has_steps());
}

// Whatever the preparation read moves between its steps: each step after the first refuses,
// and the widget keeps its slot.
TEST(WidgetChannelReplacement, EveryStepRefusesWhatMoved) {
    // Each case gives the laps selected at the start, the change made between the first and the
    // second step, and the refusal that must follow. An empty message means that only the error
    // code is checked.
    struct Case {
        const char* name;
        std::size_t selected;
        std::function<void(SlotWindow&)> move;
        ErrorCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a lap selected", 1, [](SlotWindow& w) { w.select(2); }, ErrorCode::conflict,
         page_changed},
        {"the unit system switched", 1,
         [](SlotWindow& w) {
             // The current unit set is read first and then flipped, so the setting really changes
             // whichever one the window started with.
             const auto settings = w.app.global<AppSettingsEntity>().entity;
             const UnitSet units = settings.read(w.app).unit_set;
             w.app.update(settings, [&](AppSettings& state, kui::Context<AppSettings>& cx) {
                 set_unit_set(state, cx,
                              units == UnitSet::Metric ? UnitSet::Imperial : UnitSet::Metric);
             });
         },
         ErrorCode::conflict, page_changed},
        {"the script library reloaded", 1,
         [](SlotWindow& w) {
             // Installs a new, empty script list. The edit still holds the former list, so the two
             // cannot share an address and the registry's pointer differs even if the former list
             // was empty too.
             auto& registry = w.app.global<MathChannelRegistryEntity>().entity;
             w.app.update(registry, [](MathChannelRegistry& r, auto&) {
                 r.scripts =
                     std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>();
             });
         },
         ErrorCode::conflict, page_changed},
        {"the page edited", 1,
         [](SlotWindow& w) {
             // Changes a flag of the page itself and no row or widget: an edit that has nothing to
             // do with the slot is still enough to refuse the change.
             w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 p.show_sectors = !p.show_sectors;
                 cx.notify();
             });
             w.settle();
         },
         ErrorCode::conflict, ""},
    };
    for (const Case& c : cases) {
        // A window of its own for each case, so that a lap selected or a setting switched in one
        // does not carry into the next.
        SlotWindow w;
        // The registry must be installed before the edit below reads its scripts, and before the
        // case that replaces them runs.
        install_math_channel_registry(w.app, w.folder.path() / "library");
        w.select(c.selected);
        const Json before = w.record();
        // Slot 1 is the scatter's first Y axis; slot 0 is its X channel.
        auto request = w.request(w.id_of(WidgetKind::Scatter), 1, {{"smoothness", 0.25}});
        // The change keeps the library it would have resolved a script channel in.
        auto edit = *request.prepared->attached.as<structural::WidgetChannelEdit>();
        // The attached edit is shared as const, so a copy is given the library and attached in its
        // place. This has to happen before the preparation begins from the request.
        edit.library = w.app.global<MathChannelRegistryEntity>().entity.read(w.app).scripts;
        request.prepared->attached =
            application::Payload::of(std::make_shared<const structural::WidgetChannelEdit>(edit));
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation) << c.name;
        // The first step must pass: it shows the request was good as staged, so that the refusal
        // after the move can be put down to the move.
        ASSERT_FALSE(w.advance(**preparation).final) << c.name;
        c.move(w);
        const auto refused = w.advance(**preparation);
        ASSERT_TRUE(refused.final && refused.final->error) << c.name;
        EXPECT_EQ(refused.final->error->code, c.code) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(refused.final->error->message, c.message) << c.name;
        }
        const UiCommitStep at_commit = w.commit(**preparation, request);
        // The commit is asked although a step has already refused, and it must fail by itself
        // rather than land a change whose ground has moved.
        EXPECT_EQ(at_commit.kind, UiCommitStep::Kind::failed) << c.name;
        // Only the rows are compared, because the page-edit case changes the page outside them on
        // purpose. The rows hold the widget whose slot must stay as it was.
        EXPECT_EQ(w.record()["rows"], before["rows"]) << c.name;
    }
}

// Each widget's view answers for the channel it draws at a slot: the one the change read passes,
// another identity or a slot the view does not have is a conflict.
TEST(WidgetChannelReplacement, AViewAnswersForTheChannelAtEachOfItsSlots) {
    SlotWindow w;
    (void)w.add_histogram();
    namespace wr = application::records::widgets;
    // A saved scatter can be held in more than one form, so it is brought to the current one
    // before its X channel and Y axes are read.
    const auto scatter = wr::upgrade_saved_scatter(
        std::get<wr::SavedScatterWidget>(w.widget_of(WidgetKind::Scatter).read(w.app).saved.value));
    const auto& histogram = std::get<wr::PersistedHistogramWidget>(
        w.widget_of(WidgetKind::Histogram).read(w.app).saved.value);
    ASSERT_TRUE(scatter.x_channel);
    ASSERT_FALSE(scatter.y_axes.empty());
    struct Case {
        const char* name;
        WidgetKind kind;
        std::uint64_t slot;
        application::Uuid id;
        bool held;
    };
    // A random identity that no slot carries, for asking about a slot that exists under a channel
    // it does not draw.
    const application::Uuid other = application::Uuid::random_v4();
    // The scatter numbers its slots with X at 0 and y_axes[i] at 1 + i, so 1 + y_axes.size() is
    // the first slot past the end: with one Y axis that is slot 2. That case passes a real channel
    // id, so the slot alone causes the refusal.
    const std::vector<Case> cases = {
        {"scatter x", WidgetKind::Scatter, 0, scatter.x_channel->id, true},
        {"scatter y", WidgetKind::Scatter, 1, scatter.y_axes[0].channel.id, true},
        {"scatter y, another id", WidgetKind::Scatter, 1, other, false},
        {"scatter, no such axis", WidgetKind::Scatter, 1 + scatter.y_axes.size(),
         scatter.y_axes[0].channel.id, false},
        {"histogram", WidgetKind::Histogram, 0, histogram.channel.id, true},
        {"histogram, slot 1", WidgetKind::Histogram, 1, histogram.channel.id, false},
    };
    for (const Case& c : cases) {
        // A wrong identity and a missing slot get the same answer, a conflict, since either way
        // the channel the change read is not the one at that slot.
        const auto checked = widgets::check_slot_channel(w.widget_of(c.kind), c.slot, c.id, w.app);
        EXPECT_EQ(checked.has_value(), c.held) << c.name;
        if (!checked) {
            EXPECT_EQ(checked.error().code, ErrorCode::conflict) << c.name;
            EXPECT_EQ(checked.error().message, "The widget channel changed.") << c.name;
        }
    }
    // A histogram's one slot is replaced in place; a replace at any other slot finds no channel.
    EXPECT_TRUE(widgets::check_slot_replaceable(w.widget_of(WidgetKind::Histogram), 0, w.app));
    // Asking whether a slot can be replaced takes no identity, so a missing slot is reported as an
    // invalid argument here, not as the conflict check_slot_channel() gives.
    const auto gone = widgets::check_slot_replaceable(w.widget_of(WidgetKind::Histogram), 1, w.app);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(gone.error().message, "Widget channel no longer exists.");
}

// What a view answers for is the identity its own trace carries: a saved form that names the same
// channel under another identity leaves the trace as it is, and the trace's identity still holds.
TEST(WidgetChannelReplacement, AViewAnswersWithTheIdentityOfTheTraceItDraws) {
    SlotWindow w;
    // A lap is selected before the widgets join the row; the test needs both views to hold a
    // trace, because the trace's identity is what it asks about.
    w.select(1);
    (void)w.add_value();
    (void)w.add_histogram();
    w.settle();
    namespace wr = application::records::widgets;
    const application::Uuid renamed = application::Uuid::random_v4();
    const auto value =
        w.widget_of(WidgetKind::Value).read(w.app).content->downcast<widgets::ValueWidgetView>();
    const auto histogram =
        w.widget_of(WidgetKind::Histogram).read(w.app).content->downcast<widgets::HistogramView>();
    ASSERT_TRUE(value && histogram);
    ASSERT_TRUE(value->read(w.app).trace() && histogram->read(w.app).trace());
    // Both identities are copied before the saved forms change, so they still name the traces as
    // first drawn when the checks run.
    const application::Uuid value_drawn{value->read(w.app).trace()->id()};
    const application::Uuid histogram_drawn{histogram->read(w.app).trace()->id()};
    // The saved form is set straight on the view, and only the channel's identity in it differs.
    // The saved form and the trace now disagree, which shows which of the two the check consults.
    w.app.update(*value, [&](widgets::ValueWidgetView& v, auto&) {
        wr::PersistedValueWidget saved = v.saved();
        saved.channel.id = renamed;
        v.set_saved(saved);
    });
    w.app.update(*histogram, [&](widgets::HistogramView& v, auto& cx) {
        wr::PersistedHistogramWidget saved = v.saved();
        saved.channel.id = renamed;
        v.set_saved(saved, cx.app());
    });
    for (const WidgetKind kind : {WidgetKind::Value, WidgetKind::Histogram}) {
        const application::Uuid drawn = kind == WidgetKind::Value ? value_drawn : histogram_drawn;
        const auto widget = w.widget_of(kind);
        // The identity of the drawn trace passes and the one from the saved form is refused. A
        // check that read the saved form would give both answers the other way round.
        EXPECT_TRUE(widgets::check_slot_channel(widget, 0, drawn, w.app));
        const auto refused = widgets::check_slot_channel(widget, 0, renamed, w.app);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "The widget channel changed.");
    }
    // The value has one slot: any other is not there to replace.
    EXPECT_TRUE(widgets::check_slot_replaceable(w.widget_of(WidgetKind::Value), 0, w.app));
    const auto gone = widgets::check_slot_replaceable(w.widget_of(WidgetKind::Value), 1, w.app);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(gone.error().message, "Widget channel no longer exists.");
}

// A widget whose settings are open for editing leaves its page busy: every step and the commit
// refuse the change as a changed page configuration, before the widget's own checks run.
TEST(WidgetChannelReplacement, AWidgetOpenForEditingRefusesTheChange) {
    SlotWindow w;
    w.select(1);
    // Kept from before the change was staged, to show that neither the refused step nor the failed
    // commit touched a row.
    const Json before = w.record();
    const auto request = w.request(w.id_of(WidgetKind::Scatter), 1, {{"smoothness", 0.25}});
    auto preparation = root::begin_widget_channel_replacement(request);
    ASSERT_TRUE(preparation);
    ASSERT_FALSE(w.advance(**preparation).final);
    // Opens the settings after a step has already passed, so the refusal has to come from a check
    // that is repeated at later steps. The global names the widget by the bytes of its persisted
    // id, not by its entity id.
    w.app.set_global(OpenSettings{.view = w.widget_of(WidgetKind::Scatter).read(w.app).id().bytes});
    const auto refused = w.advance(**preparation);
    ASSERT_TRUE(refused.final && refused.final->error);
    EXPECT_EQ(refused.final->error->code, ErrorCode::conflict);
    EXPECT_EQ(refused.final->error->message, page_changed);
    const UiCommitStep at_commit = w.commit(**preparation, request);
    ASSERT_EQ(at_commit.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(w.record()["rows"], before["rows"]);
}

// A widget taken off its row after the change was staged (kept alive, as an undo step keeps
// it), or whose row left the page, changed the page the change read: every step and the commit
// answer the revision conflict, which comes before the widget's own checks.
TEST(WidgetChannelReplacement, AWidgetThatLeftItsRowMovedTheRevisionTheChangeRead) {
    // Each case removes the widget in its own way and may hand it back through the second
    // parameter. While the caller holds that entity the widget stays alive, so a refusal cannot be
    // explained by the widget having been destroyed.
    struct Case {
        const char* name;
        std::function<void(SlotWindow&, std::optional<kui::Entity<TelemetryWidget>>&)> remove;
    };
    const std::vector<Case> cases = {
        {"taken off its row",
         [](SlotWindow& w, std::optional<kui::Entity<TelemetryWidget>>& kept) {
             // The row removes by entity id, and the id is taken first because the widget can no
             // longer be looked up once it is off the row.
             const kui::EntityId view = w.widget_of(WidgetKind::Scatter).id();
             w.app.update(*w.widget_row().widgets,
                          [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
                              kept = r.remove_widget(view, false, cx);
                          });
             // A failed assertion leaves only this lambda, which therefore has to return void; the
             // test body would carry on after it.
             ASSERT_TRUE(kept);
         }},
        {"its row removed",
         [](SlotWindow& w, std::optional<kui::Entity<TelemetryWidget>>&) {
             w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 // Takes the page's saved form, drops the widget rows from it and applies it
                 // again, so the widget goes together with its row. The plot rows stay in the
                 // record.
                 PersistedTelemetryPage record = p.to_persisted(cx);
                 std::erase_if(record.rows, [](const auto& row) {
                     return std::holds_alternative<
                         application::records::workspace_document::PersistedTelemetryWidgetRow>(
                         row.value);
                 });
                 p.apply_persisted_page(record, cx);
             });
         }},
    };
    for (const Case& c : cases) {
        SlotWindow w;
        w.select(1);
        const auto request = w.request(w.id_of(WidgetKind::Scatter), 1, {{"smoothness", 0.25}});
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation) << c.name;
        ASSERT_FALSE(w.advance(**preparation).final) << c.name;
        std::optional<kui::Entity<TelemetryWidget>> kept;
        c.remove(w, kept);
        w.settle();
        const auto refused = w.advance(**preparation);
        ASSERT_TRUE(refused.final && refused.final->error) << c.name;
        EXPECT_EQ(refused.final->error->code, ErrorCode::conflict) << c.name;
        // This is the revision conflict and not the page-configuration message, which shows that
        // the revision is compared before the widget is looked for. The details carry the expected
        // revision.
        EXPECT_EQ(refused.final->error->message, "The object changed; inspect it before retrying.")
            << c.name;
        EXPECT_TRUE(refused.final->error->details.contains("expected_revision")) << c.name;
        const UiCommitStep at_commit = w.commit(**preparation, request);
        // Asserted rather than expected, because the error read next is there only when the commit
        // failed.
        ASSERT_EQ(at_commit.kind, UiCommitStep::Kind::failed) << c.name;
        EXPECT_EQ(at_commit.error->message, "The object changed; inspect it before retrying.")
            << c.name;
    }
}

// The laps a widget draws bound its preparation: nine selected laps wait (busy), an explicit
// unit is checked lap by lap, and a table of every loaded outing prepares all of their laps with
// no lap selected.
TEST(WidgetChannelReplacement, PreparesTheLapsTheWidgetDraws) {
    {
        SlotWindow w;
        // Round brackets matter here: they make nine laps of 11, while braces would make a list of
        // the two values 9 and 11. The outing is replaced before the selection, because select()
        // takes its lap handles from it.
        w.outing = testing::make_outing(w.app, "Long", std::vector<std::size_t>(9, 11));
        w.select(9);
        const auto request = w.request(w.id_of(WidgetKind::Scatter), 0, {{"smoothness", 0.5}});
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation);
        // Nine laps are over the limit of eight, so a single step is enough to be refused. The
        // answer is busy with a wait of 250 ms, not a conflict: the same change can be asked again
        // once fewer laps are selected.
        const auto refused = w.advance(**preparation);
        ASSERT_TRUE(refused.final && refused.final->error);
        EXPECT_EQ(refused.final->error->code, ErrorCode::busy);
        EXPECT_EQ(refused.final->error->retry_after_ms, 250U);
        EXPECT_EQ(refused.final->error->message,
                  "Select at most eight laps while adding a plot or widget.");
    }
    {
        SlotWindow w;
        w.select(2);
        const auto request = w.request(w.id_of(WidgetKind::Scatter), 0, {{"display_unit", "g"}});
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation);
        int steps = 0;
        const auto refused = w.prepare(**preparation, steps);
        ASSERT_TRUE(refused.final && refused.final->error);
        EXPECT_EQ(refused.final->error->message,
                  "Select a lap containing this channel before setting an explicit display unit.");
        // One step for the trace and one for each of the two selected laps make three; a smaller
        // count would mean the unit was refused before both laps had been looked at.
        EXPECT_GE(steps, 3) << "refused only after every lap was prepared";
    }
    {
        SlotWindow w;
        const std::string table = w.add_all_laps_table();
        // Used only for the number of rows: the slot's change must neither add nor drop one.
        const Json before = w.record();
        const auto request = w.request(table, 1, {{"smoothness", 0.5}});
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation);
        auto& replacement = dynamic_cast<root::WidgetChannelReplacement&>(**preparation);
        int steps = 0;
        const auto ready = w.prepare(replacement, steps);
        ASSERT_TRUE(ready.ready) << (ready.final && ready.final->error ? ready.final->error->message
                                                                       : "not ready");
        // All three laps of the outing are prepared although none is selected, because the table's
        // scope is every loaded outing.
        EXPECT_EQ(replacement.laps_prepared(), 3U);
        ASSERT_EQ(w.commit(replacement, request).kind, UiCommitStep::Kind::committed);
        EXPECT_EQ(w.record()["rows"].size(), before["rows"].size());
    }
    {
        // A stint draws every lap of the loaded outings, so all of them are prepared.
        SlotWindow w;
        const auto created = w.run(w.widgets, "create",
                                   {{"page", w.page(0).read(w.app).id.to_string()},
                                    {"kind", "stint"},
                                    {"channels", {speed}},
                                    {"row", w.widget_row().id.to_string()}});
        // Asserted, since the request below needs the stint's id and there is nothing to stage
        // without the widget.
        ASSERT_TRUE(created.ok()) << created.message();
        const auto request = w.request(w.id_of(WidgetKind::Stint), 0, {{"smoothness", 0.5}});
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation);
        auto& replacement = dynamic_cast<root::WidgetChannelReplacement&>(**preparation);
        int steps = 0;
        const auto ready = w.prepare(replacement, steps);
        ASSERT_TRUE(ready.ready) << (ready.final && ready.final->error ? ready.final->error->message
                                                                       : "not ready");
        EXPECT_EQ(replacement.laps_prepared(), 3U);
    }
}

// The histogram's and the value's channel and a table's metric take the prepared trace in their
// own views: what waits for release is the trace the view drew with, and a table of every loaded
// outing goes on following the outings loaded after the change.
TEST(WidgetChannelReplacement, HistogramsAndTablesTakeThePreparedTrace) {
    struct Case {
        const char* name;
        WidgetKind kind;
        std::uint64_t slot;
    };
    for (const Case& c :
         {Case{"histogram", WidgetKind::Histogram, 0}, Case{"value", WidgetKind::Value, 0},
          Case{"table of every outing", WidgetKind::Table, 1}}) {
        SlotWindow w;
        w.select(2);
        const std::string id = c.kind == WidgetKind::Table   ? w.add_all_laps_table()
                               : c.kind == WidgetKind::Value ? w.add_value()
                                                             : w.add_histogram();
        w.settle();
        const kui::Entity<TelemetryWidget> widget = w.widget_of(c.kind);
        // The view is kept from before the change: its id is compared after the commit, and the
        // new trace is then read through this same handle, which works only because the view was
        // not replaced.
        const auto view = widget.read(w.app).content;
        ASSERT_TRUE(view) << c.name;
        const auto request = w.request(id, c.slot, {{"smoothness", 0.5}});
        auto preparation = root::begin_widget_channel_replacement(request);
        ASSERT_TRUE(preparation) << c.name;
        auto& replacement = dynamic_cast<root::WidgetChannelReplacement&>(**preparation);
        int steps = 0;
        const auto ready = w.prepare(replacement, steps);
        ASSERT_TRUE(ready.ready) << c.name;
        const UiCommitStep committed = w.commit(replacement, request);
        ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed) << c.name;
        ASSERT_TRUE(replacement.holds_retired()) << c.name;
        // The retired trace must be the one the view drew with. A staged trace here would mean
        // that the prepared one came back and the view kept its old trace.
        EXPECT_FALSE(replacement.retired()->staged()) << c.name;
        EXPECT_TRUE(replacement.retired()->suspended()) << c.name;
        EXPECT_EQ(widget.read(w.app).content->entity_id(), view->entity_id()) << c.name;
        if (c.kind == WidgetKind::Histogram) {
            const auto histogram = view->downcast<widgets::HistogramView>();
            ASSERT_TRUE(histogram->read(w.app).trace()) << c.name;
            // The smoothness of 0.5 exists only in the staged change, so finding it on the view's
            // trace proves that the prepared trace took over.
            EXPECT_EQ(histogram->read(w.app).trace()->style_snapshot().smoothness, 0.5) << c.name;
            // The prepared trace must collect statistics once it is in the view; losing that in
            // the exchange would not show in the smoothness check above.
            EXPECT_TRUE(histogram->read(w.app).trace()->collect_statistics()) << c.name;
            continue;
        }
        if (c.kind == WidgetKind::Value) {
            // The prepared trace draws at once with the laps it prepared: nothing waits for a
            // trace built again from the saved form.
            const auto value = view->downcast<widgets::ValueWidgetView>();
            const std::optional<traces::ChannelTrace>& trace = value->read(w.app).trace();
            ASSERT_TRUE(trace) << c.name;
            EXPECT_EQ(trace->style_snapshot().smoothness, 0.5) << c.name;
            EXPECT_TRUE(trace->collect_statistics()) << c.name;
            EXPECT_FALSE(trace->suspended()) << c.name;
            // Two laps were selected at the start, so two must be drawn, each with its cache
            // already there, without a settle between the commit and this check.
            ASSERT_EQ(trace->drawn_laps().size(), 2U) << c.name;
            for (const traces::TraceLap& lap : trace->drawn_laps())
                EXPECT_TRUE(trace->lap_cache(lap)) << c.name;
            // The cancelled flag sits in cells the trace shares, so work that still holds them can
            // see that its result is no longer wanted.
            EXPECT_TRUE(replacement.retired()->shared_cells()->cancelled.load()) << c.name;
            continue;
        }
        // From here on only the table is left. A second outing is loaded after the commit to show
        // that the exchanged trace did not tie the table to the outings it was prepared against.
        const testing::FixtureOuting later = testing::make_outing(w.app, "Later", {11, 12});
        w.app.update(*files_panel(w.app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, later.outing);
        });
        w.settle();
        const auto table = view->downcast<widgets::TableView>();
        ASSERT_TRUE(table->read(w.app).prepared()) << c.name;
        // One group per outing, not per lap: the first outing has three laps and the later one
        // two, and the table shows two groups.
        EXPECT_EQ(table->read(w.app).prepared()->groups.size(), 2U) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
