/*
 * Replaces the video panel's clips in small steps, leaving the panel's own set as it is until the
 * new one is complete. A change is prepared from the current panel, then committed call by call,
 * each adding one clip or ending one lap, until a commit answers true; finishing then swaps the
 * sets. The one change object carries the progress, the new clips and, after the swap, the panel's
 * former ones. Abandoning takes that object apart, again one piece per call. Each commit first
 * checks that the panel still stands as it was prepared.
 */
#include "kelvanor-desk/video/video_membership.hpp"

#include <algorithm>

#include "kelvanor-desk-model/state/playback_controls.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;

ApplicationError limit_exceeded() {
    return ApplicationError::make(ErrorCode::limit_exceeded, video_membership_limit_message);
}

ApplicationError conflict() {
    return ApplicationError::make(ErrorCode::conflict, video_membership_conflict_message);
}

// Without playback controls installed nothing counts as playing.
bool playing(const kui::App& app) {
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    return controls != nullptr && controls->entity.read(app).playing;
}

// The panel is where the preparation found it: same controls, not playing, docked.
bool panel_unmoved(const VideoPanel& panel, std::uint64_t controls_revision, const kui::App& app) {
    return panel.controls_revision() == controls_revision && !playing(app) &&
           !panel.popout_window().has_value();
}

// The names of the videos attached to the lap's outing; none once the lap or its data is gone.
std::optional<std::vector<std::string>> attached_names(const kui::App& app, const LapHandle& lap) {
    const auto view = lap_data(app, lap);
    if (!view)
        return std::nullopt;
    return view->attached_names();
}

// Order does not matter: clips (b, a) match names (a, b), while an added or removed name already
// fails the size test.
bool holds_every_name(const LapClips& clips, const std::vector<std::string>& names) {
    return clips.size() == names.size() &&
           std::all_of(names.begin(), names.end(), [&](const std::string& name) {
               return std::any_of(clips.begin(), clips.end(),
                                  [&](const auto& clip) { return clip.first == name; });
           });
}

// Once every lap was visited: each selected lap still lists exactly the names gathered for it.
bool gathered_names_current(const PreparedVideoChange& change, const kui::App& app) {
    for (const SelectedLapEntry& entry : *change.selection) {
        const auto names = attached_names(app, entry.lap);
        const auto gathered = change.membership.find(entry.lap.id());
        if (!names || gathered == change.membership.end() ||
            !holds_every_name(gathered->second, *names))
            return false;
    }
    return true;
}

}  // namespace

std::expected<PreparedVideoChange, ApplicationError> VideoMembership::prepare_change(
    kui::Entity<VideoPanel> panel, std::shared_ptr<const std::vector<SelectedLapEntry>> selection,
    kui::App& app) {
    const VideoPanel& state = panel.read(app);
    // Both sides are bounded here: the laps to come, and the clips the panel holds now, which the
    // change receives at the swap. The new clips are counted later, as each lap's names are read.
    if (selection->size() > video_panel_most_laps ||
        state.membership().size() > video_panel_most_laps ||
        clip_count(state.membership()) > video_panel_most_clips)
        return std::unexpected(limit_exceeded());
    if (playing(app) || state.popout_window())
        return std::unexpected(conflict());
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    PreparedVideoChange change{.panel = std::move(panel), .selection = std::move(selection)};
    // Every clip made for this change gets the same link. Its receiver travels with the clips,
    // while the sender stays in the change until the finish drops it.
    auto [link_sender, link_receiver] = media::make_notify_channel();
    change.link_sender = std::make_unique<media::NotifySender>(std::move(link_sender));
    change.link.emplace(PlaybackLink{.change_ended = std::move(link_receiver),
                                     .gate = std::make_shared<const ClipGate>()});
    // The panel counts this number up on selection events, control changes and a new pop-out
    // state, so finding it unchanged later rules those out.
    change.controls_revision = state.controls_revision();
    change.speed = controls ? static_cast<double>(controls->entity.read(app).speed) : 1.0;
    return change;
}

