/*
 * Checks which environment, user and team the cloud state works for, and what follows from it:
 * which stored downloads are listed, which scope is cached, and whether a cloud reference ends as
 * a local file, a new download or neither. The tests start from the fixture's signed-in production
 * account with team-1 active, then alter it through change, go_offline, add_scope and add. Results
 * are read back from the OrsoltCloud state, the download store and the messages recorded by the
 * channel. Steps within a test build on the ones before, so their order matters.
 */
#include "browser_fixture.hpp"

namespace kelvanor::desk {
namespace {

using Kind = ManagedResourceKind;

struct DownloadScopeTest : testing::BrowserFixture {
    // The result leaves the callback through a captured local, because resolve_cloud_reference
    // needs the context that run hands in. The callback has to finish before run returns, or a
    // default resolution would come back.
    CloudReferenceResolution resolve(CloudReference reference) {
        CloudReferenceResolution out;
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            out = c.resolve_cloud_reference(reference, cx);
        });
        return out;
    }
    // The default team-2 differs from the active team-1, so a plain reference already points
    // outside the current scope.
    CloudReference reference(std::string id, std::string team = "team-2",
                             std::string environment = "production") {
        return {std::move(environment), std::move(team), Kind::Lap, std::move(id), "Lap " + id};
    }
};

TEST_F(DownloadScopeTest, TheScopeIsTheSignedInTeamElseTheNewestCachedOne) {
    std::optional<DownloadScope> online = state().download_scope(w.app);
    ASSERT_TRUE(online);
    EXPECT_EQ(online->environment, "production");
    EXPECT_EQ(online->team_id, "team-1");
    EXPECT_EQ(online->team_name, "Team 1");
    EXPECT_EQ(online->user_name, "Ana");

    // An active team that the account does not list gives no scope at all, with no fallback to
    // another team.
    change([](OrsoltCloud& c) { c.account->active_team_id = "team-9"; });
    EXPECT_FALSE(state().download_scope(w.app));

    // Offline, the latest time within the runtime's environment wins: team-a at 10:00 beats team-b
    // at 09:00, while team-c at 11:00 is passed over because it belongs to staging.
    go_offline();
    add_scope("team-a", "2025-05-03T10:00:00Z");
    add_scope("team-b", "2025-05-03T09:00:00Z");
    add_scope("team-c", "2025-05-03T11:00:00Z", {}, "staging");
    EXPECT_EQ(state().download_scope(w.app)->team_id, "team-a");
    add_scope("team-d", "2025-05-03T10:00:00Z");  // equal text: the later one
    EXPECT_EQ(state().download_scope(w.app)->team_id, "team-d");
    EXPECT_EQ(state().download_scope(w.app)->team_name, "Name of team-d");

    // Connecting suspends the download scope but not the lookup of the cached one.
    change([](OrsoltCloud& c) { c.connecting = true; });
    EXPECT_FALSE(state().download_scope(w.app));
    EXPECT_TRUE(state().cached_cloud_scope(w.app));
    // The cached lookup also depends on the runtime: the same stored scopes yield nothing once it
    // is reset.
    change([](OrsoltCloud& c) { c.runtime.reset(); });
    EXPECT_FALSE(state().cached_cloud_scope(w.app));
}

TEST_F(DownloadScopeTest, StoringTheScopeKeepsTheTeamWithItsCurrentEvents) {
    // current_events_team says whose events are held, and they are stored only for that team. Page
    // 4 is a marker that would show a reset.
    change([](OrsoltCloud& c) {
        c.current_events.push_back(testing::cached_event("event-1"));
        c.current_events_team = "team-1";
        c.download_page = 4;
    });
    auto now = *parse_rfc3339("2025-05-03T10:00:00Z");
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.store_cloud_scope(cx, now); });
    ASSERT_EQ(store.read(w.app).cached_scopes.size(), 1u);
    const CachedCloudScope& scope = store.read(w.app).cached_scopes[0];
    EXPECT_EQ(scope.key, (ManagedScopeKey{"production", "user-1", "team-1"}));
    EXPECT_EQ(scope.team.name, "Team 1");
    // The time is written with milliseconds, so 10:00:00Z is stored as 10:00:00.000Z.
    EXPECT_EQ(scope.cached_at, "2025-05-03T10:00:00.000Z");
    EXPECT_EQ(scope.current_events.size(), 1u);
    // Storing touches none of the Downloaded Content tab's choices.
    EXPECT_EQ(state().download_page, 4u);

    change([](OrsoltCloud& c) { c.account->active_team_id = "team-9"; });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.store_cloud_scope(cx, now); });
    EXPECT_EQ(store.read(w.app).cached_scopes.size(), 1u) << "a team not among the account's";

    // Another team whose own events have not come yet keeps the events stored for it: those
    // held now are the earlier team's.
    change([](OrsoltCloud& c) {
        c.account->teams.push_back({"team-2", "Team 2", {}});
        c.account->active_team_id = "team-2";
    });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.store_cloud_scope(cx, now); });
    ASSERT_EQ(store.read(w.app).cached_scopes.size(), 2u);
    // current_events_team still names team-1 here, so copying event-1 would file it under the
    // wrong team.
    EXPECT_TRUE(store.read(w.app).cached_scopes[1].current_events.empty());
}

