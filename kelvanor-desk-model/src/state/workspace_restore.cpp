#include "kelvanor-desk-model/state/workspace_restore.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace doc = application::records::workspace_document;

// A saved lap start read back through another number format may differ by a rounding.
constexpr double saved_start_tolerance = 1e-6;

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::workspaces::restore");
    return *logger;
}

// How an outing's source is named to the user: its file, or the cloud resource's name.
std::string source_text(const doc::OutingSource& source) {
    if (const auto* local = std::get_if<doc::LocalSource>(&source.value))
        return local->path;
    const auto& cloud = std::get<doc::CloudRef>(source.value);
    return cloud.name.empty() ? std::string("an outing from the cloud") : cloud.name;
}

// The outing a saved reference names once it has arrived; nothing while it loads or when it
// failed (`failed` then says so).
std::optional<kui::Entity<LoadedOuting>> arrived_outing(const WorkspaceRestore& restore,
                                                        const doc::LapRef& lap, bool& failed) {
    failed = false;
    if (!lap.outing || *lap.outing >= restore.outings.size()) {
        failed = true;
        return std::nullopt;
    }
    const PendingOuting& outing = restore.outings[*lap.outing];
    failed = outing.failed;
    if (!outing.arrived)
        return std::nullopt;
    auto entity = outing.arrived->upgrade();
    if (!entity)
        failed = true;  // closed since
    return entity;
}

bool still_loading(const PendingOuting& outing) {
    return !outing.failed && !outing.arrived;
}

// What a saved lap binds to now: a lap, nothing yet (`waiting`), or nothing ever.
struct SavedLapBinding {
    std::optional<LapHandle> lap{};
    bool waiting = false;
};

// The global optimal lap is the files panel's own, computed over every loaded outing: a saved
// one binds once every outing of the restore is in and the lap has been computed for them.
SavedLapBinding bind_global_optimal(const kui::App& app, const WorkspaceRestore& restore,
                                    const doc::LapKey& key) {
    const auto* source = app.try_global<GlobalOptimalLapSource>();
    auto entity = source != nullptr && source->entity ? source->entity(app) : std::nullopt;
    if (std::holds_alternative<doc::RegularLap>(key.value) || !entity)
        return {};  // a recorded lap is never without its outing
    const auto& computed = entity->read(app).lap;
    if (std::ranges::any_of(restore.outings, still_loading) || !computed || !*computed)
        return {.waiting = true};
    return {.lap = LapHandle::of_optimal(*entity, std::nullopt)};
}

// The loaded lap a saved key names: the optimal lap of the outing, or the lap that starts where
// the saved one started (within a rounding of the saved position), else the lap at the saved
// index.
std::optional<LapHandle> resolve_lap(const kui::App& app, const kui::Entity<LoadedOuting>& outing,
                                     const doc::LapKey& key) {
    const LoadedOuting& loaded = outing.read(app);
    const auto* regular = std::get_if<doc::RegularLap>(&key.value);
    if (regular == nullptr)
        return loaded.optimal ? std::optional(LapHandle::of_optimal(*loaded.optimal, outing))
                              : std::nullopt;
    auto starts_at = [&](std::size_t index) {
        const auto& lap = loaded.laps[index].read(app).lap;
        return lap && *lap &&
               std::abs((*lap)->start - regular->start_file_index) < saved_start_tolerance;
    };
    // Laps start apart; where two start at one position the saved index tells them apart.
    if (regular->index < loaded.laps.size() && starts_at(regular->index))
        return LapHandle::of_lap(loaded.laps[regular->index], outing);
    for (std::size_t index = 0; index < loaded.laps.size(); ++index)
        if (starts_at(index))
            return LapHandle::of_lap(loaded.laps[index], outing);
    if (regular->index < loaded.laps.size())
        return LapHandle::of_lap(loaded.laps[regular->index], outing);
    return std::nullopt;
}

