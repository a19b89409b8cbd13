#include "browser_fixture.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"
#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"
#include "kelvanor-desk/orsolt_cloud/offline_download_filters.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

using Kind = ManagedResourceKind;
using catalog::LapSummary;
using catalog::OutingSummary;
using catalog::TrackDefinitionSummary;

struct OfflineFiltersTest : testing::BrowserFixture {
    void rebuild() {
        change([&](OrsoltCloud& c) { c.rebuild_offline_filters(w.app); });
    }
    std::vector<std::string> labels(const std::vector<CloudSelectOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options)
            out.push_back(o.label);
        return out;
    }
    std::vector<std::string> values(const std::vector<CloudSelectOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options)
            out.push_back(o.value);
        return out;
    }
    int n = 0;
    std::string next() { return "item-" + std::to_string(++n); }
    void track(std::string name) {
        TrackDefinitionSummary summary;
        summary.track.name = std::move(name);
        add(key(Kind::TrackDefinition, next()), summary);
    }
    void lap(std::optional<std::string> track, std::vector<std::string> tags) {
        LapSummary summary;
        if (track) {
            summary.track.emplace();
            summary.track->name = *track;
        }
        summary.tags = std::move(tags);
        add(key(Kind::Lap, next()), summary);
    }
    void outing(OutingSummary summary) { add(key(Kind::Outing, next()), std::move(summary)); }
};

TEST_F(OfflineFiltersTest, WithoutDownloadsOnlyTheAllChoicesAreOffered) {
    rebuild();
    for (const auto& collection : state().collections)
        EXPECT_EQ(labels(collection.track_select.options), std::vector<std::string>{"All tracks"});
    EXPECT_EQ(labels(state().collections_event_select.options),
              std::vector<std::string>{"All events"});
    EXPECT_TRUE(state().driver_options.empty());
}

TEST_F(OfflineFiltersTest, TrackNamesAreOfferedOnceAndSortedByLowerCasedLabel) {
    track("Spa");
    track("SPA");
    track("Spa ");
    track("beta");
    lap("Alpha2", {"wet", "Wet", "dry"});
    lap("alpha", {});
    OutingSummary monza;
    monza.event = catalog::NamedResourceRef{.id = "e1", .name = "Spa 24h"};
    monza.drivers = {{"u1", "Ana"}, {std::nullopt, "Bo"}, {"u1", "Ana again"}, {"u2", ""}};
    monza.tags = {"race"};
    monza.track_name = "Monza";
    outing(monza);
    add(key(Kind::Outing, next()), std::nullopt);  // no summary: its own track name, if any
    ManagedDownload bare = add(key(Kind::Lap, next()), std::nullopt);
    (void)bare;
    change([](OrsoltCloud& c) { c.collections[2].track_filter_value = "name:Gone"; });
    rebuild();

    const auto& tracks = state().collections[0].track_select;
    EXPECT_EQ(labels(tracks.options),
              (std::vector<std::string>{"All tracks", "alpha", "Alpha2", "beta", "Spa"}));
    EXPECT_EQ(values(tracks.options)[4], "name:Spa");
    EXPECT_EQ(state().collections[1].track_select.options, tracks.options);
    EXPECT_EQ(labels(state().collections[2].track_select.options),
              (std::vector<std::string>{"All tracks", "Monza"}));
    // A stored value no option offers any more is kept, and nothing is chosen.
    EXPECT_EQ(state().collections[2].track_filter_value, "name:Gone");
    EXPECT_FALSE(state().collections[2].track_select.selected_option());
    EXPECT_EQ(state().collections[0].track_select.selected_option()->label, "All tracks");

    EXPECT_EQ(labels(state().collections_event_select.options),
              (std::vector<std::string>{"All events", "Spa 24h"}));
    EXPECT_EQ(labels(state().collections[1].extra_filter->state.options),
              (std::vector<std::string>{"dry", "wet"}));
    EXPECT_EQ(labels(state().collections[2].extra_filter->state.options),
              std::vector<std::string>{"race"});
    // Drivers go by value: a second name for a known user is dropped, a nameless one too.
    EXPECT_EQ(values(state().driver_choice.options), (std::vector<std::string>{"u1", "Bo"}));
    EXPECT_EQ(state().driver_options[0].avatar, (CloudAvatar{"Ana", std::nullopt}));
}

