// The cloud browser's filter choices built from what is available locally: the cached team's
// current events, the tracks, events, drivers and tags of the downloaded content, and the
// Downloaded Content tab's track, user and team choices.

#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"
#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"
#include "kelvanor-desk/orsolt_cloud/offline_download_filters.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

// The lists one pass over the downloads fills.
struct OfflineOptionLists {
    // Track names from downloads without a resource go into both track lists, since nothing here
    // tells which one they belong to.
    std::vector<CloudSelectOption> tracks_a;  // track definitions and laps
    std::vector<CloudSelectOption> tracks_b;  // outings
    std::vector<CloudSelectOption> events;
    std::vector<CloudSelectOption> drivers;
    std::vector<CloudSelectOption> lap_tags;
    std::vector<CloudSelectOption> outing_tags;
};

// Folds only A to Z, so "MONZA" equals "Monza", while accented letters have to match byte for
// byte.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Compares values exactly, case included. It serves both to refuse duplicates and to check that a
// chosen filter is still offered.
bool has_value(const std::vector<CloudSelectOption>& options, std::string_view value) {
    return std::ranges::any_of(options, [&](const auto& o) { return o.value == value; });
}

// The value carries the trimmed name behind "name:", the label the name as given: " Monza " gives
// "name:Monza" labelled " Monza ". The prefix means the value is never empty, so it is the label
// check that turns away an empty name.
void push_name_option(std::vector<CloudSelectOption>& options, const std::string& name) {
    push_unique_filter_option(options, "name:" + std::string(trim_white_space(name)), name);
}

void push_tags(std::vector<CloudSelectOption>& options, const std::vector<std::string>& tags) {
    for (const std::string& tag : tags)
        push_unique_filter_option(options, tag, tag);
}

// Sorts what one download knows into the lists. Duplicates are refused by the push functions, so
// the same track or tag may arrive here many times.
void add_download(OfflineOptionLists& lists, const ManagedDownload& download) {
    if (!download.resource) {
        if (download.track_name) {
            push_name_option(lists.tracks_a, *download.track_name);
            push_name_option(lists.tracks_b, *download.track_name);
        }
        return;
    }
    if (const auto* track = std::get_if<catalog::TrackDefinitionSummary>(&*download.resource)) {
        push_name_option(lists.tracks_a, track->track.name);
    } else if (const auto* lap = std::get_if<catalog::LapSummary>(&*download.resource)) {
        if (lap->track)
            push_name_option(lists.tracks_a, lap->track->name);
        push_tags(lists.lap_tags, lap->tags);
    } else if (const auto* outing = std::get_if<catalog::OutingSummary>(&*download.resource)) {
        if (outing->track_name)
            push_name_option(lists.tracks_b, *outing->track_name);
        if (outing->event)
            push_unique_filter_option(lists.events, outing->event->id, outing->event->name);
        // A driver without a user id is keyed by display name. Only the value has to be unique, so
        // two drivers called "A. Rossi" with different ids both stay in the list.
        for (const catalog::OutingDriver& driver : outing->drivers)
            push_filter_option_by_value(lists.drivers, driver.user_id.value_or(driver.display_name),
                                        driver.display_name);
        push_tags(lists.outing_tags, outing->tags);
    }
}

// Puts a choice with an empty value in front of a copy of the options. The push functions refuse
// empty values, so in the lists they build this choice cannot collide with a real one.
std::vector<CloudSelectOption> behind_all_choice(const char* label,
                                                 const std::vector<CloudSelectOption>& options) {
    std::vector<CloudSelectOption> out;
    out.reserve(options.size() + 1);
    out.push_back({.value = "", .label = label});
    out.insert(out.end(), options.begin(), options.end());
    return out;
}

// No filter is selected as the empty value, which is the value of the all-choice. The options have
// to be replaced first so that the value is looked for among the new ones.
void set_select(CloudSelect& select, std::vector<CloudSelectOption> options,
                const std::optional<std::string>& value) {
    select.options = std::move(options);
    select.select_value(value.value_or(""));
}

