// The online options of the collections' filter selects, from what the cloud offers for the team
// in view: the track select behind "All tracks", the tags and (outings) the drivers.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/orsolt_cloud/track_filter_options.hpp"

namespace kelvanor::desk {

// Replaces the collection's option lists with the cloud's answer, while the filters already set
// stay as they are and are shown again over the new options.
void OrsoltCloud::take_filter_choices(CollectionKind kind, CollectionFilterChoices choices) {
    if (!report_is_current(choices.team_id)) {
        return;  // a late answer for a team no longer shown
    }
    CollectionBrowseState& browse = collections[static_cast<std::size_t>(kind)];
    // From here on refresh_online_track_options skips this collection, even if the answer held no
    // tracks.
    cloud_track_options[static_cast<std::size_t>(kind)] = true;
    sort_options_by_label(choices.tracks);
    std::vector<CloudSelectOption> tracks{{.value = "", .label = "All tracks"}};
    for (CloudSelectOption& track : choices.tracks) {
        // The empty value belongs to "All tracks"; a track carrying it would be a second entry
        // that sets no filter.
        if (!track.value.empty()) {
            tracks.push_back(std::move(track));
        }
    }
    browse.track_select.options = std::move(tracks);
    // The old selection belonged to the replaced options. With no filter set, the empty value
    // picks "All tracks".
    browse.track_select.select_value(browse.track_filter_value.value_or(""));
    if (browse.extra_filter) {
        // Tags that differ only in letter case are one option, the first seen.
        std::vector<CloudSelectOption> tags;
        for (std::string& tag : choices.tags)
            push_unique_filter_option(tags, tag, tag);
        // Copied before the move below: this list keeps the order in which tags were first seen,
        // while the state's list is sorted by label.
        browse.extra_filter->options = tags;
        set_sorted_choice_options(browse.extra_filter->state, std::move(tags),
                                  browse.extra_filter->chosen);
    }
    if (kind == CollectionKind::outings) {
        // A driver is offered once, under their name's avatar.
        driver_options.clear();
        for (CloudSelectOption& driver : choices.drivers)
            push_filter_option_by_value(driver_options, std::move(driver.value),
                                        std::move(driver.label));
        set_sorted_choice_options(driver_choice, driver_options, driver_chosen);
    }
}

// Adds the values found in listed rows to the options already offered and takes none away. With
// nothing to add, the lists are left untouched.
void OrsoltCloud::offer_listed_filter_values(CollectionKind kind,
                                             const std::vector<std::string>& tags,
                                             const std::vector<CloudSelectOption>& drivers) {
    CollectionBrowseState& browse = collections[static_cast<std::size_t>(kind)];
    if (browse.extra_filter && !tags.empty()) {
        // Starts from the gathered list, so a tag the cloud already offered keeps its spelling and
        // is not added twice.
        std::vector<CloudSelectOption> options = browse.extra_filter->options;
        for (const std::string& tag : tags)
            push_unique_filter_option(options, tag, tag);
        browse.extra_filter->options = options;
        set_sorted_choice_options(browse.extra_filter->state, std::move(options),
                                  browse.extra_filter->chosen);
    }
    if (kind == CollectionKind::outings && !drivers.empty()) {
        for (const CloudSelectOption& driver : drivers)
            push_filter_option_by_value(driver_options, driver.value, driver.label);
        set_sorted_choice_options(driver_choice, driver_options, driver_chosen);
    }
}

namespace {

// The closing separator keeps neighbouring parts apart: "ab" then "c" gives another key than "a"
// then "bc".
void add_key_part(std::string& key, std::string_view part) {
    key += part;
    key += '\x1f';
}

// Names are trimmed and blank ones dropped, but repeats stay in, in row order.
std::vector<std::string> outing_track_names(const CollectionRows& outings) {
    std::vector<std::string> names;
    for (const CloudResourceRow& row : outings.rows) {
        if (row.track_name) {
            const std::string_view name = trim_white_space(*row.track_name);
            if (!name.empty()) {
                names.emplace_back(name);
            }
        }
    }
    return names;
}

}  // namespace

// Builds track lists from the loaded rows and team events for the collections that have no list
// from the cloud. A key made of all inputs is compared with the last one, so unchanged inputs cost
// no rebuild and leave the selects alone.
void OrsoltCloud::refresh_online_track_options() {
    if (!online()) {
        online_tracks_key.clear();  // back online later, the lists are built anew
        return;
    }
    const TrackFilterNameWalk walk{
        .events = team_events,
        .track_definitions =
            loaded[static_cast<std::size_t>(CollectionKind::track_definitions)].rows,
        .laps = loaded[static_cast<std::size_t>(CollectionKind::laps)].rows};
    const std::vector<std::string> outing_names =
        outing_track_names(loaded[static_cast<std::size_t>(CollectionKind::outings)]);
    std::string key;
    // The flags are part of the key, so a collection that gains or loses its cloud list causes a
    // rebuild even when no name changed.
    for (const bool held : cloud_track_options) {
        add_key_part(key, held ? "cloud" : "derived");
    }
    // next_track_filter_name moves its walk forward, so a copy is used up here and the original is
    // still at its start for collect_track_options.
    TrackFilterNameWalk names = walk;
    while (std::optional<std::string> name = next_track_filter_name(names)) {
        add_key_part(key, "track:" + *name);
    }
    // The prefix differs from the one above, so a name that moves from the walk to the outings
    // still changes the key.
    for (const std::string& name : outing_names) {
        add_key_part(key, "outing-track:" + name);
    }
    if (key == online_tracks_key) {
        return;
    }
    online_tracks_key = std::move(key);
    for (std::size_t kind = 0; kind < collection_count; ++kind) {
        if (cloud_track_options[kind]) {
            continue;
        }
        // Outings offer the names found on their own rows; the other collections offer those of
        // the shared walk over events, track definitions and laps.
        std::vector<CloudSelectOption> tracks{{.value = "", .label = "All tracks"}};
        std::vector<CloudSelectOption> derived =
            kind == static_cast<std::size_t>(CollectionKind::outings)
                ? track_name_options(outing_names)
                : collect_track_options(walk);
        tracks.insert(tracks.end(), std::make_move_iterator(derived.begin()),
                      std::make_move_iterator(derived.end()));
        CollectionBrowseState& browse = collections[kind];
        browse.track_select.options = std::move(tracks);
        browse.track_select.select_value(browse.track_filter_value.value_or(""));
    }
}

}  // namespace kelvanor::desk
