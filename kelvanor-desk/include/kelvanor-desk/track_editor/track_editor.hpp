#pragma once
// The track editor as its dialog sees it: the track being edited, whether a save is running and
// the file that plain Save writes to. The editing itself and the writing of the file belong to
// the editor's own views and to the background save that its opener supplies.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor::desk {

class TrackEditor;

struct TrackSaveRequest {
    bool save_as = false;
    std::optional<std::filesystem::path> track_file;  // the file plain Save writes to
    std::string track_name;
};

// Starts writing the track off the UI thread. When it ends, the save reports back on the UI
// thread through TrackEditor::finish_save with the editor and the window it was given.
using TrackSaveStarter = std::function<void(TrackSaveRequest request, kui::WindowHandle window,
                                            kui::WeakEntity<TrackEditor> editor, kui::App& app)>;

// What the editor's two entry points prepare: a new track from loaded data, or a track file.
struct PreparedTrackEditor {
    std::string track_name;
    bool editing_existing_track = false;
    std::optional<std::filesystem::path> track_file;
    TrackSaveStarter start_save;
};

inline constexpr const char* track_name_required = "Track name is required";

class TrackEditor {
  public:
    explicit TrackEditor(PreparedTrackEditor prepared);

    bool save_in_progress() const { return save_in_progress_; }
    const std::optional<std::filesystem::path>& track_file() const { return track_file_; }
    bool editing_existing_track() const { return editing_existing_track_; }
    const std::string& track_name() const { return track_name_; }
    void set_track_name(std::string name) { track_name_ = std::move(name); }
    // The last refusal or failure of a save, shown in the editor.
    const std::optional<std::string>& message() const { return message_; }

    // Nothing while a save runs; a name that is blank after trimming is refused with
    // "Track name is required"; otherwise the save starts in the background.
    static void save(const kui::Entity<TrackEditor>& editor, bool save_as, kui::Window& window,
                     kui::App& app);
    // The background save has ended. A written file becomes the track file and the editor's
    // dialog (the window's top dialog) closes; a failure stays in the editor.
    static void finish_save(const kui::WeakEntity<TrackEditor>& editor,
                            std::expected<std::filesystem::path, std::string> result,
                            kui::WindowHandle window, kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<TrackEditor>& cx);

  private:
    std::string track_name_;
    bool editing_existing_track_ = false;
    std::optional<std::filesystem::path> track_file_;
    TrackSaveStarter start_save_;
    bool save_in_progress_ = false;
    std::optional<std::string> message_;
};

}  // namespace kelvanor::desk
