/*
 * Holds the state of the scan that reloads script channels, one ScriptReloads global that is
 * created on first use. A request raises the generation and sends the cursor back to the start.
 * The scan then moves on through advance_reload_cursor, trace by trace within an owner and then to
 * the next owner. The queries at the end compare an owner with that cursor to tell whether its
 * reload is still ahead.
 */
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"

#include <vector>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

ScriptReloads& script_reloads(kui::App& app) {
    if (!app.has_global<ScriptReloads>())
        app.set_global(ScriptReloads{});
    return app.global_mut<ScriptReloads>();
}

void request_script_reload(kui::App& app) {
    ScriptReloads& reloads = script_reloads(app);
    // A slot keeps the generation it was started under, so raising it here marks work already
    // under way as superseded.
    ++reloads.generation;
    reloads.pending = true;
    // An empty cursor makes the scan begin at the first registered owner again, even if an earlier
    // scan was halfway.
    reloads.cursor = {};
    reloads.current.reset();
    reloads.step = 0;
    reloads.attempts = 0;
    if (reloads.wake)
        (void)reloads.wake->try_send();  // a full channel already holds a wake
    if (reloads.diagnostics)
        reloads.diagnostics->set_script_reload_requested_generation(reloads.generation);
}

void advance_reload_cursor(kui::App& app, bool done) {
    ScriptReloads& reloads = script_reloads(app);
    // Attempts are counted for one trace, so each move of the cursor starts the count afresh.
    reloads.attempts = 0;
    // False moves to the next trace index of the same owner; true means the owner has no trace
    // left at this index.
    if (!done) {
        ++reloads.step;
        return;
    }
    if (!reloads.current)
        kui::fatal("current reload owner");
    // The exclusive cursor makes the next lookup take the first owner after this one, so a
    // finished owner is not visited twice.
    reloads.cursor = {.owner = reloads.current, .inclusive = false};
    reloads.current.reset();
    reloads.step = 0;
}

namespace {

bool page_holds(const TelemetryPage& page, kui::EntityId view, const kui::App& app) {
    for (const auto* rows : {&page.rows, &page.column_rows}) {
        for (const PageRow& row : *rows) {
            if (row.view_id() == view)
                return true;
            for (kui::EntityId child : row.child_ids(app))
                if (child == view)
                    return true;
            // A widget's drawing (a stint's, for one) owns its traces under its own identity.
            if (row.kind == RowKind::Widgets && row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    if (const auto& content = widget.read(app).content;
                        content && content->entity_id() == view)
                        return true;
        }
    }
    return false;
}

}  // namespace

std::optional<kui::EntityId> owner_page(kui::EntityId owner, const kui::App& app) {
    for (const PageGateLookup& entry : page_gate_pages()) {
        const auto page = entry.page.upgrade();
        if (page && page_holds(page->read(app), owner, app))
            return page->id();
    }
    return std::nullopt;
}

std::optional<kui::EntityId> reload_owner_page(kui::EntityId owner, kui::App& app) {
    const ScriptReloads& reloads = script_reloads(app);
    return reloads.find_page ? reloads.find_page(owner, app) : owner_page(owner, app);
}

namespace {

// The scan visits owners in identity order, so it is past every owner before its cursor.
bool scan_passed(const ScriptReloads& reloads, kui::EntityId owner) {
    if (!reloads.pending)
        return true;
    if (!reloads.cursor.owner)
        return false;
    // With the cursor at owner 7, owner 5 is passed and owner 9 is not; owner 7 itself is passed
    // only once the cursor is exclusive.
    return owner < *reloads.cursor.owner ||
           (owner == *reloads.cursor.owner && !reloads.cursor.inclusive);
}

bool draws_a_script_channel(const traces::ChannelTrace& trace) {
    const auto* math = trace.channel() ? trace.channel()->unsmoothed().math() : nullptr;
    return math && math->scripted_channel() != nullptr;
}

bool draws_a_script(traces::ChannelOwner& owner, kui::App& app) {
    bool scripted = false;
    // The loop has no count to go by: visit_trace returning false marks the end of the owner's
    // traces.
    for (std::size_t index = 0; !scripted; ++index)
        if (!owner.visit_trace(
                index,
                [&](traces::ChannelTrace& trace, kui::App&) {
                    scripted = draws_a_script_channel(trace);
                },
                app))
            break;
    return scripted;
}

}  // namespace

bool script_reload_pending_for(kui::EntityId owner, kui::App& app) {
    if (scan_passed(script_reloads(app), owner))
        return false;
    const auto* registry = app.try_global<traces::ChannelOwnerRegistry>();
    if (registry == nullptr)
        return false;
    const auto found = registry->owners.find(owner);
    if (found == registry->owners.end())
        return false;
    const traces::ChannelOwnerHandle held = found->second;
    return draws_a_script(*held, app);
}

}  // namespace kelvanor::desk