// An outing whose laps are still to be found again (a track was set while it loaded), or that a
// staged command may still replace: its saved laps wait for the laps to come, as a lap selected
// now would go with the laps it replaces.
bool laps_still_coming(const kui::App& app, const LoadedOuting& outing) {
    const auto* track = app.try_global<GlobalTrack>();
    return outing.staged || outing.laps_track_generation != (track ? track->generation : 0);
}

SavedLapBinding bind_saved_lap(const kui::App& app, const WorkspaceRestore& restore,
                               const doc::LapRef& saved) {
    if (!saved.outing)
        return bind_global_optimal(app, restore, saved.lap);
    bool failed = false;
    auto outing = arrived_outing(restore, saved, failed);
    if (!outing)
        return {.waiting = !failed};
    if (laps_still_coming(app, outing->read(app)))
        return {.waiting = true};
    return {.lap = resolve_lap(app, *outing, saved.lap)};
}

// Binds a saved single lap (reference or highlighted): true once it is done with (bound or
// given up).
template <class Apply>
bool bind_single(kui::App& app, WorkspaceRestore& restore, std::optional<doc::LapRef>& saved,
                 Apply apply) {
    if (!saved)
        return true;
    const SavedLapBinding binding = bind_saved_lap(app, restore, *saved);
    if (binding.waiting)
        return false;
    if (binding.lap)
        apply(*binding.lap);
    saved.reset();
    return true;
}

// The saved laps are selected together, while no outing still loads or once the wait for the
// next one has run out, so that they come in as one selection in the document's order.
void bind_laps(kui::App& app, WorkspaceRestore& restore) {
    if (!restore.laps_due && std::ranges::any_of(restore.outings, still_loading))
        return;
    std::vector<doc::WorkspaceSelectedLap> waiting;
    std::vector<std::pair<LapHandle, doc::WorkspaceSelectedLap>> bound;
    for (const auto& saved : restore.laps.selected) {
        const SavedLapBinding binding = bind_saved_lap(app, restore, saved.lap);
        if (binding.waiting)
            waiting.push_back(saved);
        else if (binding.lap)
            bound.emplace_back(*binding.lap, saved);
    }
    restore.laps.selected = std::move(waiting);
    auto selection = app.global<SelectedLapsEntity>().entity;
    app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        for (const auto& [lap, saved] : bound) {
            select_lap(laps, cx, lap, 0);
            set_presentation(laps, cx, lap.id(), saved.color_index, saved.time_offset,
                             saved.distance_offset);
        }
        bind_single(app, restore, restore.laps.reference,
                    [&](const LapHandle& lap) { set_reference(laps, cx, lap, 0); });
        bind_single(app, restore, restore.laps.highlighted,
                    [&](const LapHandle& lap) { highlight_lap(laps, cx, lap.id()); });
    });
}

// A single lap of no outing (the global optimal lap) is given up with the selected laps; one
// whose outing has not arrived yet still waits for it.
void drop_unless_awaited(const WorkspaceRestore& restore, std::optional<doc::LapRef>& saved) {
    bool failed = false;
    if (saved && (!saved->outing || arrived_outing(restore, *saved, failed) || failed))
        saved.reset();
}

void give_up_after_deadline(kui::App& app, const std::shared_ptr<WorkspaceRestore>& restore) {
    const std::uint64_t added = restore->added;
    std::weak_ptr<WorkspaceRestore> weak = restore;
    app.foreground().post_after(restore_lap_deadline, [&app, weak, added] {
        auto still = weak.lock();
        const auto* state = app.try_global<WorkspaceRestoreState>();
        if (!still || state == nullptr || state->current != still || still->added != added)
            return;
        still->laps_due = true;
        bind_laps(app, *still);
        still->laps.selected.clear();
        drop_unless_awaited(*still, still->laps.reference);
        drop_unless_awaited(*still, still->laps.highlighted);
    });
}

std::shared_ptr<WorkspaceRestore> current_restore(const kui::App& app,
                                                  const std::weak_ptr<WorkspaceRestore>& weak) {
    auto restore = weak.lock();
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (!restore || state == nullptr || state->current != restore)
        return nullptr;  // a later restore replaced this one
    return restore;
}

