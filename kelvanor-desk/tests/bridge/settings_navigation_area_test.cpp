#include "kelvanor-desk/bridge/settings_navigation_area.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/settings_navigation_feature.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/shell/workspace_history_window.hpp"
#include "orsolt-ui/root/modal_state.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/workspace_probes.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;
using namespace std::chrono_literals;

std::optional<SettingsTab> open_tab(DeskBridgeWindow& w) {
    const auto open = open_settings_of(w.test_app.window(w.handle), w.app);
    return open ? std::optional(open->tab) : std::nullopt;
}

// The assistant opens the Settings dialog on a tab, moves it to another, and closes it; the
// area follows each step and a stale revision changes nothing.
TEST(SettingsNavigationCommit, OpensMovesAndClosesTheSettingsDialog) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    application::SettingsNavigationFeature feature;
    Json view = w.document("settings_navigation");
    EXPECT_TRUE(view["dialog"].is_null());
    EXPECT_EQ(view["blocked_by_other_modal"], false);

    struct Case {
        const char* operation;
        Json arguments;
        std::string refusal;
        std::optional<SettingsTab> after;
    };
    const std::vector<Case> cases = {
        {"open", {{"tab", "assistants"}}, "", SettingsTab::assistants},
        {"open", {{"tab", "general"}}, "", SettingsTab::general},
        {"open",
         {{"tab", "assistants"}, {"expected_revision", 0}},
         "The object changed; inspect it before retrying.",
         SettingsTab::general},
        {"close", Json::object(), "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto done = w.run(feature, c.operation, c.arguments);
        EXPECT_EQ(done.ok() ? std::string() : done.message(), c.refusal) << c.operation;
        EXPECT_EQ(open_tab(w), c.after) << c.operation;
        w.settle();
        const Json now = w.document("settings_navigation");
        EXPECT_EQ(now["dialog"].is_null(), !c.after) << c.operation;
        if (done.ok()) {
            EXPECT_EQ(done.result->revision, now["revision"]) << c.operation;
        }
    }
}

// Undo while the Settings dialog is the one modal of the main window dismisses it and takes the
// step; with another dialog over it both stay open and nothing is undone.
TEST(SettingsNavigationCommit, AHistoryStepDismissesTheSettingsDialogWhenItIsTheOneModal) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    (void)open_last_workspace(w.app);  // the history records changes of the open workspace
    attach_workspace_history(w.app, w.handle);
    w.settle();
    w.test_app.advance_clock(history_quiet_time);
    w.app.update(w.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& s, kui::Context<AppSettings>& cx) {
                     set_unit_set(s, cx, UnitSet::Imperial);
                 });
    w.test_app.advance_clock(2 * history_quiet_time);
    w.settle();
    ASSERT_EQ(testing::undo_steps(w.app), 1U);
    kui::Window& window = w.test_app.window(w.handle);
    const auto dialogs = [&] { return orsolt::ui::Root::read(window, w.app).dialog_count(); };
    const auto units = [&] { return read_app_settings(w.app).unit_set; };

    open_settings_window(SettingsTab::general, window, w.app);
    w.settle();
    ASSERT_EQ(dialogs(), 1U);
    History::step(w.app, HistoryDirection::backward, w.handle);
    w.settle();
    EXPECT_EQ(dialogs(), 0U);
    EXPECT_EQ(units(), UnitSet::Metric) << "the step is taken once the dialog is dismissed";
    History::step(w.app, HistoryDirection::forward, w.handle);
    w.settle();
    ASSERT_EQ(units(), UnitSet::Imperial);

    open_settings_window(SettingsTab::general, window, w.app);
    open_form_dialog(
        [](kui::Window&, kui::App&) {
            DialogForm form;
            form.title = "Confirm";
            return form;
        },
        window, w.app);
    w.settle();
    ASSERT_EQ(dialogs(), 2U);
    History::step(w.app, HistoryDirection::backward, w.handle);
    w.settle();
    EXPECT_EQ(dialogs(), 2U) << "a confirmation over the Settings is never dismissed";
    EXPECT_EQ(units(), UnitSet::Imperial);
}

// The assistant's navigation staged as the service stages it and driven as the UI command loop
// drives it, a poll per turn until it is ready and then the commit, without drawing the window.
struct StagedNavigation {
    application::UiCommitRequest request;
    std::unique_ptr<UiPreparation> preparation;