TEST_F(OfflineFiltersTest, TheCurrentEventComesFromTheNewestCachedScope) {
    go_offline();
    add_scope("team-1", "2025-05-03T10:00:00Z", {"e1", "e2"});
    change([](OrsoltCloud& c) { c.chosen_current_event = "e2"; });
    rebuild();
    EXPECT_EQ(state().chosen_current_event, "e2");
    EXPECT_EQ(state().current_event_selector.selected_option()->value, "e2");
    EXPECT_EQ(labels(state().current_event_selector.options),
              (std::vector<std::string>{"Event e1", "Event e2"}));

    change([](OrsoltCloud& c) { c.chosen_current_event = "gone"; });
    rebuild();
    EXPECT_EQ(state().chosen_current_event, "e1");
}

// Offline with nobody signed in, the Downloaded Content tab starts with the copies of the user
// and team signed in last; without a cached scope its filters stay as they were.
TEST_F(OfflineFiltersTest, TheLastSignedInUserAndTeamPresetTheDownloadedContentFilters) {
    go_offline();
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        restore_offline_download_filters(c, cx.app());
    });
    EXPECT_FALSE(state().download_filters.user || state().download_filters.team);

    add_scope("team-7", "2025-05-01T10:00:00Z");
    add_scope("team-8", "2025-05-03T10:00:00Z");
    change([](OrsoltCloud& c) { c.downloads_key = "built"; });
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        restore_offline_download_filters(c, cx.app());
    });
    EXPECT_EQ(state().download_filters.user, "user-1");
    EXPECT_EQ(state().download_filters.team, "team-8") << "the newest scope";
    EXPECT_TRUE(state().downloads_key.empty()) << "the selects are built again";
}

// Once the signed-in person's team has loaded, the Downloaded Content tab shows that person's
// copies for that team, from its first page; a reload or a team switch presets them again.
TEST_F(OfflineFiltersTest, ASignedInTeamPresetsTheDownloadedContentFilters) {
    change([](OrsoltCloud& c) {
        c.download_filters.user = "someone-else";
        c.download_page = 3;
    });
    CloudAccount account{
        .user = {"u-1", "ann@example.com", "Ann", std::nullopt},
        .teams = {{"org-1", "Team", std::nullopt}, {"org-2", "Other", std::nullopt}},
        .active_team_id = "org-2"};
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        apply_runtime_report(
            c,
            SessionReport{.sign_in = 1,
                          .event = CloudSessionEvent(SessionSignedIn{account, false})},
            cx);
    });
    EXPECT_EQ(state().download_filters.user, "u-1");
    EXPECT_EQ(state().download_filters.team, "org-2");
    EXPECT_EQ(state().download_page, 0u);
}

TEST(FilterOptions, PushesSkipEmptyAndRepeatedOptions) {
    std::vector<CloudSelectOption> unique;
    push_unique_filter_option(unique, "name:Spa", "Spa");
    push_unique_filter_option(unique, "name:SPA", "SPA");    // same label, ASCII case
    push_unique_filter_option(unique, "name:Spa", "Other");  // same value
    push_unique_filter_option(unique, "", "Empty value");
    push_unique_filter_option(unique, "name:x", "");
    push_unique_filter_option(unique, "name:Ære", "Ære");
    push_unique_filter_option(unique, "name:ære", "ære");  // differs beyond ASCII
    ASSERT_EQ(unique.size(), 3u);
    EXPECT_TRUE(unique[0].flag);
    EXPECT_FALSE(unique[0].avatar);

    std::vector<CloudSelectOption> by_value;
    push_filter_option_by_value(by_value, "u1", "Ana");
    push_filter_option_by_value(by_value, "u2", "Ana");
    push_filter_option_by_value(by_value, "u1", "Other");
    EXPECT_EQ(by_value.size(), 2u);
}

