/*
 * Builds the controls for a page's event rules and detector cards in small pieces. start() takes a
 * snapshot of the page's event configuration and the script library, then queues a pool job that
 * checks them and prepares one card's script choices per run. step() takes the job's answer and
 * builds at most one piece per call: the entry, then the rules, then the script choosers. Each
 * step first compares the page and library with the snapshots and returns a conflict if they
 * differ. finish() hands over the controls once step() has returned true; take_shared_parts()
 * cancels a job still held and gives up the shared handles.
 */
#include "kelvanor-desk/settings/event_settings_preparation.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <tuple>
#include <utility>

#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "settings/page_detector_cards.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::ErrorCode;
using application::records::script_settings::SavedDetector;
using application::records::widgets::EventFilter;
using application::records::workspace_document::PageEventConfig;

namespace {

constexpr std::uint64_t retry_ms = 250;

// Used both for an unfinished job and for inputs over a limit, so only the message tells the two
// apart.
ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, retry_ms);
}

ApplicationError too_many_outings() {
    return busy("Open Page settings in Kelvanor when more than 16 outings are loaded.");
}
ApplicationError too_many_scripts() {
    return busy(
        "Open Page settings in Kelvanor for more than 16 detectors or 256 library scripts.");
}
ApplicationError names_too_long() {
    return busy("Open Page settings in Kelvanor for unusually long script names.");
}

std::size_t loaded_outing_count(const kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return hooks && hooks->loaded_outings ? hooks->loaded_outings(app).size() : 0;
}

bool names_within_limits(const PageEventConfig& configuration, const LibraryScripts& library) {
    if (library) {
        for (const auto& script : *library) {
            if (script->file_name.size() > event_settings_path_limit)
                return false;
            // A script without meta has no label to measure and is held to the file name limit
            // only. A size equal to the limit passes.
            if (script->meta && script->meta->name.size() > event_settings_name_limit)
                return false;
        }
    }
    return std::none_of(configuration.detectors.begin(), configuration.detectors.end(),
                        [](const SavedDetector& detector) {
                            return detector.script_name &&
                                   detector.script_name->size() > event_settings_path_limit;
                        });
}

// The first failure is the answer. The counts come before the names, so the loops over the names
// run over a bounded number of entries.
std::expected<void, ApplicationError> check_job_inputs(const PageEventConfig& configuration,
                                                       const LibraryScripts& library) {
    // The marker filter is checked as the page's events settings over every source would be.
    if (auto valid = validate_event_filter_alternatives(configuration.marker_filter); !valid)
        return std::unexpected(std::move(valid.error()));
    const std::size_t scripts = library ? library->size() : 0;
    if (configuration.detectors.size() > event_settings_detector_limit ||
        scripts > event_settings_script_limit)
        return std::unexpected(too_many_scripts());
    if (!names_within_limits(configuration, library))
        return std::unexpected(names_too_long());
    return {};
}

// The page's event settings as they are saved: what a change of them changes.
application::Json written_configuration(const PageEventConfig& configuration) {
    // validate() compares this JSON with a later one, so a field that is not written here does not
    // count in that comparison.
    application::Json out = application::Json::object();
    application::write_declared_fields(PageEventConfig::spec(), configuration, out);
    return out;
}

}  // namespace

// Needs no window or app, so both the pool job and the drawing code can call it. Only library
// scripts of kind Events are offered; a script without meta is left out.
DetectorScriptChoices prepare_detector_card(const SavedDetector& detector,
                                            const LibraryScripts& library) {
    std::vector<ScriptChoice> offered;
    if (library) {
        for (const auto& script : *library) {
            if (script->meta && script->meta->kind == telemetry::scripting::ScriptKind::Events)
                offered.push_back({.script_name = script->file_name, .label = script->meta->name});
        }
    }
    std::optional<DetectorScript> current;
    if (detector.script_name) {
        current = DetectorScript{.script_name = *detector.script_name, .stored_label = {}};
        // The copy names the row only when it is a copy of that very file.
        if (detector.script && detector.script->file_name_text() == detector.script_name)
            current->stored_label = *detector.script->name;
    }
    DetectorScriptChoices card = detector_script_choices(std::move(offered), current);
    // The name is copied before the sort, because card.chosen is an index and the sort moves the
    // rows. With the labels Wheel and Brake and chosen at 0, the sort puts Brake first and chosen
    // becomes 1.
    const std::optional<std::string> chosen =
        card.chosen ? std::optional(card.scripts[*card.chosen].script_name) : std::nullopt;
    std::sort(card.scripts.begin(), card.scripts.end(),
              [](const ScriptChoice& a, const ScriptChoice& b) {
                  // Scripts that share a label are ordered by file name, so their order does not
                  // depend on the library's.
                  return std::tie(a.label, a.script_name) < std::tie(b.label, b.script_name);
              });
    if (chosen) {
        const auto at =
            std::find_if(card.scripts.begin(), card.scripts.end(),
                         [&](const ScriptChoice& s) { return s.script_name == *chosen; });
        card.chosen = static_cast<std::size_t>(at - card.scripts.begin());
    }
    return card;
}