    StagedNavigation(DeskBridgeWindow& w, Json arguments) {
        application::SettingsNavigationFeature feature;
        arguments["expected_revision"] = w.document("settings_navigation")["revision"];
        auto staged = feature.prepare_commit(
            w.published(),
            {.feature = "settings_navigation", .operation = "open", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        request = {.feature = "settings_navigation",
                   .operation = "open",
                   .arguments = arguments,
                   .expected_revision = arguments["expected_revision"],
                   .prepared = std::move(*staged)};
        auto stage = find_ui_feature_adapter(w.app, "settings_navigation")->staged(request);
        EXPECT_TRUE(stage);
        preparation = std::move(*stage);
    }
    std::optional<UiCommitStep> run(DeskBridgeWindow& w) {
        std::optional<UiCommitStep> step;
        for (int turn = 0; turn < 100 && !step; ++turn) {
            w.test_app.run_until_parked();
            (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
                if (preparation->waiting())
                    return;
                auto advanced = preparation->advance(window, app);
                if (advanced.final)
                    step = std::move(advanced.final);
                else if (advanced.ready)
                    step = preparation->commit(request, window, app);
            });
        }
        return step;
    }
};

// The Page tab opens with the page's controls prepared and handed to the dialog before it is
// first drawn; its drawing then shows them as they are, making none of its own.
TEST(SettingsNavigationCommit, ThePageTabOpensWithItsControlsPreparedAndShowsThem) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    application::records::script_settings::SavedDetector detector;
    detector.script_name = "lift.luau";
    w.app.update(w.page(0), [&](TelemetryPage& page, auto& cx) {
        page.events.detectors.push_back(detector);
        page.events.marker_filter = {EventFilter{.text = "Pit"}};
        cx.notify();
    });
    StagedNavigation navigation(w, {{"tab", "page"}});
    const auto step = navigation.run(w);
    ASSERT_TRUE(step && step->kind == UiCommitStep::Kind::committed);
    EXPECT_EQ(open_tab(w), SettingsTab::page);
    const SettingsViewRef view = settings_view_of(w.test_app.window(w.handle), w.app);
    ASSERT_TRUE(view && view->page_controls) << "handed over with the commit";
    const SharedPageEventsEntry prepared = view->page_controls;
    EXPECT_EQ(prepared->page.id(), w.page(0).id());
    ASSERT_EQ(prepared->rules.read(w.app).rules.size(), 1U);
    ASSERT_TRUE(prepared->detector_scripts);
    ASSERT_EQ(prepared->detector_scripts->size(), 1U);
    const DetectorScriptField& card = prepared->detector_scripts->front();
    ASSERT_TRUE(card.combobox);
    EXPECT_EQ((*card.combobox->scripts)[0].script_name, "lift.luau");
    const kui::EntityId chooser = card.combobox->state.id();

    const std::uint64_t revision = step->revision_after(w.app);

    w.settle();
    ASSERT_EQ(view->page_controls, prepared) << "the dialog draws the prepared controls";
    ASSERT_EQ(prepared->detector_scripts->size(), 1U);
    EXPECT_EQ(prepared->detector_scripts->front().combobox->state.id(), chooser);
    const Json published = w.document("settings_navigation");
    EXPECT_EQ(published["page_controls_prepared"], true);
    EXPECT_EQ(published["page"], w.page(0).read(w.app).id.to_string());
    EXPECT_EQ(published["revision"], revision) << "the drawing changed nothing the area shows";
}

// The loop times each step of the Page tab's preparation under the steps taken before it: the
// poll that starts the preparation and its first slice under 0, each later slice under the
// slices before it.
TEST(SettingsNavigationCommit, ThePageTabsPreparationStepsAreTimedAsSettingsControlSteps) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    application::SettingsNavigationFeature feature;
    const auto done = w.run(feature, "open", {{"tab", "page"}});
    ASSERT_TRUE(done.ok()) << done.message();
    const auto phase = static_cast<std::size_t>(application::UiStepPhase::settings_control);
    EXPECT_NE(w.tracker->ui_steps.phase_peaks.at(phase).load(), 0u);
    std::vector<std::uint64_t> counts;
    // Held while it is walked: a loop over a member of the temporary summary would read it freed.
    const Json summary = w.tracker->ui_steps.summary();
    for (const auto& step : summary.at("largest_steps"))
        if (step["phase"] == "settings_control")
            counts.push_back(step["location"].get<std::uint64_t>());
    std::sort(counts.begin(), counts.end());
    ASSERT_GE(counts.size(), 2u) << "the start and a slice at least";
    std::vector<std::uint64_t> expected = {0};
    for (std::uint64_t slices = 0; expected.size() < counts.size(); ++slices)
        expected.push_back(slices);
    EXPECT_EQ(counts, expected);
}

