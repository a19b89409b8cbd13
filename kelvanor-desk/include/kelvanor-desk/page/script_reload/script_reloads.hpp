#pragma once
// The app-wide state of the script reload lane on the UI thread: a request bumps a generation
// and restarts a scan over every channel owner (plots and the page's widgets, from the channel
// owner registry, in entity id order) and, within each owner, over its traces in index order.
// The scan is walked one trace per step by script_reload_step; the fingerprint of the context a
// step captured tells later steps whether its results still fit.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/state/context_fingerprint.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/script_reload/reload_declarations.hpp"
#include "kelvanor-desk/page/script_reload/reload_signal.hpp"
#include "kelvanor-desk/root/published_page_entry.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Where the scan resumes: at the first owner (none), at an owner, or past it.
struct ReloadCursor {
    std::optional<kui::EntityId> owner;
    bool inclusive = true;
};

// How often a trace's reload is tried when its job gives no result (a job that could not run to
// its end), before the trace keeps what it draws and the scan moves on.
inline constexpr std::uint32_t reload_attempt_limit = 3;

class CaptureExecutorSlot;

// A trace's saved record rebuilt away from the UI thread: the rebuilt record (none when the
// definitions and settings leave it as it is) and the declarations the rebuild could not have.
struct RebasedRecord {
    std::optional<traces::TraceSnapshot> record;
    ReloadDeclarationList missing;
};

// The rebuild under way for one trace of one scan: the step that started it waits for it, and a
// trace that changed meanwhile, or a new scan, starts again.
struct PendingRebase {
    kui::EntityId owner;
    std::uint64_t step = 0;
    std::uint64_t generation = 0;
    std::uint64_t trace_generation = 0;
    std::shared_ptr<traces::TraceSharedCells> cells;  // compared by identity
    std::optional<telemetry::scripting::Channel> source;
    std::future<RebasedRecord> answer;
};

struct ScriptReloads {
    std::uint64_t generation = 0;
    bool pending = false;
    ReloadCursor cursor{};
    std::optional<kui::EntityId> current;
    std::uint64_t step = 0;
    // The jobs of the trace at `step` of `current` that gave no result; it is skipped after
    // `reload_attempt_limit` of them.
    std::uint32_t attempts = 0;
    std::optional<ReloadSignal::Sender> wake;
    // The published counters of the lane; absent before the application bridge exists.
    std::shared_ptr<application::Responsiveness> diagnostics;
    // Which page shows an owner's view (owner_page below; views outside the pages may differ).
    std::function<std::optional<kui::EntityId>(kui::EntityId, const kui::App&)> find_page;
    // The root view's entry of a page (none when it lists no such page), and the update of the
    // root view, in the main window, that installs a page's upgrade (its saved form patched with
    // the reloaded channel); both set when the lane starts. Without them no page is listed.
    std::function<std::optional<root::PublishedPageEntry>(kui::EntityId page, kui::App&)>
        published_page;
    std::function<void(kui::EntityId page, std::shared_ptr<const PageForm> configuration,
                       kui::App&)>
        install_page_upgrade;
    // Declarations the lane read for traces whose rebuild missed them in the cache.
    ReloadDeclarations declarations;
    // Where traces' records are rebuilt, once the application bridge has its capture thread;
    // without one they are rebuilt on the UI thread, from cached declarations alone.
    std::shared_ptr<CaptureExecutorSlot> capture;
    std::optional<PendingRebase> rebase;
};

// The state, created empty on first use.
ScriptReloads& script_reloads(kui::App& app);

// Asks for a full rescan: never blocks, and wakes the driver unless a wake is pending.
void request_script_reload(kui::App& app);
// To the next trace of the current owner (done false) or past the current owner (done true).
void advance_reload_cursor(kui::App& app, bool done);

// Whether the pass under way has yet to finish with the owner: a rescan is pending, its scan has
// not gone past the owner, and one of the owner's traces draws a script channel. Until then the
// owner's view may still show what the library's earlier scripts made. A trace cannot be brought
// up to date on the spot: its rebuild and its laps are computed away from the UI thread.
bool script_reload_pending_for(kui::EntityId owner, kui::App& app);

// The page whose rows (or side column) hold the owner's view; none for a view on no page.
std::optional<kui::EntityId> owner_page(kui::EntityId owner, const kui::App& app);
// The page of an owner as the state finds it.
std::optional<kui::EntityId> reload_owner_page(kui::EntityId owner, kui::App& app);

}  // namespace kelvanor::desk
