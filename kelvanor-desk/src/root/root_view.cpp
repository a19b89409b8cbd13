/*
 * Builds the root view of a window and carries opened files through it: paths are told apart by
 * kind, read in tasks, and their results applied to the window. Telemetry outings pass through
 * channel configuration, then the track check, then the files panel, with a dialog in between
 * where an answer is needed. Tasks and dialog callbacks outlive the call that starts them, so they
 * hold the view weakly and find it again when they resume. A timed loop keeps the frame-rate
 * readout current, and page changes raise a revision number that can be looked up by window.
 */
#include "kelvanor-desk/root/root_view.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/page_list_revision.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/state/workspace_exchange.hpp"
#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/data_file_load.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/frame_rate_readout.hpp"
#include "kelvanor-desk/root/opened_file_kind.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "kelvanor-desk/root/workspace_report.hpp"
#include "kelvanor-desk/video/video_popout.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {
namespace {

constexpr std::string_view track_failure_text = "Failed to load track: {}";

// A track chosen or read for a window that has closed since has no window to apply it to.
void log_track_without_window(const std::filesystem::path& path) {
    telemetry::module_logger("kelvanor_desk::root")
        ->error("The track {} was not applied: its window has closed", path.string());
}

// Which root view each window holds; a window's entry goes with its root view.
struct RootRegistry {
    // Weak handles, so the registry keeps no root view alive after its window lets go of it.
    std::map<std::uint64_t, kui::WeakEntity<Root>> roots;  // by window id
};

// Every half second the frame-rate readout is recomputed and the window drawn; the loop ends with
// the root view.
kui::Task<void> refresh_loop(kui::WeakEntity<Root> root, kui::WindowHandle window, kui::App& app) {
    for (;;) {
        co_await app.foreground().timer(frame_rate_refresh_interval);
        auto refreshed = app.update_window(window, [&](kui::Window& w, kui::App& a) {
            return a.update(root, [&](Root& view, kui::Context<Root>&) {
                // The count is brought up to date first, because redraw_readout builds its text
                // from it.
                view.refresh_frames_per_second(a.clock().now());
                view.redraw_readout(w, a.clock().now());
                // A tick that draws nothing stands for a frame: the app hears of it as of a
                // drawn one, so that work paced one step a frame goes on in an idle window.
                if (!w.needs_draw())
                    kui::run_frame_hook(a, w.handle());
            });
        });
        // The outer result is empty when the window is gone, the inner one when the root view is
        // released; either ends the loop.
        if (!refreshed || !*refreshed) {
            co_return;
        }
    }
}

std::optional<kui::Entity<LayoutState>> register_layout_state(kui::App& app) {
    // A program without persistent storage has no layout state, and the root view then works with
    // an empty one.
    if (!app.has_global<PersistentStorage>()) {
        return std::nullopt;
    }
    return app.global_mut<PersistentStorage>().register_entity<LayoutState>(outer_layout_state_key,
                                                                            app);
}

}  // namespace

Root::Root(RootNeighbours neighbours, kui::FocusHandle focus)
    : focus_(std::move(focus)),
      files_panel_(std::move(neighbours.files_panel)),
      pages_link_(std::move(neighbours.pages)) {}