// When both the area and the page moved before the commit, the commit tells the moved area, as
// every poll does: the assistant inspects again before anything else.
TEST(SettingsNavigationCommit, ACommitTellsAMovedAreaBeforeAMovedPage) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    kui::Window& window = w.test_app.window(w.handle);
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.add_basic_telemetry_page(win, cx);
                     view.select_page(view.pages().at(0).sequence, win, cx);
                 });
    });
    w.settle();
    StagedNavigation navigation(w, {{"tab", "page"}});
    bool ready = false;
    for (int turn = 0; turn < 100 && !ready; ++turn) {
        w.test_app.run_until_parked();
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& app) {
            if (navigation.preparation->waiting())
                return;
            auto advanced = navigation.preparation->advance(win, app);
            ASSERT_FALSE(advanced.final) << advanced.final->error->message;
            ready = advanced.ready;
        });
    }
    ASSERT_TRUE(ready);

    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.select_page(view.pages().at(1).sequence, win, cx);
                 });
    });
    orsolt::ui::Root::update(
        window, w.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [](orsolt::ui::Dialog dialog, kui::Window&, kui::App&) { return dialog; }, win, cx);
        });
    w.settle();
    std::optional<UiCommitStep> step;
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& app) {
        step = navigation.preparation->commit(navigation.request, win, app);
    });
    ASSERT_TRUE(step && step->error);
    EXPECT_EQ(step->error->message, "The object changed; inspect it before retrying.");
    EXPECT_FALSE(open_tab(w));
}

// Controls the dialog made itself, when the person showed the Page tab, are the page's controls
// as much as prepared ones: the assistant sees them held, and its navigation back to the Page
// tab prepares nothing again, so neither the bound on loaded outings that a preparation keeps
// applies nor are the dialog's controls replaced.
TEST(SettingsNavigationCommit, ControlsTheDialogMadeItselfAreHeldAndKeptByTheNavigation) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    kui::Window& window = w.test_app.window(w.handle);
    open_settings_window(SettingsTab::page, window, w.app, w.page(0).id());
    w.test_app.run_until_parked();
    EXPECT_EQ(w.document("settings_navigation")["page_controls_prepared"], false) << "not drawn";
    const auto& requests = w.app.global<PublicationRequests>();
    ASSERT_FALSE(requests.is_pending("settings_navigation"));
    w.settle();
    EXPECT_TRUE(requests.is_pending("settings_navigation")) << "the drawn controls are told";
    EXPECT_EQ(w.document("settings_navigation")["page_controls_prepared"], true);
    const SettingsViewRef view = settings_view_of(window, w.app);
    ASSERT_TRUE(view && view->page_controls);
    const SharedPageEventsEntry made = view->page_controls;

    ASSERT_TRUE(show_settings_tab(SettingsTab::general, window, w.app));
    w.settle();
    auto outings = std::make_shared<std::vector<kui::Entity<LoadedOuting>>>();
    for (int i = 0; i < 17; ++i)
        outings->push_back(w.app.new_entity_with(LoadedOuting{}));
    w.app.set_global(
        WorkspaceHooks{.loaded_outings = [outings](const kui::App&) { return *outings; }});
    application::SettingsNavigationFeature feature;
    const auto done = w.run(feature, "open", {{"tab", "page"}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(open_tab(w), SettingsTab::page);
    EXPECT_EQ(view->page_controls, made);

    // A page whose controls the dialog does not hold is prepared, within the bound.
    ASSERT_TRUE(close_settings_window(window, w.app));
    w.settle();
    const auto refused = w.run(feature, "open", {{"tab", "page"}});
    EXPECT_EQ(refused.message(),
              "Open Page settings in Kelvanor when more than 16 outings are loaded.");
}

// Once the Page tab's navigation is answered, what its preparation shared with the page is let
// go of by its follow-up steps, one piece per step, never all at once on the commit.
TEST(SettingsNavigationCommit, APreparedPageTabLetsGoOfWhatItHeldStepByStepAfterTheReply) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    const auto& events_state = w.page(0).read(w.app).events_state;
    ASSERT_TRUE(events_state);
    const PageEventConfigHandle configuration = events_state->read(w.app).configuration;
    ASSERT_TRUE(configuration);
    const long alone = configuration.use_count();

    application::SettingsNavigationFeature feature;
    const Json arguments = {{"tab", "page"},
                            {"expected_revision", w.document("settings_navigation")["revision"]}};
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "settings_navigation", .operation = "open", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{.feature = "settings_navigation",
                                               .operation = "open",
                                               .arguments = arguments,
                                               .expected_revision = arguments["expected_revision"],
                                               .prepared = std::move(*staged)};
    auto stage = find_ui_feature_adapter(w.app, "settings_navigation")->staged(request);
    ASSERT_TRUE(stage);
    UiPreparation& preparation = **stage;
    std::optional<UiCommitStep> step;
    for (int turn = 0; turn < 100 && !step; ++turn) {
        w.test_app.run_until_parked();
        (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
            if (preparation.waiting())
                return;
            auto advanced = preparation.advance(window, app);
            if (advanced.final)
                step = std::move(advanced.final);
            else if (advanced.ready)
                step = preparation.commit(request, window, app);
        });
    }
    ASSERT_TRUE(step && step->kind == UiCommitStep::Kind::committed);
    EXPECT_GT(configuration.use_count(), alone) << "the preparation shares the page's settings";

    preparation.on_replied();
    int steps = 0;
    for (; preparation.has_steps() && steps < 10; ++steps) {
        EXPECT_GT(configuration.use_count(), alone) << "released before step " << steps;
        preparation.run_step(w.app);
        w.test_app.run_until_parked();
    }
    EXPECT_GE(steps, 1);
    EXPECT_FALSE(preparation.has_steps());
    EXPECT_EQ(configuration.use_count(), alone);
    EXPECT_EQ(open_tab(w), SettingsTab::page);
}

