#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"

#include <chrono>
#include <future>
#include <iterator>
#include <utility>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/traces/saved_trace_form.hpp"
#include "kelvanor-desk/bridge/capture_executor.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/script_reload/current_channel_definitions.hpp"
#include "kelvanor-desk/page/script_reload/page_trace_patch.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_log.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

using telemetry::scripting::Channel;
using traces::ChannelTrace;

bool ScriptReloadRequest::matches(const ChannelTrace& trace) const {
    return !trace.suspended() && trace.style_snapshot().id == trace_id &&
           trace.generation() == trace_generation && trace.shared_cells() == cells &&
           trace.channel() && *trace.channel() == source;
}

SharedReloadResult evaluate_script_reload(ScriptReloadRequest request) {
    auto result = std::make_shared<ScriptReloadResult>();
    for (auto& [lap, lap_request] : request.laps)
        if (auto computed = traces::compute_lap_cache(lap_request))
            result->laps.emplace_back(lap, std::move(*computed));
    request.laps.clear();
    result->request = std::move(request);
    return result;
}

namespace {

bool runs_a_script(const Channel& channel) {
    const auto* math = channel.unsmoothed().math();
    return math && math->scripted_channel() != nullptr;
}

// The request of a trace whose record was rebuilt: its compared parts, the new channel and a
// request per drawn lap.
ScriptReloadRequest request_from(const ChannelTrace& trace, traces::TraceSnapshot rebased) {
    Channel channel = *rebased.record.channel;
    return ScriptReloadRequest{
        .trace_id = rebased.record.id,
        .trace_generation = trace.generation(),
        .cells = trace.shared_cells(),
        .source = *trace.channel(),
        .channel = channel,
        .record = std::move(rebased.record),
        .laps = trace.reload_requests(channel),
    };
}

// The record a trace's request starts from; nothing for a trace without script, and for a
// suspended one, which is being replaced.
std::optional<traces::TraceSnapshot> reloadable_record(const ChannelTrace& trace) {
    if (!trace.channel() || !runs_a_script(*trace.channel()))
        return std::nullopt;
    return trace.snapshot();
}

}  // namespace

std::optional<ScriptReloadRequest> collect_reload_request(
    const ChannelTrace& trace, const traces::MathChannelDefinitions& definitions,
    const ScriptSettings& settings, const traces::DeclarationLookup& declaration_of) {
    const std::optional<traces::TraceSnapshot> snapshot = reloadable_record(trace);
    if (!snapshot)
        return std::nullopt;
    std::optional<traces::TraceSnapshot> rebased =
        traces::rebase_trace_record(*snapshot, definitions, settings, declaration_of);
    if (!rebased)
        return std::nullopt;  // the trace already draws what the scripts say
    return request_from(trace, std::move(*rebased));
}

namespace {

// The root view still lists the page with the handles the upgrade was built from.
bool page_entry_still_published(const root::PublishedPageEntry& built, kui::App& app) {
    const ScriptReloads& reloads = script_reloads(app);
    if (!reloads.published_page)
        return false;
    const std::optional<root::PublishedPageEntry> now = reloads.published_page(built.page, app);
    return now && now->same_handles(built);
}

}  // namespace

std::optional<BackgroundUpgrade> BackgroundUpgrade::for_page(
    kui::EntityId page, const traces::PersistedTelemetryPlotChannel& record, kui::App& app) {
    const ScriptReloads& reloads = script_reloads(app);
    if (!reloads.published_page)
        return std::nullopt;
    std::optional<root::PublishedPageEntry> entry = reloads.published_page(page, app);
    if (!entry)
        return std::nullopt;
    return BackgroundUpgrade{
        .work = [configuration = entry->configuration,
                 edited = traces::saved_trace_form(record)]() -> std::any {
            auto patched =
                configuration ? patch_page_plot_channel(*configuration, edited) : nullptr;
            return patched ? std::any(std::move(patched)) : std::any();
        },
        .still_valid = [built = std::move(*entry)](
                           const std::any&,
                           kui::App& a) { return page_entry_still_published(built, a); },
        .install =
            [page](std::any result, kui::App& a) {
                auto* patched = std::any_cast<std::shared_ptr<const PageForm>>(&result);
                const auto& install = script_reloads(a).install_page_upgrade;
                if (patched && install)
                    install(page, std::move(*patched), a);
            },
    };
}