bool awaits_global_optimal(const doc::WorkspaceLaps& laps) {
    const auto of_no_outing = [](const std::optional<doc::LapRef>& lap) {
        return lap && !lap->outing;
    };
    return of_no_outing(laps.reference) || of_no_outing(laps.highlighted) ||
           std::ranges::any_of(laps.selected, [](const auto& saved) { return !saved.lap.outing; });
}

// The global optimal lap is computed once its outings are in, after their arrival: a saved one
// is bound when that computation is stored.
void watch_global_optimal(kui::App& app, const std::shared_ptr<WorkspaceRestore>& restore) {
    const auto* source = app.try_global<GlobalOptimalLapSource>();
    auto entity = source != nullptr && source->entity ? source->entity(app) : std::nullopt;
    if (!entity || !awaits_global_optimal(restore->laps))
        return;
    std::weak_ptr<WorkspaceRestore> weak = restore;
    restore->optimal_watch = app.observe(*entity, [weak](const auto&, kui::App& a) {
        if (auto still = current_restore(a, weak))
            bind_laps(a, *still);
    });
}

// An outing that arrived for a restore that another replaced belongs to the workspace left:
// the loading joined it to the files panel, which now shows another workspace.
void drop_late_arrival(kui::App& app,
                       const std::expected<kui::Entity<LoadedOuting>, std::string>& result) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (result && hooks && hooks->close_outing)
        hooks->close_outing(app, *result);
}

void arrive(kui::App& app, const std::weak_ptr<WorkspaceRestore>& weak, std::size_t position,
            std::expected<kui::Entity<LoadedOuting>, std::string> result);

// An outing saved as a cloud resource came from the cloud again: its row says so, under the
// resource's name.
void mark_cloud_outing(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                       const std::string& cloud_name) {
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.mark_from_cloud(cloud_name);
        cx.notify();
    });
}

// The file an outing loads from: its local file while that exists, or the downloaded copy of
// its cloud resource; none when there is neither.
std::optional<std::filesystem::path> outing_file(const kui::App& app, const WorkspaceHooks& hooks,
                                                 const doc::OutingSource& source) {
    if (const auto* local = std::get_if<doc::LocalSource>(&source.value)) {
        std::error_code error;
        if (std::filesystem::exists(local->path, error))
            return std::filesystem::path(local->path);
        return std::nullopt;
    }
    if (!hooks.find_cloud_copy)
        return std::nullopt;
    return hooks.find_cloud_copy(app, std::get<doc::CloudRef>(source.value));
}

// The files of the saved extensions, in their saved order: a local file as saved (one that
// cannot be read is skipped, and logged, as it is appended), a cloud resource by its downloaded
// copy. A cloud resource without a copy is skipped here, and the log says so.
std::vector<std::filesystem::path> extension_files(const kui::App& app, const WorkspaceHooks& hooks,
                                                   const doc::WorkspaceOuting& saved) {
    std::vector<std::filesystem::path> files;
    for (const doc::OutingSource& source : saved.extended_by) {
        if (const auto* local = std::get_if<doc::LocalSource>(&source.value))
            files.emplace_back(local->path);
        else if (auto copy = outing_file(app, hooks, source))
            files.push_back(std::move(*copy));
        else
            log().warn(
                "Could not extend a restored outing: the recording {} that extended {} "
                "has not been downloaded",
                source_text(source), source_text(saved.source));
    }
    return files;
}

