/*
 * Builds the track filter's options from the track names of events, track definitions and laps. A
 * resumable walk yields one usable name at a time, and the collected names are then merged by
 * their normalized text and sorted by label.
 */
#include "kelvanor-desk/orsolt_cloud/track_filter_options.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include <set>

namespace kelvanor::desk {
namespace {

bool is_ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::optional<std::string> trimmed_unless_blank(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

}  // namespace

// Trims, joins each inner run of ASCII white space into one space and lowers the case: " Red
// Bull Ring " gives "red bull ring".
std::string normalize_option_text(std::string_view text) {
    std::string joined;
    bool in_space = false;
    for (const char c : trim_white_space(text)) {
        if (is_ascii_space(c)) {
            in_space = true;
            continue;
        }
        if (in_space && !joined.empty()) {
            joined += ' ';
        }
        in_space = false;
        joined += c;
    }
    return telemetry::lowercase_text(joined);
}

// One position runs over the three sources in turn. With 2 events, 3 definitions and 4 laps, 0 to
// 1 are events, 2 to 4 definitions and 5 to 8 laps.
std::optional<std::string> next_track_filter_name(TrackFilterNameWalk& walk) {
    const std::size_t definitions_end = walk.events.size() + walk.track_definitions.size();
    const std::size_t end = definitions_end + walk.laps.size();
    while (walk.position < end) {
        // Advanced before the name is examined, so the next call goes on behind this entry whether
        // it was returned or skipped.
        const std::size_t at = walk.position++;
        std::optional<std::string_view> name;
        if (at < walk.events.size()) {
            if (const auto& track = walk.events[at].track) {
                name = track->name;
            }
        } else if (at < definitions_end) {
            // A track definition always names its track.
            const auto& track = walk.track_definitions[at - walk.events.size()].track_name;
            // A definition without a name counts as blank and is skipped below.
            name = track ? std::string_view(*track) : std::string_view();
        } else if (const auto& track = walk.laps[at - definitions_end].track_name) {
            name = *track;
        }
        if (name) {
            if (auto trimmed = trimmed_unless_blank(*name)) {
                return trimmed;
            }
        }
    }
    return std::nullopt;
}

std::vector<CloudSelectOption> track_name_options(const std::vector<std::string>& names) {
    std::set<std::string> seen;
    std::vector<CloudSelectOption> options;
    for (const std::string& name : names) {
        std::string key = normalize_option_text(name);
        // The first spelling of a name becomes the label; later ones with the same key are
        // dropped.
        if (key.empty() || !seen.insert(key).second) {
            continue;
        }
        options.push_back({.value = "name:" + key, .label = name, .flag = true});
    }
    sort_options_by_label(options);
    return options;
}

// Takes the walk by value, so the caller's own position does not move.
std::vector<CloudSelectOption> collect_track_options(TrackFilterNameWalk walk) {
    std::vector<std::string> names;
    while (std::optional<std::string> name = next_track_filter_name(walk)) {
        names.push_back(std::move(*name));
    }
    return track_name_options(names);
}

}  // namespace kelvanor::desk
