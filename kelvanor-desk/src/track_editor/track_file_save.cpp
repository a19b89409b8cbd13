#include "kelvanor-desk/track_editor/track_file_save.hpp"

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"

#include "kelvanor-application/features/library_folders.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

#include <system_error>

namespace kelvanor::desk {

namespace {

// What the save carries from its start to its end.
struct SaveRun {
    TrackSaveRequest request;
    kui::WindowHandle window;
    kui::WeakEntity<TrackEditor> editor;
    std::optional<DialogLayerState> layer;
    std::uint64_t track_generation = 0;
};
using SharedRun = std::shared_ptr<SaveRun>;

std::optional<DialogLayerState> layer_of(kui::WindowHandle window, kui::App& app) {
    std::optional<DialogLayerState> state;
    (void)app.update_window(window,
                            [&](kui::Window& w, kui::App& a) { state = dialog_layer_state(w, a); });
    return state;
}

// The tracks folder for a track never saved, made when missing; otherwise, or when it cannot be
// made, the folder last used for tracks. Runs in the background: the Documents folder may sit on
// a slow or network drive.
std::optional<std::filesystem::path> track_save_directory(
    std::optional<std::filesystem::path> fallback, bool use_tracks_folder) {
    if (use_tracks_folder) {
        if (auto library = application::track_library_folder()) {
            std::error_code error;
            std::filesystem::create_directories(*library, error);
            if (!error)
                return library;
        }
    }
    return fallback;
}

// The snapshot's outline and names are freed off the UI thread.
void free_in_background(SharedRun run, kui::App& app) {
    app.background().run([held = std::move(run)]() mutable { held.reset(); });
}

void end_unwritten(SharedRun run, kui::App& app) {
    TrackEditor::abandon_save(run->editor, app);
    free_in_background(std::move(run), app);
}

void apply(const SharedRun& run, std::expected<telemetry::TrackHandle, std::string> written,
           std::filesystem::path target, kui::App& app) {
    if (!written) {
        TrackEditor::finish_save(run->editor, std::unexpected(std::move(written.error())),
                                 run->window, app);
        return;
    }
    const auto editor = run->editor.upgrade();
    const bool unchanged = editor && layer_of(run->window, app) == run->layer &&
                           app.read(*editor).matches(*run->request.snapshot, app) &&
                           app.global<GlobalTrack>().generation == run->track_generation;
    if (unchanged)
        track_state::set_track(CurrentTrack{.track = std::move(*written), .source_path = target},
                               false, false, app);
    TrackEditor::finish_save(run->editor, std::move(target), run->window, app, !unchanged);
    // A built track that did not become the current one is freed off the UI thread too.
    if (!unchanged)
        app.background().run([held = std::move(*written)]() mutable { held.reset(); });
}

void write(SharedRun run, std::filesystem::path target, kui::App& app) {
    // The dialogs moved while the file was chosen: the editor is no longer what the user sees.
    if (layer_of(run->window, app) != run->layer)
        return end_unwritten(std::move(run), app);
    app.background().run([run = std::move(run), target = std::move(target), &app]() mutable {
        auto written = validate_track_for_save(*run->request.snapshot, target);
        app.foreground().post(
            [run = std::move(run), written = std::move(written), target, &app]() mutable {
                apply(run, std::move(written), std::move(target), app);
                free_in_background(std::move(run), app);
            });
    });
}

void open_save_dialog(const SharedRun& run, std::optional<std::filesystem::path> folder,
                      kui::App& app) {
    FileDialogRequest dialog{
        .title = "Save Track As",
        .filter_name = "Track (.ktrck)",
        .extensions = {"ktrck"},
        .multiple = false,
        .start_folder = std::move(folder),
        .save = true,
        .suggested_name = suggested_track_file_name(run->request.snapshot->name).value_or("")};
    choose_files(
        dialog,
        // The answer hands its hold of the run on: the last one is let go off the UI thread.
        [run, &app](std::vector<std::filesystem::path> chosen) mutable {
            if (chosen.empty())
                return end_unwritten(std::move(run), app);
            write(std::move(run), chosen.front(), app);
        },
        app);
}

// The dialog's folder is found in the background, then the dialog opens on the UI thread.
void ask_for_target(const SharedRun& run, kui::App& app) {
    auto fallback = LastUsedFolders::get(app, LastUsedFolderKind::Track);
    const bool use_tracks_folder = !run->request.track_file;
    app.background().run([run, fallback = std::move(fallback), use_tracks_folder, &app]() mutable {
        auto folder = track_save_directory(std::move(fallback), use_tracks_folder);
        app.foreground().post([run, folder = std::move(folder), &app]() mutable {
            open_save_dialog(run, std::move(folder), app);
        });
    });
}

}  // namespace

DialogLayerState dialog_layer_state(kui::Window& window, kui::App& app) {
    const orsolt::ui::Root& root = orsolt::ui::Root::read(window, app);
    return {
        .dialogs = root.dialog_count(), .top = root.top_dialog_id(), .sheet = root.sheet_open()};
}

TrackSaveStarter track_file_save_starter() {
    return [](TrackSaveRequest request, kui::WindowHandle window,
              kui::WeakEntity<TrackEditor> editor, kui::App& app) {
        auto run = std::make_shared<SaveRun>(SaveRun{.request = std::move(request),
                                                     .window = window,
                                                     .editor = std::move(editor),
                                                     .layer = layer_of(window, app),
                                                     .track_generation = 0});
        run->track_generation = app.global<GlobalTrack>().generation;
        if (run->request.track_file && !run->request.save_as) {
            auto target = *run->request.track_file;
            return write(std::move(run), std::move(target), app);
        }
        ask_for_target(run, app);
    };
}

}  // namespace kelvanor::desk
