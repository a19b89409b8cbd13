#pragma once
// The preview of the script open in the editor: the outings it can replay on, the chosen outing
// and laps, the input overrides, the run in flight and the answer of the latest one. A run
// replays the editor's text (saved or not) in the analysis worker and hands its decoded answer
// back through the entity's weak handle; each run has its own cancel token and generation, so
// clearing the run (a new choice, Shift+F5) makes a late answer harmless. UI thread only.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <array>

#include <asio/any_io_executor.hpp>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-desk-model/math_channels/preview_result.hpp"
#include "kelvanor-desk/scripts_window/preview_channel_catalog.hpp"
#include "kelvanor-desk/scripts_window/preview_lap_catalog.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* preview_no_outings_message = "No outings are available for preview.";
inline constexpr const char* preview_service_unavailable_message =
    "The preview service is unavailable. Restart Kelvanor and try again.";
inline constexpr const char* preview_choose_channel_message = "Choose a channel to aggregate.";
inline constexpr const char* preview_no_recorded_channels_message =
    "This outing has no recorded channels.";
inline constexpr const char* preview_no_lap_ranges_message = "No laps are available to aggregate.";
inline constexpr std::size_t preview_max_points = 256;

struct PreviewOuting {
    std::string name;
    application::Uuid id;
};
using PreviewOutings = std::shared_ptr<const std::vector<PreviewOuting>>;
using PreviewOutcome =
    std::expected<std::shared_ptr<const PreviewResult>, application::ApplicationError>;

// Where previews run: the analysis service on its loop and the registry of published outings.
// Tests set it as a global; otherwise it is the application bridge's.
struct ScriptPreviewLink {
    asio::any_io_executor executor;
    application::AnalysisService service;
    std::shared_ptr<application::TelemetrySources> sources;
};
std::optional<ScriptPreviewLink> script_preview_link(const kui::App& app);

// The pane's close button was pressed: the editor that shows the pane hides and stops it.
struct PreviewCloseRequested {};

struct ScriptPreview {
    // Slot 0 holds the laps of the outing, slot 1 those of a reference outing elsewhere.
    std::array<LapCatalog, 2> lap_catalogs;
    std::string script_path;
    std::string lap_label;
    std::string reference_lap_label;
    kui::WeakEntity<orsolt::ui::InputState> editor_text;
    std::string message;
    InputControls input_controls = std::make_shared<const std::vector<InputControl>>();
    PreviewOutings outings = std::make_shared<const std::vector<PreviewOuting>>();
    application::JobToken cancel_token;
    std::map<std::string, application::Json, std::less<>> input_overrides;
    std::set<std::string, std::less<>> out_of_range_inputs;
    std::uint64_t input_generation = 0;
    std::shared_ptr<const PreviewResult> result;
    std::uint64_t generation = 0;
    std::optional<application::Uuid> outing;
    std::optional<application::Uuid> lap;
    std::optional<application::Uuid> reference_lap;
    std::optional<application::Uuid> reference_outing;
    bool failed_busy = false;
    bool run_when_outings_arrive = false;
    bool running = false;
    bool outings_loading = false;
    // The channel an aggregation script is evaluated over.
    std::optional<telemetry::ChannelName> aggregation_channel;
    // The aggregation's channel lists: those of `channels_outing`, replaced whole by each load.
    std::string channel_message;
    std::optional<telemetry::ChannelName> speed_mapping;
    SharedList<RecordedChannel> recorded_channels =
        std::make_shared<const std::vector<RecordedChannel>>();
    SharedList<PredefinedChannel> predefined_channels =
        std::make_shared<const std::vector<PredefinedChannel>>();
    application::JobToken channel_cancel_token;
    std::uint64_t channel_generation = 0;
    std::optional<application::Uuid> channels_outing;
    bool channels_loading = false;

    static ScriptPreview make(std::string script_path,
                              kui::WeakEntity<orsolt::ui::InputState> editor_text);

