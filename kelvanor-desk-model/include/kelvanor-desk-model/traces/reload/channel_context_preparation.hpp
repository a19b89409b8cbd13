#pragma once
// Rebuilding every channel trace for a new analysis context (a track command's new laps, or live
// follow mode moving to new live laps) in the background of a staged change: one replacement per
// trace, its lap caches warmed one lap per call, everything checked again just before the commit.
// Until the reload batch commits, the visible traces stay as they were; dropping the preparation
// discards every replacement.
//
// UI thread only. Each step does at most one owner query, one trace visit and two lap checks, or
// one cache step.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/responsiveness/ui_step_ring.hpp"
#include "kelvanor-desk-model/traces/reload/reload_batch.hpp"

namespace kelvanor::desk::traces {

using application::ApplicationError;
using SharedLaps = std::shared_ptr<const std::vector<TraceLap>>;

// Whether a lap of the new context can be prepared now: refused as no longer available, or as
// busy while its data is not yet immutable and complete.
using ContextLapCheck = std::function<std::expected<void, ApplicationError>(const TraceLap&)>;

inline constexpr std::size_t kMostContextSelectedLaps = 16;
inline constexpr std::size_t kMostContextAvailableLaps = 128;
inline constexpr std::size_t kMostContextJobs = 16;
inline constexpr std::size_t kMostContextCaches = 256;

ApplicationError context_limit_error();
ApplicationError context_conflict_error();

class ChannelContextPreparation {
  public:
    // For a track command: every owner. The laps the command has not installed yet are read
    // from `prepared_context` (and not checked); the others through the traces' environment.
    static std::expected<ChannelContextPreparation, ApplicationError> begin(
        std::optional<TraceLap> context_lap, SharedLaps selected_laps, SharedLaps available_laps,
        ContextLapCheck check, kui::App& app, PreparedChannelContext prepared_context = nullptr);
    // For live follow mode: owners of the selected laps only; laps found in the prepared
    // context are not checked and are read from it.
    static std::expected<ChannelContextPreparation, ApplicationError> begin_live_follow(
        SharedLaps selected_laps, std::optional<TraceLap> context_lap,
        PreparedChannelContext prepared_context, ContextLapCheck check, kui::App& app);

    // One unit of work; true once preparation is complete: every job collected and its lap
    // caches installed. The caches compute once the commit has swapped them in.
    std::expected<bool, ApplicationError> step(kui::App& app);
    // Where the next step stands, for the step timings: the owners' traces being collected (by
    // owner and trace), a trace's next lap being checked, or a lap's cache being warmed (both by
    // the traces collected so far and the lap).
    struct Progress {
        application::UiStepPhase phase;
        std::uint16_t counter;
    };
    Progress progress() const;
    // Once, after step said complete, right before the commit. Changes nothing.
    std::expected<void, ApplicationError> validate(kui::App& app);

    // The commit and the release are the batch's.
    ReloadBatch& batch() { return batch_; }
    const ReloadBatch& batch() const { return batch_; }

  private:
    ChannelContextPreparation(ReloadBatch batch, std::optional<TraceLap> context_lap,
                              std::array<SharedLaps, 3> lap_lists,
                              PreparedChannelContext prepared_context, bool selected_only,
                              ContextLapCheck check);
    static std::expected<ChannelContextPreparation, ApplicationError> start(
        std::optional<TraceLap> context_lap, SharedLaps selected_laps, SharedLaps available_laps,
        PreparedChannelContext prepared_context, bool selected_only, ContextLapCheck check,
        kui::App& app);

    std::expected<bool, ApplicationError> warm_pending_lap();
    std::expected<bool, ApplicationError> advance_current_job(kui::App& app);
    std::expected<bool, ApplicationError> collect_next_job(kui::App& app);
    std::expected<void, ApplicationError> check_lap(const TraceLap& lap) const;
    // The laps a job's replacement is warmed over. A trace drawing every lap takes the new
    // context's other laps as extra laps after the commit, when its view follows the new laps.
    const std::vector<TraceLap>& laps_of(std::uint8_t scope) const;

    std::optional<TraceLap> context_lap_;
    std::optional<TraceLap> pending_lap_;
    ReloadBatch batch_;
    std::array<SharedLaps, 3> lap_lists_;  // by OwnerLapScope
    PreparedChannelContext prepared_context_;
    bool selected_only_ = false;
    ContextLapCheck check_;
};

}  // namespace kelvanor::desk::traces
