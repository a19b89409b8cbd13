#include "kelvanor-desk/bridge/settings_navigation_area.hpp"

#include <limits>

#include "bridge/settings_navigation_state.hpp"
#include "kelvanor-application/features/settings_navigation_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "kelvanor-desk/settings/event_settings_preparation.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/telemetry/navigation_release.hpp"
#include "orsolt-ui/root/root.hpp"
#include "settings/settings_cleanup_bounds.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace sn = application::records::settings_navigation;

SettingsTab settings_tab_of(sn::Tab tab) {
    switch (tab) {
        case sn::Tab::general:
            return SettingsTab::general;
        case sn::Tab::satellite_view:
            return SettingsTab::satellite_view;
        case sn::Tab::assistants:
            return SettingsTab::assistants;
        case sn::Tab::script_settings:
            return SettingsTab::script_settings;
        case sn::Tab::page:
            return SettingsTab::page;
    }
    return SettingsTab::general;
}

// Whether the open Settings dialog holds the Page tab's controls of the page it configures.
bool holds_page_controls(kui::Window& window, kui::App& app) {
    const SettingsViewRef shown = settings_view_of(window, app);
    const auto page = settings_target_page(window, app);
    return shown && page && shown->page_controls && shown->page_controls->page.id() == page->id();
}

Json write_navigation(const sn::View& view) {
    return application::write_value<application::Record<sn::View>>(view);
}

// The UI thread copies the view; the service thread writes it.
PreparedPublication prepare_navigation(kui::App& app) {
    return {.feature = std::string(settings_navigation_area),
            .write = [view = settings_navigation_view(app)] {
                return std::expected<Json, std::string>(write_navigation(view));
            }};
}

std::uint64_t navigation_revision_now(const kui::App& app) {
    return settings_navigation_view(app).revision;
}

// Admission again on the UI thread, as the area stands now (a dialog may have opened
// meanwhile), and for a close whether the assistant may retire the Settings window's controls.
std::optional<ApplicationError> check_navigation_now(std::optional<sn::Tab> tab,
                                                     std::uint64_t expected_revision,
                                                     kui::Window& window, kui::App& app) {
    if (auto admitted = application::check_settings_navigation_admission(
            settings_navigation_view(app), expected_revision);
        !admitted)
        return std::move(admitted.error());
    if (!tab && !settings_controls_within_cleanup_bounds(window, app))
        return ApplicationError::retry_later(ErrorCode::busy, cleanup_capacity_text, 250);
    return std::nullopt;
}

UiCommitStep commit_navigation(const application::UiCommitRequest& request, kui::Window& window,
                               kui::App& app) {
    auto target = request.prepared
                      ? request.prepared->attached.as<application::SettingsNavigationTarget>()
                      : nullptr;
    if (!target || !settings_navigation_installed(app)) {
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::invalid_arguments, "Missing Settings navigation preparation."));
    }
    const sn::View now = settings_navigation_view(app);
    if (auto refused = check_navigation_now(target->tab, request.expected_revision, window, app))
        return UiCommitStep::failed(std::move(*refused));
    bool changed = false;
    if (!target->tab) {
        changed = close_settings_window(window, app);
    } else {
        changed = !now.tab || *now.tab != *target->tab;
        open_settings_window(settings_tab_of(*target->tab), window, app);
    }
    // Read once the commit's effects have run: a dialog that opened is registered by then.
    return UiCommitStep::committed(changed, navigation_revision_now);
}

// Opening the Page tab prepares the page's event settings first, a piece per step, and hands
// them to the dialog with the commit; any other navigation commits at once. Once answered, what
// the preparation held is let go of one piece per follow-up step.
class SettingsNavigationStage final : public UiPreparation {
  public:
    SettingsNavigationStage(std::optional<sn::Tab> tab, std::uint64_t expected_revision)
        : tab_(tab), expected_revision_(expected_revision) {}

    bool waiting() const override { return events_ && events_->job_running(); }

    void on_replied() override {
        if (!events_)
            return;
        auto parts = events_->take_shared_parts();
        auto rest = std::make_shared<EventSettingsPreparation>(std::move(*events_));
        events_.reset();
        if (!committed_) {
            release_.held = {std::move(parts.configuration), std::move(parts.library),
                             std::move(parts.job)};
            release_.working_state = std::move(rest);
            return;
        }
        release_.state = NavigationState::committed;
        if (parts.job) {
            release_.first_pending =
                PendingHandle{.handle = std::move(parts.job),
                              .finished = [delivered = std::move(parts.job_delivered)](kui::App&) {
                                  return delivered();
                              }};
        }
        release_.third = std::move(parts.configuration);
        release_.payload = std::move(rest);
        release_.payload_companion = std::move(parts.library);
    }
    bool has_steps() const override {
        return navigation_release_pending(release_) || !retired_.empty();
    }
    void run_step(kui::App& app) override {
        if (navigation_release_pending(release_))
            return release_navigation_preparation_step(release_, app);
        // The last page's rule editor is taken apart one handle per step; its controls go once
        // nothing of it is left.
        bool emptied = true;
        app.update(retired_.back()->rules,
                   [&](FilterEditor& editor, kui::Context<FilterEditor>& cx) {
                       emptied = editor.release_next(cx);
                   });
        if (emptied)
            retired_.pop_back();
    }