kui::Entity<Root> Root::make(RootNeighbours neighbours, kui::Window& window, kui::App& app) {
    // Taken out before the neighbours are moved into the constructor, which keeps only the files
    // panel and the pages link.
    LayoutRecord initial = std::move(neighbours.initial_layout);
    auto root = app.new_entity<Root>(
        [&](kui::Context<Root>&) { return Root(std::move(neighbours), kui::FocusHandle()); });
    app.update(root, [&](Root& view, kui::Context<Root>& cx) {
        // Pages are added once the entity exists, since add_page needs its context as well as the
        // window.
        for (Json& page : initial.pages) {
            view.add_page(std::move(page), window, cx);
        }
        // The saved index may point past the pages there are: with 3 pages, a saved 7 becomes 2.
        // The empty case is tested first because size() - 1 would wrap round at zero.
        view.active_page_ =
            view.pages_.empty() ? 0 : std::min(initial.active, view.pages_.size() - 1);
        view.layout_state_ = register_layout_state(app);
        view.hover_layer_ = app.new_entity_with(HoverLayer{});
        // The loop gets a weak handle, as a strong one held by the view's own task would keep the
        // view alive for good.
        view.refresh_task_ =
            app.foreground().spawn([weak = cx.weak_entity(), handle = window.handle(), &app] {
                return refresh_loop(weak, handle, app);
            });
        window.focus(view.focus_);
    });
    // Done after the update above has ended, so the root is read here and not while it is being
    // changed.
    if (const auto& layout = root.read(app).layout_state()) {
        keep_popout_in_layout(*layout, app);
    }
    register_root_actions(app);
    if (!app.has_global<RootRegistry>()) {
        app.set_global(RootRegistry{});
    }
    auto& roots = app.global_mut<RootRegistry>().roots;
    // Entries of released views are swept whenever a new root view is made, so closed windows do
    // not pile up in the map.
    std::erase_if(roots, [](const auto& entry) { return entry.second.is_released(); });
    // A window given a second root view has its entry replaced, so lookups find the newer one.
    roots.insert_or_assign(window.handle().id, root.downgrade());
    // Installed once for the whole app. The function takes the window handle and looks the root up
    // at each call, so it also serves windows opened later, and it captures no root view.
    if (!app.has_global<PageListRevision>()) {
        app.set_global(PageListRevision{
            .of = [](kui::WindowHandle handle, const kui::App& a) -> std::optional<std::uint64_t> {
                const auto found = root_of_window(handle, a);
                if (!found) {
                    return std::nullopt;
                }
                return found->read(a).layout_revision();
            }});
    }
    return root;
}

// Gives nothing when no root view was ever made, when the window has no entry, or when its view
// has been released but not yet swept from the registry.
std::optional<kui::Entity<Root>> root_of_window(kui::WindowHandle window, const kui::App& app) {
    const auto* registry = app.try_global<RootRegistry>();
    if (registry == nullptr) {
        return std::nullopt;
    }
    const auto found = registry->roots.find(window.id);
    return found == registry->roots.end() ? std::nullopt : found->second.upgrade();
}

std::optional<kui::Entity<Root>> root_of_window(const kui::Window& window, const kui::App& app) {
    return root_of_window(window.handle(), app);
}

// Call this after the pages or their content have changed, not before: it records the workspace
// change, drops settings of released pages and notifies observers, and all of these should meet
// the finished state. The returned number is the revision that stands for this change.
std::uint64_t Root::layout_changed(kui::Window& window, kui::Context<Root>& cx) {
    // Raised ahead of the calls below, so whatever they set off already sees the new revision.
    ++layout_revision_;
    record_workspace_change(cx.app());        // the workspace is saved with its new pages
    forget_released_page_settings(cx.app());  // the pages taken off leave no settings behind
    window.refresh();
    cx.notify();
    return layout_revision_;
}

// Switches the visible page without recording a workspace change, unlike layout_changed. An index
// out of range, or the page already shown, changes nothing and raises no revision; with 3 pages
// and page 0 shown, only 1 and 2 have an effect.
void Root::show_page_for_view(std::size_t index, kui::Window& window, kui::Context<Root>& cx) {
    if (index >= pages_.size() || index == active_page_)
        return;
    active_page_ = index;
    ++layout_revision_;
    ++target_moves_;  // what the pages hold is unchanged
    focus_active_page(window, cx.app());
    window.refresh();
    cx.notify();  // the workspace's publication follows the root's notifications
}

// ---- opening files ----

void Root::open_paths(const std::vector<std::filesystem::path>& paths, kui::Window& window,
                      kui::Context<Root>& cx) {
    // The plan splits the paths in two: those opened one at a time, and telemetry files that go
    // together in one call and so in one task. Either part may be empty.
    OpenPathsPlan plan = plan_open_paths(paths);
    for (const std::filesystem::path& path : plan.single) {
        open_path(path, window, FileOrigin::Local, cx);
    }
    load_data_files(plan.telemetry_batch, window, FileOrigin::Local, cx);
}

