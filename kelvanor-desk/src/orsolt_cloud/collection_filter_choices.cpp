// The online options of the collections' filter selects, from what the cloud offers for the team
// in view: the track select behind "All tracks", the tags and (outings) the drivers.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {

void OrsoltCloud::take_filter_choices(CollectionKind kind, CollectionFilterChoices choices) {
    if (team_in_view() != choices.team_id) {
        return;  // a late answer for a team no longer shown
    }
    CollectionBrowseState& browse = collections[static_cast<std::size_t>(kind)];
    sort_options_by_label(choices.tracks);
    std::vector<CloudSelectOption> tracks{{.value = "", .label = "All tracks"}};
    for (CloudSelectOption& track : choices.tracks) {
        if (!track.value.empty()) {
            tracks.push_back(std::move(track));
        }
    }
    browse.track_select.options = std::move(tracks);
    browse.track_select.select_value(browse.track_filter_value.value_or(""));
    if (browse.extra_filter) {
        std::vector<CloudSelectOption> tags;
        for (std::string& tag : choices.tags) {
            if (!tag.empty()) {
                tags.push_back({.value = tag, .label = std::move(tag)});
            }
        }
        browse.extra_filter->options = tags;
        set_sorted_choice_options(browse.extra_filter->state, std::move(tags),
                                  browse.extra_filter->chosen);
    }
    if (kind == CollectionKind::outings) {
        driver_options = choices.drivers;
        set_sorted_choice_options(driver_choice, std::move(choices.drivers), driver_chosen);
    }
}

}  // namespace kelvanor::desk