// The saved extensions of the outing, appended again before its laps are bound: the saved laps
// are counted on the extended outing. A file that cannot be appended is skipped with a warning;
// an outing that changed or closed meanwhile is logged and arrives as it is.
void deliver(kui::App& app, const std::weak_ptr<WorkspaceRestore>& weak, std::size_t position,
             std::expected<kui::Entity<LoadedOuting>, std::string> result) {
    auto restore = current_restore(app, weak);
    if (!restore)
        return drop_late_arrival(app, result);
    if (const auto* cloud =
            std::get_if<doc::CloudRef>(&restore->outings[position].saved.source.value);
        result && cloud)
        mark_cloud_outing(app, *result, cloud->name);
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (!result || !hooks || !hooks->extend_outing)
        return arrive(app, weak, position, std::move(result));
    std::vector<std::filesystem::path> extensions =
        extension_files(app, *hooks, restore->outings[position].saved);
    if (extensions.empty())
        return arrive(app, weak, position, std::move(result));
    const kui::Entity<LoadedOuting> outing = *result;
    hooks->extend_outing(app, outing, std::move(extensions),
                         [weak, position, outing](kui::App& a, ExtensionOutcome extended) {
                             // Each file skipped was logged as it was skipped.
                             if (!extended)
                                 log().warn("Could not extend a restored outing: {}",
                                            extended.error());
                             arrive(a, weak, position, outing);
                         });
}

// The outings that have arrived are listed in the document's order, whichever file finished
// loading first.
void keep_document_order(kui::App& app, const WorkspaceRestore& restore) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (hooks == nullptr || !hooks->order_outings)
        return;
    std::vector<kui::Entity<LoadedOuting>> arrived;
    for (const PendingOuting& outing : restore.outings)
        if (outing.arrived)
            if (auto entity = outing.arrived->upgrade())
                arrived.push_back(std::move(*entity));
    hooks->order_outings(app, arrived);
}

// A restored outing takes part in the views, and lists its laps open, as it did when the
// workspace was saved: one the user left out stays out of every view over all laps.
void restore_flags(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                   const doc::WorkspaceOuting& saved) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (hooks != nullptr && hooks->restore_outing_flags)
        return hooks->restore_outing_flags(app, outing, saved.enabled, saved.expanded);
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.enabled = saved.enabled;
        state.expanded = saved.expanded;
        cx.notify();
    });
}

void arrive(kui::App& app, const std::weak_ptr<WorkspaceRestore>& weak, std::size_t position,
            std::expected<kui::Entity<LoadedOuting>, std::string> result) {
    auto restore = current_restore(app, weak);
    if (!restore)
        return drop_late_arrival(app, result);
    PendingOuting& outing = restore->outings[position];
    if (!result) {
        log().warn("Could not open {}: {}",
                   outing.file ? outing.file->string() : source_text(outing.saved.source),
                   result.error());
        outing.failed = true;
    } else {
        outing.arrived = result->downgrade();
        restore_flags(app, *result, outing.saved);
        if (outing.saved.color_index) {
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& laps, SelectionContext& cx) {
                           set_outing_color(laps, cx, result->id(), *outing.saved.color_index);
                       });
        }
        ++restore->added;
        keep_document_order(app, *restore);
    }
    bind_laps(app, *restore);
    if (result)
        give_up_after_deadline(app, restore);
}

bool same_source(const doc::WorkspaceOuting& a, const doc::WorkspaceOuting& b) {
    return a.source == b.source;
}

void load_pending(kui::App& app, const std::shared_ptr<WorkspaceRestore>& restore,
                  std::size_t position, const std::filesystem::path& file) {
    restore->outings[position].file = file;
    std::weak_ptr<WorkspaceRestore> weak = restore;
    auto arrived = [weak, position](kui::App& a, auto result) {
        deliver(a, weak, position, std::move(result));
    };
    const auto& hooks = app.global<WorkspaceHooks>();
    const auto& channels = restore->outings[position].saved.channels;
    if (channels && hooks.load_configured_outing)
        return hooks.load_configured_outing(app, file, channel_configuration_of(*channels),
                                            std::move(arrived));
    hooks.load_outing(app, file, std::move(arrived));
}

// An outing whose source cannot be opened: a local file that is gone, or a cloud resource whose
// download did not come. It is left out of the workspace, and only the log says so.
void log_unavailable(const doc::OutingSource& source) {
    if (std::holds_alternative<doc::CloudRef>(source.value))
        log().warn("The outing {} of the workspace has not been downloaded; it was skipped",
                   source_text(source));
    else
        log().warn("The outing {} of the workspace is not available; it was skipped",
                   source_text(source));
}