void Root::open_path(const std::filesystem::path& path, kui::Window& window, FileOrigin origin,
                     kui::Context<Root>& cx) {
    // Settled once here and used by the telemetry and track cases; the other kinds do not depend
    // on the origin.
    const FileOrigin resolved = resolve_file_origin(path, origin);
    switch (opened_file_kind(path)) {
        case OpenedFileKind::Telemetry:
            load_data_files({path}, window, resolved, cx);
            return;
        case OpenedFileKind::Track:
            // The task runs on after this call returns, so it captures a copy of the path, a weak
            // root and the window handle, and no reference to the window or the context.
            hold_task(cx.app().foreground().spawn(
                [path, resolved, weak = cx.weak_entity(), handle = window.handle(),
                 app = &cx.app()] { return load_track(path, resolved, weak, handle, *app); }));
            return;
        case OpenedFileKind::Layout:
            hold_task(cx.app().foreground().spawn(
                [path, weak = cx.weak_entity(), handle = window.handle(), app = &cx.app()] {
                    return load_layout_file(path, weak, handle, *app);
                }));
            return;
        case OpenedFileKind::Page:
            hold_task(cx.app().foreground().spawn(
                [path, weak = cx.weak_entity(), handle = window.handle(), app = &cx.app()] {
                    return import_page_file(path, weak, handle, *app);
                }));
            return;
        case OpenedFileKind::Workspace:
            // Added as a new workspace and opened; a refusal is told in this window.
            import_workspace_file(cx.app(), path, workspace_report_in(window.handle()));
            return;
        case OpenedFileKind::Ignored:
            // A file of no known use is passed over without a message.
            return;
    }
}

void Root::load_data_files(const std::vector<std::filesystem::path>& paths, kui::Window& window,
                           FileOrigin origin, kui::Context<Root>& cx) {
    // open_paths passes its batch on even when it is empty, and no task should be started for
    // that.
    if (paths.empty()) {
        return;
    }
    kui::App* app = &cx.app();
    // The requests are built now, while the context is at hand, and moved into the load when the
    // task starts; the lambda is mutable for that move.
    hold_task(
        app->foreground().spawn([requests = data_file_load_requests(paths, origin, cx.app()),
                                 handle = window.handle(), weak = cx.weak_entity(), app]() mutable {
            return run_data_file_load(std::move(requests), handle, weak, *app);
        }));
}

void Root::open_data_file_dialog(kui::Window& window, kui::Context<Root>& cx) {
    kui::App* app = &cx.app();
    // The files column shows what the dialog loads, so it opens before the dialog does and
    // stays open when the dialog is cancelled.
    if (has_active_page()) {
        // A page of another type gives nothing here, and the dialog then opens without touching
        // the page.
        if (const auto page = pages_[active_page_].view.downcast<TelemetryPage>()) {
            app->update(*page, [](TelemetryPage& p, kui::Context<TelemetryPage>& page_cx) {
                application::records::workspace::PageSettingsPatch shown;
                shown.files_collapsed = false;
                // A flag is always a valid setting: the patch cannot be refused.
                (void)p.apply_settings_patch(shown, true, page_cx);
            });
        }
    }
    FileDialogRequest request = data_file_dialog();
    // Without remembered folders the request keeps the start folder it came with.
    if (app->has_global<LastUsedFolders>()) {
        request.start_folder = LastUsedFolders::get(*app, LastUsedFolderKind::Lap);
    }
    choose_files(
        request,
        [weak = cx.weak_entity(), handle = window.handle(),
         app](std::vector<std::filesystem::path> chosen) {
            if (chosen.empty()) {
                return;  // cancelled
            }
            (void)app->update_window(handle, [&](kui::Window& w, kui::App& a) {
                (void)a.update(weak, [&](Root& view, kui::Context<Root>& root_cx) {
                    // The view and window are looked up again at this point because either may
                    // have closed while the dialog was open.
                    view.load_data_files(chosen, w, FileOrigin::Local, root_cx);
                });
            });  // a released root view drops the chosen files
        },
        *app);
}

void Root::open_track_file_dialog(kui::Window& window, kui::Context<Root>& cx) {
    kui::App* app = &cx.app();
    FileDialogRequest request = track_file_dialog();
    if (app->has_global<LastUsedFolders>()) {
        request.start_folder = LastUsedFolders::get(*app, LastUsedFolderKind::Track);
    }
    choose_files(
        request,
        [weak = cx.weak_entity(), handle = window.handle(),
         app](std::vector<std::filesystem::path> chosen) {
            if (chosen.empty()) {
                return;  // cancelled
            }
            // Checked before the file is read, to spare the work; load_track checks again
            // afterwards, as the window can also close during the reading.
            if (weak.is_released()) {
                log_track_without_window(chosen.front());
                return;
            }
            // Detached, because the callback has only a weak root and does not go through its
            // hold_task.
            app->foreground()
                .spawn([path = chosen.front(), weak, handle, app] {
                    return load_track(path, FileOrigin::Local, weak, handle, *app);
                })
                .detach();
        },
        *app);
}

