/*
 * Decides which files an upload may consist of: what the file dialog offers for a kind, whether
 * the picked paths fit together, and what is sent beside the data file.
 */
#include "kelvanor-desk/orsolt_cloud/upload_file_pick.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_requests.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

FileDialogRequest upload_file_dialog(std::uint8_t kind) {
    // No title, start folder or suggested name: the system's own apply.
    if (kind == upload_kind_track_definition)
        return {.title = "",
                .filter_name = "Orsolt Track Definition",
                .extensions = {"ktrck"},
                .multiple = false};
    return {.title = "",
            .filter_name = "Data and optional VBO video",
            .extensions = {"kln", "xkln", "ibt", "vbo", "mp4"},
            .multiple = true};
}

std::expected<PickedUploadFiles, std::string> validate_picked_upload_files(
    const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> data;
    PickedUploadFiles picked;
    // Whatever is not an mp4 counts as data, unknown extensions included. So run.vbo with cam.mp4
    // passes, run.ibt with cam.mp4 fails the video rule, and two data files, or none, fail the
    // count.
    for (const auto& path : paths)
        (path_extension_is(path, "mp4") ? picked.videos : data).push_back(path);
    if (data.size() != 1)
        return std::unexpected(std::string(one_data_file_message));
    if (!picked.videos.empty() && !path_extension_is(data.front(), "vbo"))
        return std::unexpected(std::string(videos_only_with_vbo_message));
    picked.data_file = std::move(data.front());
    return picked;
}

// Gives nullopt while no track is loaded; each level is checked, as any of them may be null.
std::optional<std::filesystem::path> upload_track_file(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->track)
        return std::nullopt;
    return global->track->source_path;
}

std::vector<std::filesystem::path> files_beside_data(
    std::uint8_t kind, std::vector<std::filesystem::path> videos,
    const std::optional<std::filesystem::path>& track_file) {
    // The track file goes last, after the videos, and only with an outing; other kinds get the
    // videos back unchanged.
    if (kind == upload_kind_outing && track_file)
        videos.push_back(*track_file);
    return videos;
}

}  // namespace kelvanor::desk