void give_up(PendingOuting& outing) {
    outing.waiting = CloudWait::none;
    outing.failed = true;
    log_unavailable(outing.saved.source);
}

// The outings at `positions` that still wait for a sign-in or their download are given up,
// with the laps that wait for them.
void give_up_waits(kui::App& app, const std::weak_ptr<WorkspaceRestore>& weak,
                   const std::vector<std::size_t>& positions) {
    auto restore = current_restore(app, weak);
    if (!restore)
        return;
    for (const std::size_t position : positions)
        if (restore->outings[position].waiting != CloudWait::none)
            give_up(restore->outings[position]);
    bind_laps(app, *restore);
}

void give_up_after_deadline(kui::App& app, const std::shared_ptr<WorkspaceRestore>& restore,
                            std::vector<std::size_t> positions) {
    if (positions.empty())
        return;
    std::weak_ptr<WorkspaceRestore> weak = restore;
    app.foreground().post_after(
        restore_download_deadline,
        [&app, weak, positions = std::move(positions)] { give_up_waits(app, weak, positions); });
}

// Asks the cloud once for the copy of a cloud outing that waits for its download; asked again
// on a later change while the cloud could not take the ask yet.
void request_download(kui::App& app, const WorkspaceHooks& hooks, PendingOuting& outing) {
    if (outing.download_requested || !hooks.request_cloud_copy)
        return;
    const auto* cloud = std::get_if<doc::CloudRef>(&outing.saved.source.value);
    if (cloud != nullptr)
        outing.download_requested = hooks.request_cloud_copy(app, *cloud);
}

// The outing waits for its download from now on, within the restore's deadline.
void await_download(kui::App& app, const WorkspaceHooks& hooks, PendingOuting& outing) {
    outing.waiting = CloudWait::for_download;
    request_download(app, hooks, outing);
}

// Loads a waiting cloud outing from its copy, when the copy is there now.
bool load_arrived_copy(kui::App& app, const WorkspaceHooks& hooks,
                       const std::shared_ptr<WorkspaceRestore>& restore, std::size_t position) {
    PendingOuting& outing = restore->outings[position];
    auto file = outing_file(app, hooks, outing.saved.source);
    if (!file)
        return false;
    outing.waiting = CloudWait::none;
    load_pending(app, restore, position, *file);
    return true;
}

// The restore in progress, when there is one and outings can be loaded.
std::shared_ptr<WorkspaceRestore> restore_in_progress(const kui::App& app) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (state == nullptr || hooks == nullptr || !hooks->load_outing)
        return nullptr;
    return state->current;
}

}  // namespace

void start_outing_restore(kui::App& app, std::shared_ptr<WorkspaceRestore> restore) {
    app.set_global(WorkspaceRestoreState{.current = restore});
    const auto* hooks = app.try_global<WorkspaceHooks>();
    const bool loads = hooks != nullptr && static_cast<bool>(hooks->load_outing);
    std::vector<std::size_t> awaited;
    for (std::size_t position = 0; position < restore->outings.size(); ++position) {
        PendingOuting& outing = restore->outings[position];
        if (auto file = loads ? outing_file(app, *hooks, outing.saved.source) : std::nullopt) {
            load_pending(app, restore, position, *file);
        } else if (loads && std::holds_alternative<doc::CloudRef>(outing.saved.source.value)) {
            // Whose downloads hold its copy, and who could fetch it, is known at the sign-in.
            if (hooks->cloud_user_known && !hooks->cloud_user_known(app))
                outing.waiting = CloudWait::for_sign_in;
            else
                await_download(app, *hooks, outing);
            awaited.push_back(position);
        } else {
            give_up(outing);
        }
    }
    give_up_after_deadline(app, restore, std::move(awaited));
    bind_laps(app, *restore);
    watch_global_optimal(app, restore);
}

void resume_waiting_cloud_outings(kui::App& app) {
    const std::shared_ptr<WorkspaceRestore> restore = restore_in_progress(app);
    if (!restore)
        return;
    const WorkspaceHooks& hooks = app.global<WorkspaceHooks>();
    for (std::size_t position = 0; position < restore->outings.size(); ++position) {
        PendingOuting& outing = restore->outings[position];
        if (outing.waiting != CloudWait::for_download)
            continue;
        if (!load_arrived_copy(app, hooks, restore, position))
            request_download(app, hooks, outing);
    }
}