// While nobody is signed in, each render brings the filters in step with the downloads, but
// builds them again only when the downloads changed: the key is the same whatever their order.
TEST_F(OfflineFiltersTest, TheLocalFiltersAreBuiltAgainOnlyWhenTheDownloadsChange) {
    go_offline();
    add_scope("team-1", "2026-12-01T00:00:00Z");  // the team whose downloads are shown offline
    track("Spa");
    const auto refresh = [&] {
        change([&](OrsoltCloud& c) { c.refresh_local_filter_options(w.app); });
    };
    refresh();
    EXPECT_EQ(labels(state().collections[0].track_select.options),
              (std::vector<std::string>{"All tracks", "Spa"}));
    change([](OrsoltCloud& c) { c.collections[0].track_select.options.clear(); });
    refresh();
    EXPECT_TRUE(state().collections[0].track_select.options.empty()) << "nothing changed";
    track("Monza");
    refresh();
    EXPECT_EQ(labels(state().collections[0].track_select.options),
              (std::vector<std::string>{"All tracks", "Monza", "Spa"}));

    // The downloads' order does not change the key.
    const std::string before = state().content_key;
    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        std::reverse(s.downloads.begin(), s.downloads.end());
    });
    refresh();
    EXPECT_EQ(state().content_key, before);
    EXPECT_TRUE(before.starts_with("offline:trackDefinition:user-1:"));
    EXPECT_NE(before.find('|'), std::string::npos);
}

ManagedDownload downloaded_by(std::string user, std::string user_name, std::string team,
                              std::string team_name, std::optional<std::string> track) {
    ManagedDownload d;
    d.key = {"production", std::move(user), std::move(team), Kind::Lap, "lap-" + user_name};
    d.user_name = std::move(user_name);
    d.team_name = std::move(team_name);
    d.name = "Lap";
    d.track_name = std::move(track);
    return d;
}

// The Downloaded Content filters offer the downloads' exact track names, and their users and
// teams with the cached scopes', the signed-in user and the active team first whatever their
// names; they are built again only when the downloads, the scopes or the account changed.
TEST_F(OfflineFiltersTest, TheDownloadedContentFiltersAreBuiltFromTheDownloadsAndScopes) {
    change([](OrsoltCloud& c) {
        c.account->user.display_name = "Zed";
        c.account->teams[0].name = "Zulu";
    });
    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.downloads = {downloaded_by("u-2", "bob", "team-2", "Beta", "Spa"),
                       downloaded_by("u-3", "", "team-1", "Zulu", "spa"),
                       downloaded_by("user-1", "Zed", "team-3", "", std::nullopt)};
    });
    add_scope("team-4", "2026-12-01T00:00:00Z");  // user-1 as "Ana"
    const auto refresh = [&] {
        change([&](OrsoltCloud& c) { c.refresh_download_filter_options(w.app); });
    };
    refresh();
    const DownloadFilters& f = state().download_filters;
    EXPECT_EQ(labels(f.tracks.options), (std::vector<std::string>{"All tracks", "Spa", "spa"}));
    EXPECT_EQ(labels(f.users.options),
              (std::vector<std::string>{"All users", "Ana", "bob", "Unknown user"}));
    EXPECT_EQ(values(f.users.options)[1], "user-1");
    EXPECT_EQ(
        labels(f.teams.options),
        (std::vector<std::string>{"All teams", "Zulu", "Beta", "Name of team-4", "Unknown team"}));

    change([](OrsoltCloud& c) { c.download_filters.users.options.clear(); });
    refresh();
    EXPECT_TRUE(state().download_filters.users.options.empty()) << "nothing changed";
    change([](OrsoltCloud& c) { c.account->active_team_id = "team-2"; });
    refresh();
    EXPECT_EQ(labels(f.teams.options)[1], "Beta") << "the active team heads its list";
    EXPECT_EQ(f.users.options.size(), 4U);
}