namespace {

// The first live owner at or after the cursor.
traces::ChannelOwnerHandle owner_at_cursor(const ReloadCursor& cursor, kui::App& app) {
    auto* registry = app.try_global<traces::ChannelOwnerRegistry>();
    if (!registry)
        return nullptr;
    auto& owners = app.global_mut<traces::ChannelOwnerRegistry>().owners;
    auto at = owners.begin();
    if (cursor.owner)
        at = cursor.inclusive ? owners.lower_bound(*cursor.owner)
                              : owners.upper_bound(*cursor.owner);
    return at == owners.end() ? nullptr : at->second;
}

// What one trace gave the idle step: a request to send, or a wait for its record's rebuild.
struct Collected {
    std::optional<ScriptReloadRequest> request;
    bool waiting = false;
};

bool rebase_is_for(const PendingRebase& pending, kui::EntityId owner, const ScriptReloads& reloads,
                   const ChannelTrace& trace) {
    return pending.owner == owner && pending.step == reloads.step &&
           pending.generation == reloads.generation &&
           pending.trace_generation == trace.generation() &&
           pending.cells == trace.shared_cells() && pending.source == trace.channel();
}

// The record rebuilt on the capture thread from copies of what the rebuild reads: the
// definitions, the settings, and the declarations the lane read so far (the cache besides).
PendingRebase start_rebase(CaptureExecutor& executor, traces::TraceSnapshot record,
                           kui::EntityId owner, const ChannelTrace& trace, ScriptReloads& reloads,
                           kui::App& app) {
    auto definitions =
        std::make_shared<const traces::MathChannelDefinitions>(library_definitions(app));
    ScriptSettingsSnapshot settings = effective_script_settings(app, reload_owner_page(owner, app));
    ReloadDeclarations declarations{.read = reloads.declarations.read, .missing = {}};
    return PendingRebase{
        .owner = owner,
        .step = reloads.step,
        .generation = reloads.generation,
        .trace_generation = trace.generation(),
        .cells = trace.shared_cells(),
        .source = trace.channel(),
        .answer = executor.spawn_with_result([record = std::move(record), definitions, settings,
                                              declarations = std::move(declarations)]() mutable {
            RebasedRecord rebased;
            rebased.record =
                traces::rebase_trace_record(record, *definitions, *settings, declarations.lookup());
            rebased.missing = std::move(declarations.missing);
            return rebased;
        })};
}

// The trace's request, its record rebuilt on the capture thread when the bridge has one: the
// first step starts the rebuild, later steps wait for it and then take it.
Collected collect_from(const ChannelTrace& trace, kui::EntityId owner, ScriptReloads& reloads,
                       kui::App& app) {
    std::optional<traces::TraceSnapshot> record = reloadable_record(trace);
    if (!record)
        return {};
    const auto executor = reloads.capture ? reloads.capture->get() : nullptr;
    if (!executor) {
        const auto settings = effective_script_settings(app, reload_owner_page(owner, app));
        return {.request = collect_reload_request(trace, library_definitions(app), *settings,
                                                  reloads.declarations.lookup())};
    }
    if (!reloads.rebase || !rebase_is_for(*reloads.rebase, owner, reloads, trace)) {
        reloads.rebase = start_rebase(*executor, std::move(*record), owner, trace, reloads, app);
        return {.request = std::nullopt, .waiting = true};
    }
    if (reloads.rebase->answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {.request = std::nullopt, .waiting = true};
    std::optional<RebasedRecord> answered;
    try {
        answered = reloads.rebase->answer.get();
    } catch (const std::future_error&) {
        // The capture thread ended before the rebuild ran: the next step starts it again.
    }
    reloads.rebase.reset();
    if (!answered)
        return {.request = std::nullopt, .waiting = true};
    RebasedRecord& rebased = *answered;
    std::move(rebased.missing.begin(), rebased.missing.end(),
              std::back_inserter(reloads.declarations.missing));
    if (!rebased.record)
        return {};  // the trace already draws what the scripts say
    return {.request = request_from(trace, std::move(*rebased.record))};
}

ScriptReloadJob evaluation_job(ScriptReloadRequest request) {
    auto held = std::make_shared<ScriptReloadRequest>(std::move(request));
    return {.descriptor = static_cast<std::uint8_t>(ReloadStepKind::Dispatch),
            .generic = false,
            .work = [held]() -> std::optional<std::any> {
                return std::any(evaluate_script_reload(std::move(*held)));
            }};
}

// The declarations a trace's rebuild missed, read on the lane thread.
ScriptReloadJob declarations_job(ReloadDeclarationList missing) {
    auto held = std::make_shared<ReloadDeclarationList>(std::move(missing));
    return {.descriptor = static_cast<std::uint8_t>(ReloadStepKind::Declarations),
            .generic = false,
            .work = [held]() -> std::optional<std::any> {
                return std::any(read_reload_declarations(std::move(*held)));
            }};
}

ReloadStep stepped() {
    return {.kind = ReloadStepKind::Stepped, .job = std::nullopt};
}

ReloadStep idle_step(ReloadSlot& slot, kui::App& app) {
    ScriptReloads& reloads = script_reloads(app);
    if (!reloads.pending)
        return {};
    const traces::ChannelOwnerHandle owner = owner_at_cursor(reloads.cursor, app);
    if (!owner) {
        reloads.pending = false;
        if (reloads.diagnostics)
            reloads.diagnostics->set_script_reload_completed_generation(reloads.generation);
        return {};
    }
    const kui::EntityId id = owner->entity();
    if (reloads.current != id) {
        reloads.current = id;
        reloads.step = 0;
        reloads.attempts = 0;
    }
    reloads.cursor = {.owner = id, .inclusive = true};
    Collected collected;
    ReloadDeclarations& declarations = reloads.declarations;
    declarations.missing.clear();
    const bool found = owner->visit_trace(
        reloads.step,
        [&](ChannelTrace& trace, kui::App& cx) {
            collected = collect_from(trace, id, reloads, cx);
        },
        app);
    if (collected.waiting)
        return stepped();
    std::optional<ScriptReloadRequest>& request = collected.request;
    const bool missed = !declarations.missing.empty();
    if (!missed)
        declarations.read.clear();
    if (!request && !missed) {
        advance_reload_cursor(app, !found);
        return stepped();
    }
    slot = ReloadSlot{};
    slot.running = true;
    slot.fingerprint = ContextFingerprint::capture(app);
    slot.owner = owner;
    slot.step = reloads.step;
    slot.generation = reloads.generation;
    // A rebuild without every declaration is not sent: the lane reads the missing ones and the
    // same trace is asked again.
    if (missed)
        return {.kind = ReloadStepKind::Declarations,
                .job = declarations_job(std::exchange(declarations.missing, {}))};
    return {.kind = ReloadStepKind::Dispatch, .job = evaluation_job(std::move(*request))};
}

// The trace that took a result computes the laps the lane left out itself; the slot is let go
// only once that work is over, so that one reload's background work ends before the next
// trace's begins.
bool trace_still_computing(const ReloadSlot& slot, kui::App& app) {
    if (!slot.apply_state || !slot.owner)
        return false;
    bool computing = false;
    slot.owner->visit_trace(
        slot.step,
        [&](ChannelTrace& trace, kui::App&) {
            computing = !trace.suspended() && trace.computing();
        },
        app);
    return computing;
}

ReloadStep release_step(ReloadSlot& slot, kui::App& app) {
    if (trace_still_computing(slot, app))
        return stepped();
    drop_later(std::move(slot), app);
    slot = ReloadSlot{};
    return stepped();
}

ReloadStep upgrade_step(ReloadSlot& slot, kui::App& app) {
    std::optional<kui::EntityId> page = reload_owner_page(slot.owner->entity(), app);
    std::optional<BackgroundUpgrade> upgrade =
        page && slot.result ? BackgroundUpgrade::for_page(*page, slot.result->request.record, app)
                            : std::nullopt;
    if (!upgrade) {
        slot.finished = true;
        advance_reload_cursor(app, false);
        return stepped();
    }
    if (!slot.apply_state)
        kui::fatal("background upgrade input");
    slot.still_valid = std::move(upgrade->still_valid);
    slot.install = std::move(upgrade->install);
    slot.upgrade_result.reset();
    return {.kind = ReloadStepKind::Upgrade,
            .job = ScriptReloadJob{.descriptor = static_cast<std::uint8_t>(ReloadStepKind::Upgrade),
                                   .generic = true,
                                   .work = [work = std::move(upgrade->work)]()
                                       -> std::optional<std::any> { return work(); }}};
}

struct ApplyOutcome {
    bool matched = false;
    bool applied = false;
};

// One piece of the result on the trace: the first apply, one computed lap, or the adoption.
ApplyOutcome apply_reload_result(ReloadSlot& slot, ChannelTrace& trace) {
    ApplyOutcome outcome;
    ScriptReloadResult& result = *slot.result;
    if (!result.request.matches(trace))
        return outcome;
    outcome.matched = true;
    if (!slot.apply_state) {
        slot.apply_state = ReloadApplyState{.channel = result.request.channel, .ready = {}};
    } else if (slot.needs_upgrade) {
        trace.adopt_reloaded_channel(slot.apply_state->channel, std::move(slot.apply_state->ready));
        outcome.applied = true;
    } else if (slot.chunk_counter < result.laps.size()) {
        slot.apply_state->ready.push_back(std::move(result.laps[slot.chunk_counter]));
        ++slot.chunk_counter;
    } else {
        slot.needs_upgrade = true;
    }
    return outcome;
}

ReloadStep apply_step(ReloadSlot& slot, kui::App& app) {
    if (slot.still_valid && slot.upgrade_result && !slot.still_valid(*slot.upgrade_result, app)) {
        slot.finished = true;
        return stepped();
    }
    if (!slot.result)
        kui::fatal("background upgrade completed");
    ApplyOutcome outcome;
    const bool found = slot.owner->visit_trace(
        slot.step,
        [&](ChannelTrace& trace, kui::App&) { outcome = apply_reload_result(slot, trace); }, app);
    if (!outcome.applied && outcome.matched)
        return stepped();
    slot.finished = true;
    if (!outcome.applied) {
        if (!found)
            advance_reload_cursor(app, true);
        return stepped();  // a trace that changed is asked again at the same index
    }
    // The pages refresh once for the channel the trace adopted.
    mark_page_gate(app);
    if (auto& diagnostics = script_reloads(app).diagnostics)
        diagnostics->script_reload_channels_updated.fetch_add(1);
    if (slot.install) {
        if (!slot.upgrade_result)
            kui::fatal("background upgrade completed");
        slot.install(std::move(*slot.upgrade_result), app);
        slot.upgrade_result.reset();
    }
    advance_reload_cursor(app, false);
    return stepped();
}

}  // namespace

void drop_later(ReloadSlot slot, kui::App& app) {
    auto held = std::make_shared<ReloadSlot>(std::move(slot));
    app.foreground().post([held] { (void)held; });
}

ReloadStep script_reload_step(ReloadSlot& slot, kui::App& app) {
    if (!slot.running)
        return idle_step(slot, app);
    if (slot.finished)
        return release_step(slot, app);
    const ScriptReloads& reloads = script_reloads(app);
    if (slot.generation != reloads.generation ||
        ContextFingerprint::changed(slot.fingerprint, app)) {
        slot.finished = true;  // superseded: nothing is applied
        return stepped();
    }
    if (slot.needs_upgrade && !slot.upgrade_done)
        return upgrade_step(slot, app);
    return apply_step(slot, app);
}

namespace {

// A job that gave nothing to apply is one failed attempt at the trace's reload, while its scan
// still holds: the trace keeps what it draws and is asked anew once the slot is let go, and the
// scan moves past it once the attempts run out. The failure of the current work raises the
// generation, so that no result still on its way from that work is taken.
void count_failed_attempt(ReloadSlot& slot, kui::App& app) {
    slot.failed = true;
    slot.finished = true;
    ScriptReloads& reloads = script_reloads(app);
    if (slot.generation != reloads.generation)
        return;
    ++reloads.generation;
    if (++reloads.attempts >= reload_attempt_limit)
        advance_reload_cursor(app, false);
}

}  // namespace

void receive_reload_reply(ReloadSlot& slot, ScriptReloadReply reply, kui::App& app) {
    if (!slot.running)
        return;
    // A job that could not run to its end gave nothing; the trace draws what it drew until then.
    if (!reply.done) {
        count_failed_attempt(slot, app);
        return;
    }
    const bool upgrade = reply.descriptor == static_cast<std::uint8_t>(ReloadStepKind::Upgrade);
    const bool declarations =
        reply.descriptor == static_cast<std::uint8_t>(ReloadStepKind::Declarations);
    if (declarations) {
        if (auto* read = std::any_cast<ReloadDeclarationList>(&reply.result)) {
            ReloadDeclarationList& known = script_reloads(app).declarations.read;
            std::move(read->begin(), read->end(), std::back_inserter(known));
            // Nothing to apply: the released slot asks the same trace again.
            slot.failed = false;
            slot.finished = true;
            return;
        }
    } else {
        if (upgrade && reply.result.has_value()) {
            slot.upgrade_result = std::move(reply.result);
            slot.upgrade_done = true;
            slot.failed = false;
            return;
        }
        if (auto* result = std::any_cast<SharedReloadResult>(&reply.result); result && *result) {
            slot.result = std::move(*result);
            slot.failed = false;
            return;
        }
    }
    ScriptReloads& reloads = script_reloads(app);
    script_reload_log().error(
        upgrade ? "Script reload page exceeds preparation limits or no longer contains the channel"
                : "Script reload metadata preparation failed; preserving the visible channel");
    if (reloads.diagnostics)
        reloads.diagnostics->script_reload_failures.fetch_add(1);
    count_failed_attempt(slot, app);
}

}  // namespace kelvanor::desk
