#pragma once
// The event settings of a page, prepared before the assistant's navigation shows them in the
// Settings dialog: a background job checks the page's marker filter and the sizes the assistant
// may cause, and prepares one card per detector (its offered event scripts and its current one);
// the UI thread then builds the page's controls one piece per step: the container (the rules'
// editor, bound to the page's events), each rule's type box, its four inputs and the rule itself,
// the detector list and each card's script chooser. The finished controls are what the Settings
// dialog shows for the page, as if it had made them itself. Every step first checks that the page
// still exists and that neither its event settings nor the published script library changed
// since the start (the library by identity: a rescan with the same content counts as a change;
// the page's settings by the events state's shared copy and by their saved form).
//
// Refusals (busy with 250 ms unless said): more than 16 loaded outings "Open Page settings in
// Kelvanor when more than 16 outings are loaded."; more than 16 detectors or 256 library scripts
// "Open Page settings in Kelvanor for more than 16 detectors or 256 library scripts."; a script
// path over 4096 bytes or a declared name over 1024 "Open Page settings in Kelvanor for unusually
// long script names."; a step before the job delivered "Page controls are still being
// prepared."; conflict "The Settings page was removed." and "Page settings or the script library
// changed during preparation."; the marker filter's own refusal; cancelled "The job was
// cancelled.". UI thread only, but for the job.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/events/detector_script_combobox.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/settings/page_events_entry.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t event_settings_outing_limit = 16;
inline constexpr std::size_t event_settings_detector_limit = 16;
inline constexpr std::size_t event_settings_script_limit = 256;
inline constexpr std::size_t event_settings_path_limit = 4096;
inline constexpr std::size_t event_settings_name_limit = 1024;

// The background job's answer: the filter alternatives in order and the prepared cards.
struct EventSettingsJobOutput {
    std::vector<application::records::widgets::EventFilter> alternatives;
    std::vector<DetectorScriptChoices> cards;
};

// The event scripts a detector card offers: the library's event scripts by their declared
// names, the detector's own script added when the library lacks it, so that a detector whose
// script vanished still shows what it uses, sorted by label.
DetectorScriptChoices prepare_detector_card(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScripts& library);

class EventSettingsPreparation {
  public:
    // Checks the outing limit, takes the snapshots and starts the job.
    static std::expected<EventSettingsPreparation, application::ApplicationError> start(
        const kui::Entity<TelemetryPage>& page, kui::App& app);
    EventSettingsPreparation(EventSettingsPreparation&&) = default;
    EventSettingsPreparation& operator=(EventSettingsPreparation&&) = default;
    // Cancels a job still running.
    ~EventSettingsPreparation();

    // While the job has not delivered.
    bool job_running() const;
    // One unit of work: false while work remains, true once the controls are complete (and
    // after). The controls are made for `window`, where the dialog shows them.
    std::expected<bool, application::ApplicationError> step(kui::Window& window, kui::App& app);
    // The check made at the start of every step.
    std::expected<kui::Entity<TelemetryPage>, application::ApplicationError> validate(
        kui::App& app) const;
    // The prepared controls; only after a step answered true.
    SharedPageEventsEntry finish();

    // What the preparation shares with others, handed over so that it can be let go of piece by
    // piece: the page's event settings copy, the library snapshot and the job, cancelled (a turn
    // of it may still be running on the pool until it has delivered).
    struct SharedParts {
        std::shared_ptr<const void> configuration;
        std::shared_ptr<const void> library;
        std::shared_ptr<const void> job;
        std::function<bool()> job_delivered;
    };
    SharedParts take_shared_parts();

    struct Job;

  private:
    EventSettingsPreparation() = default;
    void build_rule_piece(kui::Window& window, kui::App& app);
    void add_card(const kui::Entity<TelemetryPage>& page, kui::Window& window, kui::App& app);

    kui::WeakEntity<TelemetryPage> page_;
    // The page's event settings at the start, as saved; and the events state's shared copy.
    application::Json configuration_;
    PageEventConfigHandle configuration_handle_;
    LibraryScripts library_;
    std::shared_ptr<Job> job_;
    std::optional<EventSettingsJobOutput> output_;
    std::size_t next_alternative_ = 0;
    std::size_t next_card_ = 0;
    // The controls being built, and the editors made so far of the rule being built.
    SharedPageEventsEntry controls_;
    std::optional<FilterRuleEditors> building_;
    bool complete_ = false;
};

}  // namespace kelvanor::desk