// Closing the dialog through the assistant retires its Page controls in the steps after the
// reply, so that none of them stays held by the closed dialog; the marker rules' editor is taken
// apart handle by handle, not dropped whole.
TEST(SettingsNavigationCommit, ClosingRetiresThePageControlsAfterTheReply) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    kui::Window& window = w.test_app.window(w.handle);
    open_settings_window(SettingsTab::page, window, w.app, w.page(0).id());
    w.settle();
    const SettingsViewRef view = settings_view_of(window, w.app);
    ASSERT_TRUE(view && view->page_controls) << "the Page tab made its controls";
    const std::weak_ptr<PageEventsEntry> controls = view->page_controls;
    const kui::Entity<FilterEditor> rules = view->page_controls->rules;
    for (int rule = 0; rule < 2; ++rule)
        w.app.update(rules, [&](FilterEditor& editor, kui::Context<FilterEditor>& cx) {
            editor.add_empty_rule(window, cx);
        });
    w.settle();
    ASSERT_EQ(rules.read(w.app).rules.size(), 2U);
    application::SettingsNavigationFeature feature;
    const auto done = w.run(feature, "close", Json::object());
    ASSERT_TRUE(done.ok()) << done.message();
    // The steps run one per turn; on a loaded machine the reply's work may reach them late.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!controls.expired() && std::chrono::steady_clock::now() < limit) {
        w.test_app.advance_clock(std::chrono::milliseconds(25));
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(open_tab(w));
    EXPECT_TRUE(controls.expired());
    EXPECT_FALSE(view->page_controls);
    EXPECT_TRUE(rules.read(w.app).rules.empty()) << "every rule was let go of";
    EXPECT_TRUE(rules.read(w.app).pending_editors.empty());
    EXPECT_FALSE(rules.read(w.app).pending_handle);
}

