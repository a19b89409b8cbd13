#pragma once
// The events state of one telemetry page: its event configuration (detectors, whether markers
// show, the marker filter), the results its detectors produced for the loaded outings, and the
// bookkeeping that decides when those results are prepared again. The inputs' handles are
// compared by identity (a replaced handle is a change even when its contents are equal); the
// prepared detector list is compared by its contents.
//
// The preparation itself (detector scripts resolved, then one run per outing and enabled
// detector, off the UI thread) is page_events_preparation; this header holds the state it works
// on, its invalidations and the trigger that starts it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/events/detector_results.hpp"
#include "kelvanor-desk/events/event_sources.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {

using PageEventConfigHandle =
    std::shared_ptr<const application::records::workspace_document::PageEventConfig>;

// A detector whose script resolved: what a run executes. An entry of the prepared list is none
// when the detector's script could not be resolved or read; the reason is shown on its card.
struct PreparedDetector {
    application::Uuid id{};
    telemetry::scripting::ScriptedMathChannel script{};
    std::string name{};  // prefix of the ids of the events it produces
    friend bool operator==(const PreparedDetector&, const PreparedDetector&) = default;
};
using PreparedDetectors = std::shared_ptr<const std::vector<std::optional<PreparedDetector>>>;

// Whether two prepared lists hold the same detectors, entry by entry: a list prepared again
// from other inputs that resolves to the same scripts is no change.
bool same_prepared_detectors(const PreparedDetectors& a, const PreparedDetectors& b);

// The identities of a run's inputs, compared to tell the next run that nothing changed.
struct PreparationInputs {
    PageEventConfigHandle configuration{};
    LibraryScripts library{};
    std::shared_ptr<const telemetry::scripting::ScriptSettings> settings{};
    friend bool operator==(const PreparationInputs&, const PreparationInputs&) = default;
};

// A run that ends with nothing changed holds the next one off this long.
inline constexpr std::chrono::milliseconds unchanged_preparation_delay{250};

struct PageEvents {
    kui::Instant stamp{};
    std::optional<PreparationInputs> last_inputs{};
    bool pending = false;
    bool started = false;
    PageEventConfigHandle configuration =
        std::make_shared<const application::records::workspace_document::PageEventConfig>();
    DetectorResultsHandle results = std::make_shared<DetectorResults>();
    PreparedDetectors prepared{};
    // The page's script settings, which the detectors' inputs read.
    std::shared_ptr<const telemetry::scripting::ScriptSettings> settings =
        std::make_shared<const telemetry::scripting::ScriptSettings>();
    std::uint64_t generation = 0;
    std::vector<kui::Subscription> observers{};

    // Generation + 1, stamp now and the results replaced; the prepared detectors stay. It asks
    // for the results anew, so it also ends the hold of a reset.
    void invalidate_results(kui::Context<PageEvents>& cx);
    // Generation + 1, the results emptied and the prepared detectors and last run's inputs
    // dropped; the state is then pending: no run starts until the results are next invalidated.
    void reset_results(kui::Context<PageEvents>& cx);
    // Stores new script settings and marks the state changed; the results stay. The next
    // preparation resolves the detectors with them and invalidates only when a detector's
    // resolved script changed (it keeps the settings its inputs declare), so a setting that no
    // detector reads leaves the events drawn as they were.
    void set_script_settings(std::shared_ptr<const telemetry::scripting::ScriptSettings> settings,
                             kui::Context<PageEvents>& cx);
    // Stores the configuration, then invalidates or only marks the state changed.
    void set_configuration(PageEventConfigHandle configuration, bool invalidate,
                           kui::Context<PageEvents>& cx);

    // The sources of this page over the loaded outings.
    std::vector<EventSource> sources(const kui::App& app) const;
};

// Whether the trigger may start a run now: none started or pending, detectors configured and
// the stamp passed.
bool preparation_due(const PageEvents& state, kui::Instant now);

// Creates the state of a page with the observers of its inputs: a change of the loaded outings or
// the script library stamps it now and notifies it; the lap selection, lap data updates and the
// cursor's axis stamp it or, where what the detectors produced may have changed, invalidate it.
kui::Entity<PageEvents> create_page_events(kui::App& app);

// The configuration a page holds, brought into its events state: a changed detector list
// invalidates the results; new script settings or a change of the marker settings only mark the
// state changed (the preparation that follows runs again what the change reaches).
void sync_page_event_config(
    const kui::Entity<PageEvents>& state,
    const application::records::workspace_document::PageEventConfig& configuration,
    const std::shared_ptr<const telemetry::scripting::ScriptSettings>& settings, kui::App& app);

// The trigger, called by the page at each drawing: starts the preparation job when it is due
// and the application bridge exists.
void start_preparation_if_due(const kui::Entity<PageEvents>& state, kui::App& app);

}  // namespace kelvanor::desk