std::expected<void, ApplicationError> VideoMembership::validate_change(
    const PreparedVideoChange& change, const kui::App& app) {
    if (!panel_unmoved(change.panel.read(app), change.controls_revision, app))
        return std::unexpected(conflict());
    // While laps remain only the panel is checked. After the last one the names of all laps are
    // read again, since an early lap's videos may have changed after its turn.
    if (change.lap_index < change.selection->size() || gathered_names_current(change, app))
        return {};
    return std::unexpected(conflict());
}

// Answers false to ask for another call and true once every lap was visited and still holds. For
// two laps with 2 and 0 videos, two calls add a clip each, two more end the laps, and the fifth
// answers true.
std::expected<bool, ApplicationError> VideoMembership::commit_change(PreparedVideoChange& change,
                                                                     kui::App& app) {
    if (auto valid = validate_change(change, app); !valid)
        return std::unexpected(valid.error());
    if (change.lap_index >= change.selection->size())
        return true;
    const LapHandle& lap = (*change.selection)[change.lap_index].lap;
    const auto names = attached_names(app, lap);
    if (!names)
        return std::unexpected(conflict());
    if (change.clip_index == 0) {
        // Tested once per lap, before its first clip is made, so a lap that would pass the limit
        // starts none of its clips.
        if (names->size() + change.clip_total > video_panel_most_clips)
            return std::unexpected(limit_exceeded());
        // Made even for a lap without videos, because the last check takes a missing entry for a
        // conflict.
        change.membership.try_emplace(lap.id());
    }
    if (change.clip_index >= names->size()) {
        ++change.lap_index;
        change.clip_index = 0;
        return false;
    }
    const std::string& name = (*names)[change.clip_index];
    if (name.size() > video_clip_name_most_bytes)
        return std::unexpected(limit_exceeded());
    // A clip the panel already holds for this lap and name is taken over as it is; only a new name
    // opens another.
    std::shared_ptr<VideoClip> clip =
        find_clip(change.panel.read(app).membership(), lap.id(), name);
    if (!clip) {
        clip = std::make_shared<VideoClip>(lap, name, change.speed, app, change.link,
                                           VideoPanel::clip_redraw(change.panel.downgrade(), app));
        change.created_ids.insert(clip.get());
        change.held_gates.push_back(*clip->playback_link());
        change.created_clips.push_back(clip);
    }
    change.kept_ids.insert(clip.get());
    change.membership[lap.id()].emplace_back(name, std::move(clip));
    ++change.clip_index;
    ++change.clip_total;
    return false;
}

// Expects a change whose last commit answered true, as nothing is checked again here.
void VideoMembership::finish_validated_change(PreparedVideoChange& change, kui::App& app) {
    app.update(change.panel, [&](VideoPanel& panel, kui::Context<VideoPanel>& cx) {
        panel.swap_membership(change.membership, cx);
    });
    // The swap has left the panel's former clips in `membership`. Those the new set did not keep
    // stop before the new ones are released from their link.
    for (const auto& [lap, clips] : change.membership)
        for (const auto& [name, clip] : clips)
            if (!change.kept_ids.contains(clip.get()))
                clip->stop();
    for (const auto& clip : change.created_clips)
        clip->release_playback_link();
    change.created_clips.clear();
    change.link_sender.reset();
    change.finished = true;
}

void VideoMembership::abandon_step(PreparedVideoChange& change) {
    // These are second references to clips that `membership` holds too, so dropping them ends
    // nothing yet; the steps below decide which clips close.
    if (!change.created_clips.empty()) {
        change.created_clips.pop_back();
        return;
    }
    if (change.membership.empty())
        return;
    const auto lap = change.membership.begin();
    if (lap->second.empty()) {
        change.membership.erase(lap);
        return;
    }
    const std::shared_ptr<VideoClip> clip = std::move(lap->second.back().second);
    lap->second.pop_back();
    // A finished change holds the panel's previous clips: those it left out end now. An
    // unfinished one holds the new clips: only those it made end, the panel's own go on.
    const bool ends = change.finished ? !change.kept_ids.contains(clip.get())
                                      : change.created_ids.contains(clip.get());
    // Nobody waits for such a clip's file: the panel never showed it, or let it go at the swap.
    if (ends)
        (void)clip->close();
}

}  // namespace kelvanor::desk