// The chosen event when the scope lists it, else the scope's first event.
std::optional<std::string> kept_or_first_event(const CachedCloudScope& scope,
                                               const std::optional<std::string>& chosen) {
    for (const CachedCurrentEvent& event : scope.current_events)
        if (chosen && event.detail.id == *chosen)
            return chosen;
    // An empty scope clears the choice; `front` below needs at least one event.
    if (scope.current_events.empty())
        return std::nullopt;
    return scope.current_events.front().detail.id;
}

}  // namespace

// Refuses an empty value or label, a value already listed, and a label that differs only in ASCII
// case. After "Monza", the name "MONZA" has the new value "name:MONZA" but is dropped for its
// label, so the spelling met first is the one shown.
void push_unique_filter_option(std::vector<CloudSelectOption>& options, std::string value,
                               std::string label) {
    if (value.empty() || label.empty() || has_value(options, value))
        return;
    if (std::ranges::any_of(
            options, [&](const auto& o) { return ascii_equal_ignoring_case(o.label, label); }))
        return;
    options.push_back({.value = std::move(value), .label = std::move(label), .flag = true});
}

// Unlike `push_unique_filter_option`, this lets equal labels stand side by side as long as their
// values differ.
void push_filter_option_by_value(std::vector<CloudSelectOption>& options, std::string value,
                                 std::string label) {
    if (value.empty() || label.empty() || has_value(options, value))
        return;
    // Takes its copy of the label before the label is moved into the option below.
    CloudAvatar avatar{.text = label, .image_url = std::nullopt};
    options.push_back({.value = std::move(value),
                       .label = std::move(label),
                       .avatar = std::move(avatar),
                       .flag = true});
}

void OrsoltCloud::refresh_download_filter_options(const kui::App& app) {
    // Used when there are no managed downloads, so that the code below sees an empty store and
    // needs no second path.
    static const ManagedDownloads no_downloads;
    const ManagedDownloads& store = managed_downloads ? managed_downloads->read(app) : no_downloads;
    const std::string user_id = account ? account->user.id : std::string();
    const std::string team_id = account ? account->active_team_id : std::string();
    // The key stands for everything the options are built from. While it is unchanged the selects
    // are left alone, so code that sets a download filter directly must also clear `downloads_key`
    // to have the selects follow.
    std::string key = downloads_filter_key(store.downloads, store.cached_scopes, user_id, team_id);
    if (key == downloads_key)
        return;
    DownloadFilterOptions options =
        download_filter_options(store.downloads, store.cached_scopes, user_id, team_id);
    DownloadFilters& f = download_filters;
    // A choice that is no longer offered falls back to no filter, for instance a track whose last
    // download was removed. This has to come before the selects are set, which then show the
    // all-choice for it.
    for (auto [chosen, offered] :
         {std::pair{&f.track, &options.tracks}, std::pair{&f.user, &options.users},
          std::pair{&f.team, &options.teams}})
        if (*chosen && !has_value(*offered, **chosen))
            chosen->reset();
    set_select(f.tracks, behind_all_choice("All tracks", options.tracks), f.track);
    set_select(f.users, behind_all_choice("All users", options.users), f.user);
    set_select(f.teams, behind_all_choice("All teams", options.teams), f.team);
    downloads_key = std::move(key);
}

// Needs an account whose active team is among its teams; otherwise the filters stay as they are.
// The track filter is not touched in either case.
void preset_download_filters_to_account(OrsoltCloud& cloud) {
    if (!cloud.account || !find_team(cloud.account->teams, cloud.account->active_team_id))
        return;
    cloud.download_filters.user = cloud.account->user.id;
    cloud.download_filters.team = cloud.account->active_team_id;
    // The new filters can give a shorter list, so paging starts again at the first page.
    cloud.download_page = 0;
    cloud.downloads_key.clear();  // the selects show the preset at the next drawing
}

