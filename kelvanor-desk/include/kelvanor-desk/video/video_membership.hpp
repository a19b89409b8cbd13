#pragma once
// The video panel's part in a staged change of the lap selection: the clips of the laps the
// change will select are gathered privately, one clip per step so that many laps never hold up
// a frame, and replace the panel's clips in one swap when the change commits. Clips of laps
// that stay selected are reused as they are; clips made for the change hold its playback link and
// ask for no frame before the swap; clips left out by the swap are stopped, and shut down when
// the finished change is taken apart. Every step first checks that the panel was not started,
// popped out or given other controls since the preparation. An abandoned change shuts down the
// clips it made and nothing else.
//
// Calling order: `prepare_change`, `commit_change` until it reports done, `validate_change` and,
// when valid, `finish_validated_change`; then, finished or abandoned, `abandon_step` until
// `empty`.

#include <cstdint>
#include <expected>
#include <memory>
#include <set>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/video/clip_membership.hpp"
#include "kelvanor-desk/video/video_panel.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t video_clip_name_most_bytes = 4096;
inline constexpr const char* video_membership_limit_message =
    "Prepared selection supports at most four media clips and 16 selected laps.";
inline constexpr const char* video_membership_conflict_message =
    "Video selection or playback controls changed during preparation.";

struct PreparedVideoChange {
    std::vector<std::shared_ptr<VideoClip>> created_clips{};
    // A copy of the link of every clip the change made.
    std::vector<PlaybackLink> held_gates{};
    kui::Entity<VideoPanel> panel;
    std::shared_ptr<const std::vector<SelectedLapEntry>> selection;
    // The membership being built; once finished, the panel's previous one.
    ClipMembership membership{};
    std::set<const VideoClip*> created_ids{};
    std::set<const VideoClip*> kept_ids{};
    std::uint64_t controls_revision = 0;
    double speed = 1.0;
    std::size_t lap_index = 0;
    std::size_t clip_index = 0;
    std::size_t clip_total = 0;
    bool finished = false;
    // The link the change gives the clips it makes, and its sending end: a clip still linked
    // when the change lets go of it lets go of its link too.
    std::optional<PlaybackLink> link{};
    std::unique_ptr<media::NotifySender> link_sender{};

    // Nothing is left to take apart.
    bool empty() const { return created_clips.empty() && membership.empty(); }
};

struct VideoMembership {
    static std::expected<PreparedVideoChange, application::ApplicationError> prepare_change(
        kui::Entity<VideoPanel> panel,
        std::shared_ptr<const std::vector<SelectedLapEntry>> selection, kui::App& app);
    // One clip gathered; true once every lap has been visited.
    static std::expected<bool, application::ApplicationError> commit_change(
        PreparedVideoChange& change, kui::App& app);
    static std::expected<void, application::ApplicationError> validate_change(
        const PreparedVideoChange& change, const kui::App& app);
    // Only right after a successful `validate_change`.
    static void finish_validated_change(PreparedVideoChange& change, kui::App& app);
    // Takes apart one item of a change that will not be applied, or was.
    static void abandon_step(PreparedVideoChange& change);
};

}  // namespace kelvanor::desk
