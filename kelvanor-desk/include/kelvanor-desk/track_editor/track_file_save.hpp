#pragma once
// The track editor's save in the running program. The target is the remembered file for plain
// Save, otherwise the save dialog "Save Track As" (opening in the track library for a new track,
// else in the last-used track folder). The track is built and written off the UI thread; once
// written it becomes the active track and the editor closes, unless the editor, the window's
// dialogs or the active track changed meanwhile, when the file stays written and the editor
// stays open. A dialog opened over the editor while the save dialog is open ends the save
// unwritten.

#include "kelvanor-desk/track_editor/track_editor.hpp"

namespace kelvanor::desk {

TrackSaveStarter track_file_save_starter();

// The window's dialogs and sheet as a save sees them: unchanged when a sheet is open now exactly
// when one was then and the same dialog is on top of as many dialogs.
struct DialogLayerState {
    std::size_t dialogs = 0;
    std::optional<std::uint64_t> top;
    bool sheet = false;
    friend bool operator==(const DialogLayerState&, const DialogLayerState&) = default;
};
DialogLayerState dialog_layer_state(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