    // The Page tab's preparation steps taken so far, under which the loop times the next one.
    std::optional<StepProgress> step_progress() const override {
        return StepProgress{.phase = application::UiStepPhase::settings_control,
                            .counter = steps_taken_};
    }

    Advance advance(kui::Window& window, kui::App& app) override {
        // Every poll first checks that what it prepares for still holds.
        if (auto refused = validate(window, app))
            return {.final = UiCommitStep::failed(std::move(*refused))};
        if (!started_) {
            started_ = true;
            // A dialog that already holds the page's controls shows them as they are.
            if (tab_ != sn::Tab::page || holds_page_controls(window, app))
                return {.ready = true};
            const auto page = settings_target_page(window, app);
            if (!page)
                return {.final = UiCommitStep::failed(ApplicationError::make(
                            ErrorCode::unavailable, "There is no page to configure."))};
            captured_ = page->id();
            auto started = EventSettingsPreparation::start(*page, app);
            if (!started)
                return {.final = UiCommitStep::failed(std::move(started.error()))};
            events_.emplace(std::move(*started));
            return {};
        }
        if (!events_)
            return {.ready = true};
        if (steps_taken_ < std::numeric_limits<std::uint16_t>::max())
            ++steps_taken_;
        auto stepped = events_->step(window, app);
        if (!stepped)
            return {.final = UiCommitStep::failed(std::move(stepped.error()))};
        return {.ready = *stepped};
    }

    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override {
        if (auto refused = validate(window, app))
            return UiCommitStep::failed(std::move(*refused));
        UiCommitStep step = commit_navigation(request, window, app);
        // A closed dialog's Page controls are retired by the follow-up steps, a piece per step.
        if (!tab_ && step.kind == UiCommitStep::Kind::committed)
            retired_ = take_settings_page_controls(app);
        if (!events_ || step.kind != UiCommitStep::Kind::committed)
            return step;
        // The prepared controls are part of what the area shows, counted before the commit's
        // revision is read.
        hand_over_controls(events_->finish(), window, app);
        committed_ = true;
        return step;
    }

  private:
    // The dialog shows the prepared controls for the page they were prepared for, unless it made
    // its own meanwhile; controls it does not take are let go of by the follow-up steps.
    void hand_over_controls(SharedPageEventsEntry controls, kui::Window& window, kui::App& app) {
        const SettingsViewRef view = settings_view_of(window, app);
        if (view && !view->page_controls && view->workspace_page == captured_) {
            view->page_controls = std::move(controls);
            note_settings_page(*view, window, app);
            return;
        }
        retired_.push_back(std::move(controls));
    }

    // Before every poll and the commit: the area as the request saw it first, then what was
    // prepared for it.
    std::optional<ApplicationError> validate(kui::Window& window, kui::App& app) {
        if (settings_navigation_installed(app))
            if (auto refused = check_navigation_now(tab_, expected_revision_, window, app))
                return refused;
        return check_prepared(window, app);
    }

    // The controls were prepared for one page: a Settings dialog now showing another, or a
    // workspace whose page went away, would receive controls of the wrong page.
    std::optional<ApplicationError> check_prepared(kui::Window& window, kui::App& app) {
        if (captured_) {
            const auto page = settings_target_page(window, app);
            if (!page || page->id() != *captured_)
                return ApplicationError::make(ErrorCode::conflict,
                                              "The Settings page changed during preparation.");
        }
        if (events_) {
            if (auto page = events_->validate(app); !page)
                return std::move(page.error());
        }
        return std::nullopt;
    }

    std::optional<sn::Tab> tab_;
    std::uint64_t expected_revision_ = 0;
    bool started_ = false;
    std::uint16_t steps_taken_ = 0;
    // The page the Page tab's controls are prepared for.
    std::optional<kui::EntityId> captured_;
    std::optional<EventSettingsPreparation> events_;
    bool committed_ = false;
    NavigationPreparation release_;
    std::vector<SharedPageEventsEntry> retired_;
};

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> prepare_navigation_commit(
    const application::UiCommitRequest& request) {
    auto target = request.prepared
                      ? request.prepared->attached.as<application::SettingsNavigationTarget>()
                      : nullptr;
    if (!target)
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Missing Settings navigation preparation."));
    return std::make_unique<SettingsNavigationStage>(target->tab, request.expected_revision);
}

}  // namespace

void add_settings_navigation_publication(kui::App& app, PublicationScheduler& scheduler,
                                         kui::WindowHandle main_window,
                                         application::SharedLatestRevision latest) {
    scheduler.add_recipe(settings_navigation_area, prepare_navigation);
    install_settings_navigation_state(app, main_window, std::move(latest));
    scheduler.schedule(settings_navigation_area);
}

namespace {

// Whether a navigation may be committed in the window now: with no dialog and no sheet shown it
// may; otherwise only while the Settings dialog the navigation recorded is the one modal there.
// A dialog that opened after the command was admitted makes the command wait for it.
bool settings_dialog_guard(kui::Window& window, kui::App& app) {
    if (window.root().empty())
        return true;
    const orsolt::ui::Root& root = orsolt::ui::Root::read(window, app);
    if (root.dialogs().empty() && !root.sheet_open())
        return true;
    return settings_dialog_is_sole_modal(window, app);
}

}  // namespace

void add_settings_navigation_commit_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "settings_navigation", {.staged = prepare_navigation_commit});
    add_ui_modal_guard(app, "settings_navigation", settings_dialog_guard);
}

}  // namespace kelvanor::desk