// Every step of the Page tab's preparation checks the area first: once the area has moved on
// (here a dialog opened), the next step ends the command before anything more is prepared.
TEST(SettingsNavigationCommit, APreparationStepAfterTheAreaMovedOnEndsTheCommand) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    application::SettingsNavigationFeature feature;
    const Json arguments = {{"tab", "page"},
                            {"expected_revision", w.document("settings_navigation")["revision"]}};
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "settings_navigation", .operation = "open", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{.feature = "settings_navigation",
                                               .operation = "open",
                                               .arguments = arguments,
                                               .expected_revision = arguments["expected_revision"],
                                               .prepared = std::move(*staged)};
    auto stage = find_ui_feature_adapter(w.app, "settings_navigation")->staged(request);
    ASSERT_TRUE(stage);
    UiPreparation& preparation = **stage;
    auto advance = [&] {
        UiPreparation::Advance advanced;
        (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
            advanced = preparation.advance(window, app);
        });
        return advanced;
    };
    const auto first = advance();
    ASSERT_FALSE(first.final) << first.final->error->message;
    ASSERT_FALSE(first.ready) << "the page's event settings are prepared step by step";

    kui::Window& window = w.test_app.window(w.handle);
    orsolt::ui::Root::update(
        window, w.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [](orsolt::ui::Dialog dialog, kui::Window&, kui::App&) { return dialog; }, win, cx);
        });
    w.settle();
    const auto second = advance();
    ASSERT_TRUE(second.final);
    ASSERT_TRUE(second.final->error);
    EXPECT_EQ(second.final->error->message, "The object changed; inspect it before retrying.");
    EXPECT_FALSE(open_tab(w));
}

// A commit that reaches the UI without the request its preparation made is refused, and the
// dialog stays as it was.
TEST(SettingsNavigationCommit, ACommitWithoutItsPreparationIsRefused) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    const auto done = w.commit({.feature = "settings_navigation",
                                .operation = "open",
                                .arguments = {{"tab", "general"}},
                                .expected_revision = w.document("settings_navigation")["revision"],
                                .prepared = std::nullopt});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(done.error().message, "Missing Settings navigation preparation.");
    EXPECT_FALSE(open_tab(w));
}

// The Page tab configures a page: with no page in the workspace the open is refused and no
// dialog opens.
TEST(SettingsNavigationCommit, ThePageTabWithNoPageToConfigureIsRefused) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.apply_recorded_layout(root::LayoutRecord{}, window, cx);
                 });
    });
    w.settle();
    ASSERT_TRUE(w.root().pages().empty());
    application::SettingsNavigationFeature feature;
    const auto done = w.run(feature, "open", {{"tab", "page"}});
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.result.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(done.message(), "There is no page to configure.");
    EXPECT_FALSE(open_tab(w));
}

// Another modal dialog keeps the assistant from navigating, and the person's own closing of the
// Settings dialog is published.
TEST(SettingsNavigationCommit, AnotherDialogBlocksAndAClosedDialogIsPublished) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    application::SettingsNavigationFeature feature;
    kui::Window& window = w.test_app.window(w.handle);
    open_settings_window(SettingsTab::general, window, w.app);
    w.settle();
    EXPECT_FALSE(w.document("settings_navigation")["dialog"].is_null());
    ASSERT_TRUE(close_settings_window(window, w.app));
    w.settle();
    EXPECT_TRUE(w.document("settings_navigation")["dialog"].is_null());

    orsolt::ui::Root::update(
        window, w.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [](orsolt::ui::Dialog dialog, kui::Window&, kui::App&) { return dialog; }, win, cx);
        });
    w.settle();
    EXPECT_EQ(w.document("settings_navigation")["blocked_by_other_modal"], true);
    const auto done = w.run(feature, "open", {{"tab", "general"}});
    EXPECT_EQ(done.message(), "Finish the other open dialog before navigating Settings.");
    EXPECT_FALSE(open_tab(w));
}

