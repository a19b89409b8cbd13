#pragma once
// What every trace a structural command builds is built against: the selected laps (the
// reference first when it is selected), or for a widget that draws every loaded outing all of
// their enabled laps, with the identity of each lap's current data, the reference lap, the
// active track, the cursor's x-axis and the unit system. A command captures
// them once, at its first preparation step, and only compares them afterwards: before every
// later step and before its commit, so a trace is never committed against laps or a context the
// others were not built for. UI thread only.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"

namespace kelvanor::desk::root {

inline constexpr std::size_t construction_lap_limit = 8;

// Which laps a capture takes: the selected ones (plots and most widgets), or every enabled lap
// of every loaded outing (a widget drawing all laps).
enum class ConstructionLapScope : std::uint8_t { selected, all_loaded_outings };

struct ConstructionLap {
    LapHandle lap;
    std::optional<std::uint64_t> data_identity;  // none while the lap has no data
};

struct ChannelConstructionInputs {
    std::vector<ConstructionLap> laps;
    std::optional<ConstructionLap> reference;
    std::optional<std::uint64_t> track;  // the active track's generation; none without one
    CursorAxis x_axis = CursorAxis::track_distance;
    UnitSet unit_system = UnitSet::Metric;
};

// busy "Select at most eight laps while adding a plot or widget." past eight selected laps;
// for every loaded outing, unavailable without a files panel and the files panel's busy refusal
// past its bounds.
std::expected<ChannelConstructionInputs, application::ApplicationError>
capture_channel_construction_inputs(const kui::App& app,
                                    ConstructionLapScope scope = ConstructionLapScope::selected);

// The light check between steps: the same track, x-axis, unit system, laps in the same order
// with the same data, and the same reference with the same data.
bool channel_construction_inputs_current(
    const ChannelConstructionInputs& inputs, const kui::App& app,
    ConstructionLapScope scope = ConstructionLapScope::selected);

// Every lap (and the reference) still has its data and reads from sources that are complete:
// a lap gone is the page configuration conflict, a source still written is busy.
std::expected<void, application::ApplicationError> require_completed_sources(
    const ChannelConstructionInputs& inputs, const kui::App& app);

// The first call captures and checks completeness into the slot; later calls capture afresh,
// pass on what that capture refuses (busy past its bounds), and refuse with the page
// configuration conflict when the inputs moved.
std::expected<void, application::ApplicationError> capture_or_verify_channel_construction_inputs(
    std::optional<ChannelConstructionInputs>& slot, const kui::App& app,
    ConstructionLapScope scope = ConstructionLapScope::selected);

// The first call captures and checks completeness into the slot, as above; later calls run only
// the light check, so inputs that moved are a changed page whatever a capture would say.
std::expected<void, application::ApplicationError> capture_or_check_channel_construction_inputs(
    std::optional<ChannelConstructionInputs>& slot, const kui::App& app);

// Nothing captured passes; else a fresh capture of the selected laps (its refusals passed on)
// compared as above, without storing anything.
std::expected<void, application::ApplicationError> verify_channel_construction_inputs(
    const std::optional<ChannelConstructionInputs>& inputs, const kui::App& app);

}  // namespace kelvanor::desk::root