// Works through the queue from the front until an outing needs its channels configured, then hands
// the whole batch over and stops. The continuation calls this method again with the batch in its
// old order. With A settled, B in need and C behind it, the second pass gets A, B, C, lets A and B
// through by their flag and looks at C. Nothing reaches the track check until the queue is empty.
void Root::add_loaded_outings(std::deque<LoadedOutingRecord> outings, kui::Window& window,
                              kui::Context<Root>& cx) {
    std::vector<LoadedOutingRecord> settled;
    while (!outings.empty()) {
        LoadedOutingRecord record = std::move(outings.front());
        outings.pop_front();
        // Without a needs_channel_configuration callback every outing counts as settled.
        if (!record.channels_settled && files_panel_.needs_channel_configuration &&
            files_panel_.needs_channel_configuration(record.file)) {
            configure_then_continue(std::move(settled), std::move(record), std::move(outings),
                                    window, cx);
            return;
        }
        // The flag spares the outing a second question when the batch comes round again.
        record.channels_settled = true;
        settled.push_back(std::move(record));
    }
    check_track_and_add(std::move(settled), window, cx);
}

void Root::configure_then_continue(std::vector<LoadedOutingRecord> settled,
                                   LoadedOutingRecord record, std::deque<LoadedOutingRecord> rest,
                                   kui::Window& window, kui::Context<Root>& cx) {
    // The batch goes no further without this callback.
    if (!files_panel_.configure_channels) {
        telemetry::module_logger("kelvanor_desk::root")
            ->error("No files panel configures the channels of {}", record.path.string());
        return;
    }
    // The continuation owns the outings before and after the one being configured and moves them
    // out when it runs, so it must be called at most once.
    auto go_on = [weak = cx.weak_entity(), handle = window.handle(), settled = std::move(settled),
                  rest = std::move(rest)](std::optional<LoadedOutingRecord> configured,
                                          kui::App& app) mutable {
        std::deque<LoadedOutingRecord> queue(std::make_move_iterator(settled.begin()),
                                             std::make_move_iterator(settled.end()));
        // An empty answer leaves this outing out, and the rest of the batch goes on: A, B, C
        // becomes A, C.
        if (configured) {
            configured->channels_settled = true;
            queue.push_back(std::move(*configured));
        }
        queue.insert(queue.end(), std::make_move_iterator(rest.begin()),
                     std::make_move_iterator(rest.end()));
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            (void)a.update(weak, [&](Root& view, kui::Context<Root>& root_cx) {
                view.add_loaded_outings(std::move(queue), w, root_cx);
            });
        });  // a closed window or a released root view takes the batch no further
    };
    // The record now belongs to the panel and comes back only through the continuation.
    files_panel_.configure_channels(std::move(record), std::move(go_on), window, cx.app());
}

// Expects outings with settled channels. Those near the current track are added at once; the
// others wait for the user's choice in a dialog. Of three outings with one too far away, two are
// added and the dialog lists one.
void Root::check_track_and_add(std::vector<LoadedOutingRecord> collected, kui::Window& window,
                               kui::Context<Root>& cx) {
    if (collected.empty()) {
        return;
    }
    const GlobalTrack* current = cx.app().try_global<GlobalTrack>();
    // The global, its current track and the loaded track inside it can each be missing, and
    // finish_point below needs all three.
    if (current == nullptr || !current->track || !current->track->track) {
        std::vector<TrackChoiceFile> files;
        for (LoadedOutingRecord& record : collected) {
            // With no track to measure from, there is no distance to show.
            files.push_back({.distance_m = std::nullopt, .record = std::move(record)});
        }
        open_track_choice(false, std::move(files), cx.weak_entity(), window, cx.app());
        return;
    }
    TrackMatch match =
        match_outings_to_track(std::move(collected), current->track->track->finish_point());
    add_to_files_panel(std::move(match.matching), window, cx.app());
    if (!match.distant.empty()) {
        std::vector<TrackChoiceFile> files;
        for (DistantOuting& distant : match.distant) {
            files.push_back(
                {.distance_m = distant.distance_m, .record = std::move(distant.record)});
        }
        open_track_choice(true, std::move(files), cx.weak_entity(), window, cx.app());
    }
}