// The counterpart of the account preset that takes user and team from the cached scope. Without a
// cached scope nothing changes.
void restore_offline_download_filters(OrsoltCloud& cloud, const kui::App& app) {
    const std::optional<CachedCloudScope> cached = cloud.cached_cloud_scope(app);
    if (!cached)
        return;
    cloud.download_filters.user = cached->user.id;
    cloud.download_filters.team = cached->team.id;
    cloud.downloads_key.clear();  // the selects show the preset at the next drawing
}

void OrsoltCloud::refresh_local_filter_options(const kui::App& app) {
    if (online()) {
        content_key.clear();  // back offline later, the lists are built anew
        return;
    }
    // The prefix keeps the key from being empty even without managed downloads. It therefore
    // always differs from a key cleared while online, and the first offline call rebuilds the
    // lists.
    std::string key = "offline:";
    if (managed_downloads)
        key += offline_content_key(managed_downloads->read(app).downloads);
    if (key == content_key)
        return;
    rebuild_offline_filters(app);
    content_key = std::move(key);
}

void OrsoltCloud::rebuild_offline_filters(const kui::App& app) {
    // 1. The current event, from the newest cached scope.
    if (std::optional<CachedCloudScope> cached = cached_cloud_scope(app); cached && !connecting) {
        // Without a cached scope, or while connecting, this block is skipped and both the chosen
        // event and its selector keep their state.
        chosen_current_event = kept_or_first_event(*cached, chosen_current_event);
        std::vector<CloudSelectOption> options;
        for (const CachedCurrentEvent& event : cached->current_events)
            options.push_back({.value = event.detail.id, .label = event.detail.name, .flag = true});
        // This selector gets no all-choice: an event is chosen whenever the scope has one.
        set_select(current_event_selector, std::move(options), chosen_current_event);
    }

    // 2-3. The option lists, from the downloads of each kind, sorted by label.
    OfflineOptionLists lists;
    // The kinds are walked in a fixed order and the first spelling of a label wins, so a lower
    // kind decides how a shared track name is written.
    for (std::uint8_t kind = 0; kind < collection_count; ++kind)
        for (const ManagedDownload& download : downloads_of_kind(kind, app))
            add_download(lists, download);
    // Sorted before the all-choice is put in front, so that it stays first whatever its label.
    for (auto* list : {&lists.tracks_a, &lists.tracks_b, &lists.events, &lists.drivers,
                       &lists.lap_tags, &lists.outing_tags})
        sort_options_by_label(*list);

    // 4-5. Track and event filters, each behind its all-choice.
    CollectionBrowseState& tracks = collections[0];
    CollectionBrowseState& laps = collections[1];
    CollectionBrowseState& outings = collections[2];
    // Track definitions and laps share one list, copied for each select. The filter values are
    // only read here, so a rebuild does not change what was chosen.
    set_select(tracks.track_select, behind_all_choice("All tracks", lists.tracks_a),
               tracks.track_filter_value);
    set_select(laps.track_select, behind_all_choice("All tracks", lists.tracks_a),
               laps.track_filter_value);
    set_select(outings.track_select, behind_all_choice("All tracks", lists.tracks_b),
               outings.track_filter_value);
    set_select(collections_event_select, behind_all_choice("All events", lists.events),
               collections_event_filter);

    // 6-7. Tag and driver filters keep their chosen values.
    if (laps.extra_filter)
        laps.extra_filter->options = std::move(lists.lap_tags);
    if (outings.extra_filter)
        outings.extra_filter->options = std::move(lists.outing_tags);
    driver_options = std::move(lists.drivers);
    // Runs after the new options are in place, because each choice state is set from its filter's
    // current options and chosen values.
    for (CollectionBrowseState& collection : collections)
        if (collection.extra_filter)
            set_sorted_choice_options(collection.extra_filter->state,
                                      collection.extra_filter->options,
                                      collection.extra_filter->chosen);
    set_sorted_choice_options(driver_choice, driver_options, driver_chosen);
}

}  // namespace kelvanor::desk