// A dialog that opens after the command was admitted holds the commit back, the job telling
// that it waits for a dialog, until the dialog closes; the dialog came and went meanwhile, so the
// commit then finds the area moved on and changes nothing.
TEST(SettingsNavigationCommit, ADialogOpenedAfterAdmissionHoldsTheCommitUntilItCloses) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    application::SettingsNavigationFeature feature;
    kui::Window& window = w.test_app.window(w.handle);
    const Json area = w.document("settings_navigation");
    const Json arguments = {{"tab", "general"}, {"expected_revision", area["revision"]}};
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "settings_navigation", .operation = "open", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;

    orsolt::ui::Root::update(
        window, w.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [](orsolt::ui::Dialog dialog, kui::Window&, kui::App&) { return dialog; }, win, cx);
        });
    w.settle();
    application::UiCommitRequest request{.feature = "settings_navigation",
                                         .operation = "open",
                                         .arguments = arguments,
                                         .expected_revision = area["revision"].get<std::uint64_t>(),
                                         .prepared = std::move(*staged)};
    auto reply = request.reply;
    auto timing = request.timing;
    ASSERT_EQ(w.requests->try_push(request), application::PushResult::pushed);
    w.loop->wake();
    for (int turn = 0; turn < 40; ++turn) {
        w.test_app.run_until_parked();
        w.test_app.advance_clock(5ms);
    }
    EXPECT_FALSE(reply->try_pop().has_value()) << "held back while the other dialog is open";
    EXPECT_TRUE(timing->waiting_for_dialog.load());
    EXPECT_FALSE(open_tab(w));

    orsolt::ui::Root::update(
        window, w.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.close_dialog(win, cx);
        });
    std::optional<application::UiCommitResult> result;
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!result && std::chrono::steady_clock::now() < give_up) {
        w.test_app.run_until_parked();
        result = reply->try_pop();
        w.test_app.advance_clock(5ms);
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().message, "The object changed; inspect it before retrying.");
    EXPECT_FALSE(timing->waiting_for_dialog.load());
    EXPECT_FALSE(open_tab(w));
}

void open_plain_dialog(orsolt::ui::Root& root, kui::Window& window,
                       kui::Context<orsolt::ui::Root>& cx) {
    root.open_dialog([](orsolt::ui::Dialog dialog, kui::Window&, kui::App&) { return dialog; },
                     window, cx);
}

// Every change of what the area keeps takes a revision of its own, however many come between two
// publications, while the area is queued once and published under the last: a dialog opened and
// closed again counts twice, another dialog over dialogs that block already counts, and only a
// report or a page that changes nothing counts nothing.
TEST(SettingsNavigationRevision, EveryChangeTakesARevisionOfItsOwn) {
    using Step = std::function<void(DeskBridgeWindow&, kui::Window&)>;
    const auto in_one_update =
        [](std::function<void(orsolt::ui::Root&, kui::Window&, kui::Context<orsolt::ui::Root>&)>
               change) {
            return [change](DeskBridgeWindow& w, kui::Window& window) {
                orsolt::ui::Root::update(window, w.app, change);
            };
        };
    const Step settings_and_a_confirmation = [](DeskBridgeWindow& w, kui::Window& window) {
        open_settings_window(SettingsTab::general, window, w.app);
        w.settle();
        orsolt::ui::Root::update(window, w.app, open_plain_dialog);
    };
    const auto set_page = [](SettingsPage page) {
        return [page](DeskBridgeWindow& w, kui::Window& window) {
            set_settings_page(*settings_view_of(window, w.app), page, window, w.app);
        };
    };
    struct Case {
        const char* name;
        Step setup;
        Step change;
        std::uint64_t counted;
    };
    const std::vector<Case> cases = {
        {"two dialogs opened and one closed in one update", [](auto&, auto&) {},
         in_one_update([](orsolt::ui::Root& root, kui::Window& window, auto& cx) {
             open_plain_dialog(root, window, cx);
             open_plain_dialog(root, window, cx);
             root.close_dialog(window, cx);
         }),
         3},
        {"a dialog opened and closed again in one update", [](auto&, auto&) {},
         in_one_update([](orsolt::ui::Root& root, kui::Window& window, auto& cx) {
             open_plain_dialog(root, window, cx);
             root.close_dialog(window, cx);
         }),
         2},
        {"a third dialog over the Settings and a confirmation", settings_and_a_confirmation,
         in_one_update(open_plain_dialog), 1},
        {"a close with no dialog open", [](auto&, auto&) {},
         in_one_update([](orsolt::ui::Root& root, kui::Window& window, auto& cx) {
             root.close_dialog(window, cx);
         }),
         0},
        {"Keyboard shortcuts to Units, both General",
         [&](DeskBridgeWindow& w, kui::Window& window) {
             open_settings_window(SettingsTab::general, window, w.app);
             w.settle();
             set_page(SettingsPage::Shortcuts)(w, window);
         },
         set_page(SettingsPage::Units), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskBridgeWindow w;
        install_settings_window(w.app);
        kui::Window& window = w.test_app.window(w.handle);
        c.setup(w, window);
        w.settle();
        const Json before = w.document("settings_navigation");
        c.change(w, window);
        EXPECT_EQ(w.scheduler->is_pending("settings_navigation"), c.counted > 0);
        const Json after = w.document("settings_navigation");
        EXPECT_EQ(after["revision"].get<std::uint64_t>(),
                  before["revision"].get<std::uint64_t>() + c.counted);
    }
}

// Starting without the main window in the window catalog is a broken start-up order: the
// Settings navigation could not name the window, and the program stops.
TEST(SettingsNavigationRevision, StartingWithoutTheMainWindowInTheCatalogStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kui::TestApp test_app;
            auto scheduler = PublicationScheduler::create(
                test_app.app(), std::make_shared<PublicationJobs>(8),
                application::Responsiveness::create(), kui::WindowHandle{});
            add_settings_navigation_publication(test_app.app(), *scheduler, kui::WindowHandle{});
        },
        "registered main window");
}

