#pragma once
// One bounded step of the script reload lane on the UI thread, and the messages that pass
// between it and the lane thread. A step asks one trace for its request (its script channel
// rebuilt from the library's current definitions and its page's script settings, on the
// capture thread when the bridge has one, with one lap request per drawn lap), applies one
// piece of a computed result, dispatches one background upgrade or releases one finished slot.
// Every step first checks that the request's generation and context fingerprint still hold; work
// that no longer fits is dropped and asked for again.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk-model/traces/reload/trace_record_rebase.hpp"
#include "kelvanor-desk/bridge/script_reload_lane.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"

namespace kelvanor::desk {

using ComputedLaps = std::vector<std::pair<traces::TraceLap, traces::VersionedChannelCache>>;

// What a trace hands the lane: the parts a result is compared against later, the new channel
// and what computing its drawn laps needs.
struct ScriptReloadRequest {
    std::array<std::uint8_t, 16> trace_id{};
    std::uint64_t trace_generation = 0;
    std::shared_ptr<traces::TraceSharedCells> cells;  // compared by identity
    telemetry::scripting::Channel source;             // the trace's channel when it was asked
    telemetry::scripting::Channel channel;            // the channel it is recomputed with
    // The trace's saved record with that channel, which its page's saved form takes.
    traces::PersistedTelemetryPlotChannel record;
    std::vector<std::pair<traces::TraceLap, traces::LapCacheRequest>> laps;

    // The trace is still the one asked: not suspended, same id, generation, cells and channel.
    bool matches(const traces::ChannelTrace& trace) const;
};

// The lane's answer to a request: the compared parts and the computed laps.
struct ScriptReloadResult {
    ScriptReloadRequest request;  // its lap requests already given up
    ComputedLaps laps;
};
using SharedReloadResult = std::shared_ptr<ScriptReloadResult>;

// The lane thread's evaluation: every lap computed with the new channel; a lap the channel
// cannot be evaluated on is left out (the trace then computes it itself).
SharedReloadResult evaluate_script_reload(ScriptReloadRequest request);

// The trace's request; nothing for a suspended trace, a channel without script, or a channel
// that the definitions and settings leave as it is. Declarations come from `declaration_of`.
std::optional<ScriptReloadRequest> collect_reload_request(
    const traces::ChannelTrace& trace, const traces::MathChannelDefinitions& definitions,
    const telemetry::scripting::ScriptSettings& settings,
    const traces::DeclarationLookup& declaration_of);

// Work for the lane thread once a result is applied, with the checks and the install that run
// on the UI thread afterwards. A `work` that gives an empty value has failed.
struct BackgroundUpgrade {
    std::function<std::any()> work;
    std::function<bool(const std::any&, kui::App&)> still_valid;
    std::function<void(std::any, kui::App&)> install;

    // The upgrade of the owner's page, built from the root view's entry of it: its work patches
    // the page's saved form with the trace's new record (page_trace_patch.hpp), and fails when
    // the page cannot be patched; valid while the root view lists the page with the very same
    // published handles; its install is an update of the root view with the patched form.
    // Nothing for a page the root view does not list.
    static std::optional<BackgroundUpgrade> for_page(
        kui::EntityId page, const traces::PersistedTelemetryPlotChannel& record, kui::App& app);
};

// The result being put into place: pieces moved over one per step, adopted by the trace at
// the end in one go.
struct ReloadApplyState {
    telemetry::scripting::Channel channel;
    ComputedLaps ready;
};

struct ReloadSlot {
    bool running = false;
    std::optional<ReloadApplyState> apply_state;
    ContextFingerprint fingerprint;
    traces::ChannelOwnerHandle owner;
    std::uint64_t step = 0;
    std::uint64_t generation = 0;
    SharedReloadResult result;
    std::size_t chunk_counter = 0;
    std::function<bool(const std::any&, kui::App&)> still_valid;
    std::function<void(std::any, kui::App&)> install;
    std::optional<std::any> upgrade_result;
    bool needs_upgrade = false;
    bool upgrade_done = false;
    bool finished = false;
    // The last job of this slot failed (for the driver's step costs).
    bool failed = false;
};

// Job descriptors double as the step kinds.
enum class ReloadStepKind : std::uint8_t {
    Dispatch = 0,
    Idle = 2,
    Stepped = 3,
    Upgrade = 5,
    Declarations = 6
};

struct ReloadStep {
    ReloadStepKind kind = ReloadStepKind::Idle;
    std::optional<ScriptReloadJob> job;
};

ReloadStep script_reload_step(ReloadSlot& slot, kui::App& app);

// Frees a slot's results on a turn of the UI thread of their own, so no step pays for it.
void drop_later(ReloadSlot slot, kui::App& app);

// The lane's reply to the slot's job, stored for the next step. A job that gave nothing to
// apply (no result, an unusable one, an upgrade without the patched page) counts one attempt at
// its trace and is tried again; after `reload_attempt_limit` attempts the trace keeps what it
// draws and the scan moves on. Unusable results and upgrades are logged and counted as failures.
void receive_reload_reply(ReloadSlot& slot, ScriptReloadReply reply, kui::App& app);

}  // namespace kelvanor::desk