using EventSettingsAnswer = std::expected<EventSettingsJobOutput, ApplicationError>;

namespace {

// The job on the pool, one detector's card per run: between two cards it hands the pool back,
// so that other background work goes on meanwhile, and a cancelled job stops at the next card.
struct CardPreparation {
    // The job's own copy, since the page may be edited while the pool works; validate() notices
    // such an edit at the next step.
    PageEventConfig configuration;
    LibraryScripts library;
    application::JobToken token;
    BackgroundDelivery<EventSettingsAnswer> deliver;
    EventSettingsJobOutput output;
    bool checked = false;
    std::size_t next = 0;
};

// One run of the job: the inputs' checks first, then one card; false once it has answered.
bool prepare_next_card(CardPreparation& job) {
    // The first run does the checks and goes on to the first card. Three detectors take four runs:
    // a card in each of the first three and the answer in the fourth. With no detectors the first
    // run answers.
    if (!std::exchange(job.checked, true)) {
        if (auto checked = check_job_inputs(job.configuration, job.library); !checked) {
            job.deliver(std::unexpected(std::move(checked.error())));
            return false;
        }
    }
    // Checked before every card and once more before the answer.
    if (auto running = application::ensure_job_not_cancelled(job.token); !running) {
        job.deliver(std::unexpected(std::move(running.error())));
        return false;
    }
    if (job.next == job.configuration.detectors.size()) {
        job.output.alternatives = job.configuration.marker_filter;
        job.deliver(std::move(job.output));
        return false;
    }
    // Cards are appended in detector order, so cards[i] belongs to detectors[i]; add_card() relies
    // on that.
    job.output.cards.push_back(
        prepare_detector_card(job.configuration.detectors[job.next], job.library));
    ++job.next;
    return true;
}

// Each run queues the next and moves the job's pointer into it, so the job's state lives as long
// as the chain of runs. The pool is held by reference and has to outlive them.
void run_card_preparation(std::shared_ptr<CardPreparation> job, kui::BackgroundExecutor& pool) {
    pool.run([job = std::move(job), &pool]() mutable {
        try {
            if (!prepare_next_card(*job))
                return;
        } catch (...) {
            return;  // the job ends without an answer: its delivery goes unused
        }
        run_card_preparation(std::move(job), pool);
    });
}

}  // namespace

// The preparation's background task, shared with what lets go of it after the reply.
struct EventSettingsPreparation::Job {
    BackgroundTask<EventSettingsAnswer> task;
    bool delivered() const { return task.completed(); }
};

// The outing limit is refused here, before anything is copied or queued. The other limits are
// checked on the pool, and their errors come back through step().
std::expected<EventSettingsPreparation, ApplicationError> EventSettingsPreparation::start(
    const kui::Entity<TelemetryPage>& page, kui::App& app) {
    if (loaded_outing_count(app) > event_settings_outing_limit)
        return std::unexpected(too_many_outings());
    EventSettingsPreparation state;
    const TelemetryPage& held = page.read(app);
    state.page_ = page.downgrade();
    state.configuration_ = written_configuration(held.events);
    if (held.events_state)
        state.configuration_handle_ = held.events_state->read(app).configuration;
    state.library_ = current_library_scripts(app);
    // The bridge counts the job among its running background work until the job has ended.
    std::shared_ptr<std::atomic<std::uint64_t>> running;
    if (const auto* bridge = app.try_global<ApplicationBridge>();
        bridge && bridge->running_background_work) {
        running = bridge->running_background_work;
        // Counted before the job is spawned, since it may end at any time after that. The callback
        // below takes the one off again and holds the counter itself, so it does not go through
        // the bridge.
        running->fetch_add(1);
    }
    kui::BackgroundExecutor& pool = app.background();
    state.job_ = std::make_shared<Job>(Job{
        .task = BackgroundTask<EventSettingsAnswer>::spawn_elsewhere(
            pool,
            [&](application::JobToken token, BackgroundDelivery<EventSettingsAnswer> deliver) {
                run_card_preparation(
                    std::make_shared<CardPreparation>(CardPreparation{.configuration = held.events,
                                                                      .library = state.library_,
                                                                      .token = std::move(token),
                                                                      .deliver = std::move(deliver),
                                                                      .output = {},
                                                                      .checked = false,
                                                                      .next = 0}),
                    pool);
            },
            [running] {
                if (running)
                    running->fetch_sub(1);
            })});
    return state;
}

// Dropping the job's task cancels it.
EventSettingsPreparation::~EventSettingsPreparation() = default;

// Turns false on delivery, before step() has taken the answer, so a caller can wait on it and then
// step again.
bool EventSettingsPreparation::job_running() const {
    return !output_ && job_ && !job_->delivered();
}