// The Settings dialog is published under the identity the windows area gives the main window's
// top dialog; a sheet opened over it keeps the assistant from navigating.
TEST(SettingsNavigationCommit, TheDialogIsNamedAsTheWindowsAreaNamesItAndASheetBlocks) {
    DeskBridgeWindow w;
    install_settings_window(w.app);
    kui::Window& window = w.test_app.window(w.handle);
    open_settings_window(SettingsTab::general, window, w.app);
    w.settle();
    const auto top = orsolt::ui::Root::read(window, w.app).top_dialog_id();
    ASSERT_TRUE(top);
    const auto named = top_dialog_identity(w.app, w.handle, *top);
    ASSERT_TRUE(named);
    EXPECT_EQ(w.document("settings_navigation")["dialog"], named->to_string());
    EXPECT_EQ(w.document("settings_navigation")["blocked_by_other_modal"], false);

    orsolt::ui::Root::update(
        window, w.app,
        [](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_sheet([](orsolt::ui::Sheet sheet, kui::Window&, kui::App&) { return sheet; },
                            orsolt::ui::SheetPlacement::Top, win, cx);
        });
    w.settle();
    EXPECT_EQ(w.document("settings_navigation")["blocked_by_other_modal"], true);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

bool click_text(testing::DeskBridgeWindow& w, std::string_view wanted) {
    w.test_app.draw(w.handle);
    for (const kui::TextPrimitive* text :
         w.test_app.window(w.handle).scene().all<kui::TextPrimitive>()) {
        if (text->line.text() != wanted)
            continue;
        const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        w.settle();
        return true;
    }
    return false;
}

// The person's own switch of the Settings window's page is asked to be published, and is, under
// a new revision, with the page the dialog configures.
TEST(SettingsNavigationCommit, APageChosenInTheSettingsWindowIsPublished) {
    testing::DeskBridgeWindow w;
    install_settings_window(w.app);
    open_settings_window(SettingsTab::general, w.test_app.window(w.handle), w.app);
    w.settle();
    Json before = w.published_now("settings_navigation");
    ASSERT_EQ(before["tab"], "general");
    const auto& requests = w.app.global<PublicationRequests>();

    const std::string page_id = w.page(0).read(w.app).id.to_string();
    struct Case {
        std::string label;
        const char* tab;
    };
    const std::vector<Case> cases = {
        {"Vehicle", "satellite_view"}, {"AI assistants", "assistants"}, {"General", "general"}};
    for (const Case& c : cases) {
        ASSERT_FALSE(requests.is_pending("settings_navigation")) << c.label;
        ASSERT_TRUE(click_text(w, c.label)) << c.label;
        EXPECT_TRUE(requests.is_pending("settings_navigation")) << c.label;
        const Json after = w.published_now("settings_navigation");
        EXPECT_EQ(after["tab"], c.tab) << c.label;
        EXPECT_EQ(after["page"], page_id) << c.label;
        EXPECT_GT(after["revision"].get<std::uint64_t>(), before["revision"].get<std::uint64_t>())
            << c.label;
        EXPECT_EQ(after, w.document("settings_navigation")) << c.label;
        before = after;
    }
}

}  // namespace
}  // namespace kelvanor::desk