// A user the cloud listed for a team but who downloaded nothing here is still offered by the
// user filter, with their picture; a new picture shows at the next refresh.
TEST_F(OfflineFiltersTest, AListedUserIsOfferedWithTheirPicture) {
    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.downloads = {downloaded_by("u-2", "bob", "team-2", "Beta", "Spa")};
        s.cached_scopes.push_back(
            {.key = {"production", "u-5", "team-5"},
             .user = {"u-5", "cleo@example.com", "Cleo", "https://pics.example/cleo.png"},
             .team = {"team-5", "Gamma", std::nullopt},
             .current_events = {},
             .cached_at = "2026-12-01T00:00:00Z"});
    });
    const auto refresh = [&] {
        change([&](OrsoltCloud& c) { c.refresh_download_filter_options(w.app); });
    };
    refresh();
    const DownloadFilters& f = state().download_filters;
    ASSERT_EQ(labels(f.users.options), (std::vector<std::string>{"All users", "bob", "Cleo"}));
    EXPECT_FALSE(f.users.options[1].avatar) << "a download says nothing of its user's picture";
    ASSERT_TRUE(f.users.options[2].avatar);
    EXPECT_EQ(f.users.options[2].avatar->text, "Cleo");
    EXPECT_EQ(f.users.options[2].avatar->image_url, "https://pics.example/cleo.png");

    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.cached_scopes.back().user.avatar_url = "https://pics.example/cleo-2.png";
    });
    refresh();
    ASSERT_TRUE(f.users.options[2].avatar);
    EXPECT_EQ(f.users.options[2].avatar->image_url, "https://pics.example/cleo-2.png");
}

// A chosen track, user or team whose last download went is no longer chosen at the next
// refresh, and its select shows its all-choice; a track named in another letter case is not it.
TEST_F(OfflineFiltersTest, AChosenDownloadFilterNoLongerOfferedIsCleared) {
    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.downloads = {downloaded_by("u-2", "Bo", "team-2", "Beta", "Spa"),
                       downloaded_by("u-3", "Cy", "team-1", "Alpha", "spa")};
    });
    const auto refresh = [&] {
        change([&](OrsoltCloud& c) { c.refresh_download_filter_options(w.app); });
    };
    refresh();
    change([](OrsoltCloud& c) {
        c.download_filters.track = "Spa";
        c.download_filters.user = "u-2";
        c.download_filters.team = "team-1";
    });
    w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.downloads.erase(s.downloads.begin());
    });
    refresh();
    const DownloadFilters& f = state().download_filters;
    EXPECT_EQ(f.track, std::nullopt);
    EXPECT_EQ(f.user, std::nullopt);
    EXPECT_EQ(f.team, std::optional<std::string>("team-1"));
    ASSERT_NE(f.users.selected_option(), nullptr);
    EXPECT_EQ(f.users.selected_option()->label, "All users");
    ASSERT_NE(f.teams.selected_option(), nullptr);
    EXPECT_EQ(f.teams.selected_option()->label, "Alpha");
}

TEST(OfflineContentKey, JoinsTheDownloadsKeysInByteOrder) {
    EXPECT_EQ(offline_content_key({}), "");
    ManagedDownload lap;
    lap.key = {"production", "u", "t", ManagedResourceKind::Lap, "l1"};
    lap.user_name = "Ann";
    lap.team_name = "Team";
    lap.name = "Fast";
    ManagedDownload outing = lap;
    outing.key.kind = ManagedResourceKind::Outing;
    outing.track_name = "Spa";
    const std::vector<ManagedDownload> downloads = {outing, lap};
    EXPECT_EQ(offline_content_key(downloads),
              "lap:u:Ann:t:Team:Fast:|outing:u:Ann:t:Team:Fast:Spa");
}

}  // namespace
}  // namespace kelvanor::desk