std::expected<kui::Entity<TelemetryPage>, ApplicationError> EventSettingsPreparation::validate(
    kui::App& app) const {
    const auto page = page_.upgrade();
    if (!page)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, "The Settings page was removed."));
    const TelemetryPage& held = page->read(app);
    // A page that now has no events state passes this test and is judged by the other two
    // comparisons.
    const bool same_handle =
        !held.events_state || held.events_state->read(app).configuration == configuration_handle_;
    if (!same_handle || written_configuration(held.events) != configuration_ ||
        current_library_scripts(app) != library_)
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "Page settings or the script library changed during preparation."));
    return *page;
}

// False asks for another call, true means ready, and a busy error means the job has not answered
// yet. With an answer waiting, no filter alternatives, two detectors and no chooser list in the
// new entry, the calls give answer, entry, list, card, card, and the sixth returns true.
std::expected<bool, ApplicationError> EventSettingsPreparation::step(kui::Window& window,
                                                                     kui::App& app) {
    // Checked even when complete, so a change after the last piece still gives a conflict instead
    // of true.
    auto page = validate(app);
    if (!page)
        return std::unexpected(std::move(page.error()));
    if (complete_)
        return true;
    if (!output_) {
        auto answer = job_->task.try_take();
        // Only an empty poll keeps job_ for another try; every other outcome releases it.
        if (!answer && answer.error() == BackgroundPoll::empty)
            return std::unexpected(busy("Page controls are still being prepared."));
        job_.reset();
        if (!answer)
            return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, "Page controls were not prepared."));
        if (!*answer)
            return std::unexpected(std::move(answer->error()));
        output_ = std::move(**answer);
        return false;
    }
    if (!controls_) {
        controls_ = create_empty_page_events_entry(*page, window, app);
        return false;
    }
    if (building_) {
        build_rule_piece(window, app);
        return false;
    }
    if (next_alternative_ < output_->alternatives.size()) {
        building_.emplace();
        return false;
    }
    // Made even when there are no cards, because page_detectors_control() makes all choosers
    // afresh when the list is missing.
    if (!controls_->detector_scripts) {
        controls_->detector_scripts.emplace();
        return false;
    }
    if (next_card_ < output_->cards.size()) {
        add_card(*page, window, app);
        return false;
    }
    complete_ = true;
    return true;
}

// One piece of the rule being built: its type box, then each of its four inputs, then the rule
// itself, which joins the rules' editor.
void EventSettingsPreparation::build_rule_piece(kui::Window& window, kui::App& app) {
    EventFilter& alternative = output_->alternatives[next_alternative_];
    const kui::Entity<FilterEditor>& editor = controls_->rules;
    if (building_->make_next(alternative, editor.read(app).available, window, app))
        return;
    // Reached once make_next() has no piece left. The alternative is moved out of the output, so
    // next_alternative_ has to advance with it, and the reset below lets step() begin the next
    // rule.
    app.update(editor, [&](FilterEditor& rules, kui::Context<FilterEditor>& cx) {
        rules.add_rule(FilterRule::create(std::move(alternative), std::move(*building_), app), cx);
    });
    building_.reset();
    ++next_alternative_;
}

// The card's script chooser over the choices the job prepared for its detector.
void EventSettingsPreparation::add_card(const kui::Entity<TelemetryPage>& page, kui::Window& window,
                                        kui::App& app) {
    const std::size_t index = next_card_++;
    // page_detectors_control() replaces all choosers when these keys differ from the page's
    // detectors, so each card adds its key in order. step() has just validated the configuration,
    // which keeps the index within the page's detectors.
    controls_->detector_script_keys.push_back(
        page.read(app).events.detectors.at(index).script_name);
    // The field keeps the library its choices were made from, so drawing does not renew them until
    // the library changes.
    controls_->detector_scripts->push_back(make_detector_script_field(
        page, index, std::move(output_->cards[index]), library_, window, app));
}

// Call only after step() has returned true. The controls are moved out, so a second call returns
// null.
SharedPageEventsEntry EventSettingsPreparation::finish() {
    if (!complete_)
        telemetry::fail_invariant("the event settings were finished before they were prepared");
    return std::exchange(controls_, nullptr);
}

// Belongs at the end of the preparation's life, as it empties the handles that validate()
// compares. A job whose answer was not taken is cancelled.
EventSettingsPreparation::SharedParts EventSettingsPreparation::take_shared_parts() {
    if (job_)
        job_->task.token().cancel();
    std::shared_ptr<Job> job = std::exchange(job_, nullptr);
    // Holds the job weakly, so asking does not keep it alive. It answers true when there was no
    // job, when the job is gone and when it has delivered.
    std::function<bool()> delivered = [weak = std::weak_ptr<Job>(job)] {
        const auto job = weak.lock();
        return !job || job->delivered();
    };
    return {.configuration = std::exchange(configuration_handle_, nullptr),
            .library = std::exchange(library_, nullptr),
            .job = std::move(job),
            .job_delivered = std::move(delivered)};
}

}  // namespace kelvanor::desk