TEST_F(DownloadScopeTest, DownloadsOfAKindBelongToTheScopeAndHaveTheirFile) {
    // Apart from "mine", each record misses the lap list of the current scope for one reason: its
    // team, its environment, a missing file or its kind.
    add(key(Kind::Lap, "mine"));
    add(key(Kind::Lap, "other-team", "team-2"));
    add(key(Kind::Lap, "other-environment", "team-1", "staging"));
    add(key(Kind::Lap, "file-gone"), {}, false);
    add(key(Kind::Outing, "outing"));
    auto names = [&](std::uint8_t kind) {
        std::vector<std::string> out;
        for (const ManagedDownload& d : state().downloads_of_kind(kind, w.app))
            out.push_back(d.name);
        return out;
    };
    EXPECT_EQ(names(1), std::vector<std::string>{"mine"});
    EXPECT_EQ(names(2), std::vector<std::string>{"outing"});
    // Signed out, every team's copies of the runtime's environment are shown.
    change([](OrsoltCloud& c) {
        c.account.reset();
        c.connecting = true;
    });
    // Dropping the team condition lets in "other-team" only; the staging copy and the one without
    // a file stay hidden.
    EXPECT_EQ(names(1), (std::vector<std::string>{"mine", "other-team"}));
    // Signed in without live data or a cached scope: nothing.
    change([](OrsoltCloud& c) { c.connecting = false; });
    EXPECT_TRUE(names(1).empty());
}

TEST_F(DownloadScopeTest, AReferenceResolvesToItsLocalCopyOrADownload) {
    add(key(Kind::Lap, "lap-1", "team-3"));
    // A copy downloaded for another team of the same user still counts.
    auto local = resolve(reference("lap-1"));
    ASSERT_TRUE(std::holds_alternative<ResolvedLocalCopy>(local));
    EXPECT_EQ(std::get<ResolvedLocalCopy>(local).path, folder / "lap-1.kln");

    // The local copy of lap-1 does not help here, since a staging reference does not apply to the
    // production runtime.
    EXPECT_TRUE(std::holds_alternative<ResolvedNotApplicable>(
        resolve(reference("lap-1", "team-3", "staging"))));

    // Without a copy, resolving starts the download itself: the key is marked in progress and one
    // message is posted. The key keeps the reference's team-2 and is not moved to the active
    // team-1.
    auto requested = resolve(reference("lap-2"));
    ASSERT_TRUE(std::holds_alternative<ResolvedRequested>(requested));
    const ManagedDownloadRequest& request = std::get<ResolvedRequested>(requested).request;
    EXPECT_EQ(request.key, key(Kind::Lap, "lap-2", "team-2"));
    EXPECT_EQ(request.team_name, "Team 2");
    EXPECT_TRUE(store.read(w.app).download_in_progress(request.key));
    ASSERT_EQ(channel->of<StartManagedDownload>().size(), 1u);
    // Asked again while it downloads: nothing more starts.
    EXPECT_TRUE(std::holds_alternative<ResolvedRequested>(resolve(reference("lap-2"))));
    EXPECT_EQ(channel->of<StartManagedDownload>().size(), 1u);
    // A team the account does not have downloads for the scope's team.
    auto foreign = resolve(reference("lap-3", "team-x"));
    EXPECT_EQ(std::get<ResolvedRequested>(foreign).request.key.team_id, "team-1");

    go_offline();
    EXPECT_TRUE(std::holds_alternative<ResolvedUnavailable>(resolve(reference("lap-4"))));
    // A cached scope is enough to reach the copy of lap-1 offline, even though that copy is stored
    // under team-3.
    add_scope("team-1", "2025-05-03T10:00:00Z");
    EXPECT_TRUE(std::holds_alternative<ResolvedLocalCopy>(resolve(reference("lap-1"))));
    change([](OrsoltCloud& c) { c.connecting = true; });
    EXPECT_TRUE(std::holds_alternative<ResolvedNotApplicable>(resolve(reference("lap-1"))));
}

TEST_F(DownloadScopeTest, ADownloadOfAFinishedCopyImportsIt) {
    add(key(Kind::Outing, "outing-1"));
    ManagedDownloadRequest request{key(Kind::Outing, "outing-1"), "Ana", "Team 1", "Monza run"};
    change([&](OrsoltCloud& c) { c.notification_window = w.handle; });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_managed_download(request, cx);
    });
    // The copy is already on disk, so nothing is posted, and the import has reported its result by
    // the time run returns.
    EXPECT_TRUE(channel->posted.empty());
    ASSERT_EQ(state().operation_notifications.size(), 1u);
    // The generic lambda has to compile for every alternative of the state, so each of them needs
    // a message member.
    EXPECT_EQ(std::visit([](const auto& shown) { return shown.message; },
                         state().operation_notifications.begin()->second.content.state),
              "Imported Outing Monza run");

    // A record whose file has gone is forgotten and downloaded again.
    std::filesystem::remove(folder / "outing-1.kln");
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_managed_download(request, cx);
    });
    // The key moves from the finished records, which find sees, to the running ones, which
    // download_in_progress sees.
    EXPECT_FALSE(store.read(w.app).find(request.key));
    EXPECT_FALSE(state().available_downloads.contains(request.key));
    EXPECT_TRUE(store.read(w.app).download_in_progress(request.key));
    EXPECT_EQ(channel->of<StartManagedDownload>().size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