    // True when the library lists the script, not as a module, as an aggregation.
    bool aggregation(const kui::App& app) const;
    // Ends the run in flight (its token raised, the generation moved on) and clears its outcome.
    void clear_run(kui::Context<ScriptPreview>& cx);
    void reset_input_controls(kui::Context<ScriptPreview>& cx);
    void cancel_run(kui::Context<ScriptPreview>& cx);
    // The pane was hidden: every load and the run end.
    void stop(kui::Context<ScriptPreview>& cx);
    // Ignored while running or while an input is out of range; without an outing the run waits
    // for the outing list.
    void request_run(kui::Context<ScriptPreview>& cx);
    void load_outings(kui::Context<ScriptPreview>& cx);
    void apply_outing_list(
        std::expected<std::vector<PreviewOuting>, application::ApplicationError> answer,
        kui::Context<ScriptPreview>& cx);
    // Checks the run's prerequisites (each missing one said in words), then starts the run.
    void start_preview(kui::Context<ScriptPreview>& cx);
    // A run's end; the outcome of a cleared or superseded run is dropped.
    void apply_run_result(PreviewOutcome outcome, std::uint64_t run_generation,
                          kui::Context<ScriptPreview>& cx);
    // None removes the override ("Reset to automatic").
    void set_input_override(const std::string& name, std::optional<application::Json> value,
                            kui::Context<ScriptPreview>& cx);
    void choose_outing(const application::Uuid& id, kui::Context<ScriptPreview>& cx);
    // Sets the outing the reference lap comes from (none: the source outing), which drops the
    // reference lap and the last run and loads that outing's laps.
    void choose_reference_outing(std::optional<application::Uuid> id,
                                 kui::Context<ScriptPreview>& cx);
    void start_aggregation(const kui::Entity<orsolt::ui::InputState>& text,
                           kui::Context<ScriptPreview>& cx);
    // (Re)loads the outing's channels from the worker; the lists of the same outing stay shown
    // until the answer arrives, those of another outing go at once.
    void load_aggregation_channels(kui::Context<ScriptPreview>& cx);
    // A load's end: a superseded load is dropped; a loaded list keeps the chosen channel when it
    // still holds it, else takes the speed mapping, else the first channel.
    void apply_aggregation_channels(
        std::expected<AggregationChannels, application::ApplicationError> outcome,
        std::uint64_t load_generation, kui::Context<ScriptPreview>& cx);
    void choose_aggregation_channel(telemetry::ChannelName channel,
                                    kui::Context<ScriptPreview>& cx);
    // A number field's report (canonical unit): none or the default removes the override,
    // another number becomes {"number": x}; a number outside the input's bounds holds the run
    // back until it is corrected.
    void set_number_argument(const std::string& name, std::optional<double> value,
                             kui::Context<ScriptPreview>& cx);
    // None is the whole outing (for the lap) or no reference.
    void choose_lap(std::optional<LapChoice> choice, bool reference,
                    kui::Context<ScriptPreview>& cx);

    // The slot the reference picker reads: slot 1 only for a reference outing elsewhere.
    std::size_t reference_slot() const;
    void load_lap_catalog(bool reference, std::uint64_t offset, kui::Context<ScriptPreview>& cx);
    void reload_lap_catalogs(kui::Context<ScriptPreview>& cx);
    void apply_lap_catalog_page(std::size_t slot, std::uint64_t slot_generation,
                                std::uint64_t offset,
                                std::expected<LapCatalogPage, application::ApplicationError> page,
                                kui::Context<ScriptPreview>& cx);
};

// When the preview goes, its channel and lap loads end (tokens raised, generations moved on, none
// left loading) and its lap pages, channel lists and last result are freed on a background thread.
void release_preview_in_background(kui::Context<ScriptPreview>& cx);

// The outings of the published list of loaded sources: items whose "id" is a UUID, named by
// their "name" ("Outing" without one, cut to 320 characters).
std::vector<PreviewOuting> read_preview_outings(const application::Json& listed);
std::expected<std::vector<PreviewOuting>, application::ApplicationError> list_preview_outings(
    const std::shared_ptr<application::TelemetrySources>& sources);

}  // namespace kelvanor::desk