void Root::add_to_files_panel(std::vector<LoadedOutingRecord> outings, kui::Window& window,
                              kui::App& app) const {
    // An empty list is normal here: check_track_and_add passes one when all outings lie too far
    // from the track.
    if (outings.empty()) {
        return;
    }
    if (!files_panel_.add_outings) {
        telemetry::module_logger("kelvanor_desk::root")
            ->error("No files panel takes the {} loaded outing(s)", outings.size());
        return;
    }
    files_panel_.add_outings(std::move(outings), window, app);
}

// The parameters are taken by value because the coroutine is suspended during the reading and must
// own what it uses afterwards.
kui::Task<void> Root::load_track(std::filesystem::path path, FileOrigin origin,
                                 kui::WeakEntity<Root> root, kui::WindowHandle window,
                                 kui::App& app) {
    // The track dialog passes a plain local origin, so the path is resolved here too and a managed
    // track is recognised whichever way it was chosen.
    const bool managed = is_managed_origin(resolve_file_origin(path, origin));
    // The reading happens in the background so that the interface stays responsive; what follows
    // the co_await touches app state.
    auto reading = app.background().spawn([path] { return telemetry::load_track_file(path); });
    auto read = co_await reading;
    // Tested before the result is, so a window closed during the reading gets no error
    // notification and no track.
    if (root.is_released()) {
        log_track_without_window(path);
        co_return;
    }
    if (!read) {
        show_error_notification(window, app,
                                fmt::format(fmt::runtime(track_failure_text), read.error().text()));
        co_return;
    }
    auto track = std::make_shared<const telemetry::Track>(std::move(*read));
    track_state::set_track(CurrentTrack{.track = std::move(track), .source_path = path},
                           /*picked_from_list=*/managed, /*prepared=*/false, app);
    // The current track is shared by the whole app, so windows other than this one have to redraw
    // as well.
    app.refresh_windows();
}

// ---- tasks and frames ----

void Root::hold_task(kui::Task<void> task) {
    // Finished tasks are cleared when the next one arrives, which keeps the list from growing with
    // each file opened.
    std::erase_if(tasks_, [](const kui::Task<void>& held) { return held.is_ready(); });
    tasks_.push_back(std::move(task));
}

void Root::record_frame(kui::Instant now) {
    record_frame_instant(*frame_instants_, now);
}

// The rate is the number of frames recorded in the last second. At 10.0 s, frames at 8.9, 9.0 and
// 9.5 s leave two: the first is 1.1 s old and goes. Returns whether the number changed.
bool Root::refresh_frames_per_second(kui::Instant now) {
    // An instant exactly one second old still counts; one in the future stops the removal.
    std::deque<kui::Instant>& instants = *frame_instants_;
    // Instants are appended in time order, so removal can stop at the first one young enough.
    while (!instants.empty() && instants.front() <= now &&
           now - instants.front() > std::chrono::seconds(1)) {
        instants.pop_front();
    }
    const float previous = frames_per_second_;
    frames_per_second_ = static_cast<float>(instants.size());
    return frames_per_second_ != previous;
}

void Root::redraw_readout(kui::Window& window, kui::Instant now) {
    // A window about to draw anyway shows the new readout in that frame, which counts.
    if (window.needs_draw()) {
        window.refresh();
        return;
    }
    std::string text = readout_text(frames_per_second_);
    // The same text needs no painting, yet the tick is still recorded as a frame, so the rate does
    // not sink just because the readout stands still.
    if (text == *shown_readout_) {
        record_frame(now);
        return;
    }
    // Only the readout's box is painted. The callback shares the frame list and the shown text
    // instead of capturing the view, and updates the shown text after painting, so that it tells
    // what is really on screen.
    window.repaint_alone(readout_box_key,
                         [text = std::move(text), instants = frame_instants_,
                          shown = shown_readout_](kui::Bounds bounds, kui::Window& w, kui::App& a) {
                             record_frame_instant(*instants, a.clock().now());
                             paint_readout(text, bounds, w, a);
                             *shown = text;
                         });
}

}  // namespace kelvanor::desk::root