void settle_awaited_cloud_outings(kui::App& app, const std::string& environment) {
    const std::shared_ptr<WorkspaceRestore> restore = restore_in_progress(app);
    if (!restore)
        return;
    const WorkspaceHooks& hooks = app.global<WorkspaceHooks>();
    for (std::size_t position = 0; position < restore->outings.size(); ++position) {
        PendingOuting& outing = restore->outings[position];
        if (outing.waiting != CloudWait::for_sign_in ||
            std::get<doc::CloudRef>(outing.saved.source.value).environment != environment)
            continue;  // another cloud's user is still awaited
        if (!load_arrived_copy(app, hooks, restore, position))
            await_download(app, hooks, outing);
    }
}

void give_up_awaited_cloud_outings(kui::App& app) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (state == nullptr || !state->current)
        return;
    const std::shared_ptr<WorkspaceRestore> restore = state->current;
    bool ended = false;
    for (PendingOuting& outing : restore->outings)
        if (outing.waiting != CloudWait::none) {
            give_up(outing);
            ended = true;
        }
    if (ended)
        bind_laps(app, *restore);
}

void resume_workspace_restore(kui::App& app) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (state == nullptr || !state->current)
        return;
    const std::shared_ptr<WorkspaceRestore> restore = state->current;
    const doc::WorkspaceLaps& waiting = restore->laps;
    if (!waiting.selected.empty() || waiting.reference || waiting.highlighted)
        bind_laps(app, *restore);
}

bool workspace_restore_loads(const kui::App& app, const std::filesystem::path& file) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    return state != nullptr && state->current &&
           std::ranges::any_of(state->current->outings, [&](const PendingOuting& outing) {
               return outing.file == file && !outing.arrived && !outing.failed;
           });
}

void keep_pending_restore(const kui::App& app, std::vector<doc::WorkspaceOuting>& outings,
                          doc::WorkspaceLaps& laps) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (state == nullptr || !state->current)
        return;
    const WorkspaceRestore& restore = *state->current;
    // Where each outing of the restore stands in the capture.
    std::vector<std::optional<std::uint64_t>> moved(restore.outings.size());
    for (std::size_t position = 0; position < restore.outings.size(); ++position) {
        const PendingOuting& outing = restore.outings[position];
        // An outing the restore gave up stays in the workspace as it was saved: its file may be
        // back, or downloaded, the next time the workspace opens.
        // An outing that arrived is in the capture already; its laps may still wait for the
        // others.
        for (std::size_t i = 0; i < outings.size() && !moved[position]; ++i)
            if (same_source(outings[i], outing.saved))
                moved[position] = i;
        if (!moved[position] && !outing.arrived) {
            moved[position] = outings.size();
            outings.push_back(outing.saved);
        }
    }
    auto remap = [&](doc::LapRef lap) -> std::optional<doc::LapRef> {
        if (!lap.outing)
            return lap;  // the global optimal lap, of no outing
        if (*lap.outing >= moved.size() || !moved[*lap.outing])
            return std::nullopt;
        lap.outing = moved[*lap.outing];
        return lap;
    };
    for (const auto& saved : restore.laps.selected) {
        auto lap = remap(saved.lap);
        if (!lap)
            continue;
        const bool known = std::any_of(laps.selected.begin(), laps.selected.end(),
                                       [&](const auto& entry) { return entry.lap == *lap; });
        if (!known) {
            auto entry = saved;
            entry.lap = *lap;
            laps.selected.push_back(entry);
        }
    }
    if (restore.laps.reference)
        if (auto lap = remap(*restore.laps.reference))
            laps.reference = lap;
    if (restore.laps.highlighted)
        if (auto lap = remap(*restore.laps.highlighted))
            laps.highlighted = lap;
}

}  // namespace kelvanor::desk
