/*
 * Checks the store of downloaded copies and cached events: where a copy lies on disk, which events
 * survive a refresh or the passing of time, and how sizes and date-times are written and read.
 * Event ends are kept as text, so the date-time parser decides what can expire, and an end it
 * cannot read never removes an event. The path and refresh tests call the store directly with
 * fixed values. The housekeeping test opens the store in a test app and moves that app's clock,
 * because there the timer does the work.
 */
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "kelvanor-desk/orsolt_cloud/managed_downloads_housekeeping.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

#include "browser_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(FormatByteSize, SwitchesUnitAtEachPowerOf1024) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen from the exact byte count, before rounding. 1048575 is one byte short of
    // a MiB, so it stays in KiB and rounds up to "1024.0 KiB". Plain bytes have no decimal; larger
    // units have one, so 3000000 / 1048576 = 2.86 reads "2.9 MiB".
    const std::vector<Case> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1048575, "1024.0 KiB"},
        {1048576, "1.0 MiB"},
        {3000000, "2.9 MiB"},
        {1073741824, "1.0 GiB"},
        {5368709120, "5.0 GiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
    // Each side picks its own unit: 1536 bytes is 1.5 KiB while the total is in MiB. A total of
    // zero is written out like other sizes.
    EXPECT_EQ(format_transfer_progress(1536, 10485760), "1.5 KiB / 10.0 MiB");
    EXPECT_EQ(format_transfer_progress(0, 0), "0 B / 0 B");
}

// Every minute the cached events that ended meanwhile go and the store is kept and drawn anew;
// an event whose end is still ahead, or does not read as a date-time, stays, and a turn that
// drops nothing tells nobody.
TEST(ManagedDownloadsHousekeeping, EndedCachedEventsGoEachMinuteAndAnIdleTurnTellsNobody) {
    testing::TemporaryFolder folder;
    kui::TestApp run;
    kui::App& app = run.app();
    const auto store = open_managed_downloads(app, folder.path());
    // The ends lie an hour to either side of the real time, while the clock is advanced by two
    // minutes in all. The event still ahead therefore cannot end during the test.
    const auto now = std::chrono::system_clock::now();
    const auto event = [](const char* id, std::string ends_at) {
        CachedCurrentEvent cached;
        cached.details_loaded = true;
        cached.records.detail.event.id = id;
        cached.records.detail.event.ends_at = std::move(ends_at);
        return cached;
    };
    CachedCloudScope scope;
    scope.key = {"prod", "u", "t"};
    scope.current_events = {event("ended", format_rfc3339(now - std::chrono::hours(1))),
                            event("ahead", format_rfc3339(now + std::chrono::hours(1))),
                            event("unreadable", "day two")};
    // The scope is added before the observers below are attached, so this change is not counted by
    // them.
    app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.cached_scopes.push_back(std::move(scope));
    });
    int notified = 0, saved = 0;
    // Two separate signals are counted: the notice that redraws the store's views, and the event
    // that says its saved value changed. A turn that drops an event must give both exactly once.
    auto observed = app.observe(store, [&](const auto&, kui::App&) { ++notified; });
    auto kept = app.subscribe<SavedValueChanged>(
        store, [&](const auto&, const SavedValueChanged&, kui::App&) { ++saved; });
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const CachedCurrentEvent& e : store.read(app).cached_scopes.at(0).current_events)
            out.push_back(e.records.detail.event.id);
        return out;
    };
    const std::vector<std::string> all = {"ended", "ahead", "unreadable"};

    // Stops one second short of the interval, and the next step reaches it exactly. This shows
    // that the first turn comes after a full interval and not as the store opens.
    run.advance_clock(managed_downloads_housekeeping_interval - std::chrono::seconds(1));
    EXPECT_EQ(ids(), all) << "no turn before the first minute";
    run.advance_clock(std::chrono::seconds(1));
    EXPECT_EQ(ids(), (std::vector<std::string>{"ahead", "unreadable"}));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(saved, 1);
    // A second full turn finds just the two events that stay, so both counts must remain at one.
    run.advance_clock(managed_downloads_housekeeping_interval);
    EXPECT_EQ(notified, 1) << "a turn that drops nothing does not notify";
    EXPECT_EQ(saved, 1);
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
    auto utc = parse_rfc3339("2025-05-03T10:00:00Z");
    ASSERT_TRUE(utc);
    // 12:00 at +02:00 is 10:00 UTC. Both texts must give the same instant; the offset is applied,
    // not kept.
    EXPECT_EQ(parse_rfc3339("2025-05-03T12:00:00+02:00"), utc);
    EXPECT_EQ(format_rfc3339(*utc), "2025-05-03T10:00:00.000Z");
    // Output has three decimals whatever the input had, so .25 is written as .250 and a whole
    // second as .000.
    EXPECT_EQ(format_rfc3339(*parse_rfc3339("2025-05-03T10:00:00.25Z")),
              "2025-05-03T10:00:00.250Z");
    // Refused, among others: a date without a time, a day that does not exist, a time without an
    // offset, text after the end, and a decimal point without digits. Missing parts are not filled
    // in with defaults.
    for (const char* bad : {"", "2025-05-03", "2025-02-30T10:00:00Z", "2025-05-03T10:00:00",
                            "2025-05-03T10:00:00Zjunk", "2025-05-03T10:00:00.Z"})
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(ManagedDownloads, LocalPathsStayInsideTheFolder) {
    ManagedDownloads store;
    store.folder = "/data/downloads";
    ManagedDownload d;
    struct Case {
        const char* relative;
        std::optional<std::filesystem::path> path;
    };
    // A path with a "." or ".." part is refused outright and not resolved, so "a/../lap.kln" gives
    // nothing although it would end up inside the folder. Absolute paths must be caught before
    // joining, because joining an absolute path with the / operator discards the folder on its
    // left.
    const std::vector<Case> cases = {
        {"team/lap.kln", "/data/downloads/team/lap.kln"},
        {"a/../lap.kln", std::nullopt},
        {"./lap.kln", std::nullopt},
        {"team/./lap.kln", std::nullopt},
        {".", std::nullopt},
        {"team/..", std::nullopt},
        {"../elsewhere.kln", std::nullopt},
        {"a/../../elsewhere.kln", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        d.relative_path = c.relative;
        EXPECT_EQ(store.local_path(d), c.path) << c.relative;
    }
}

// A copy lies in the downloads folder of the cache instance that stored it; a name that cannot
// be one folder gives no path at all.
TEST(ManagedDownloads, LocalPathsFollowTheCopysCacheInstance) {
    // The store's own instance is not set yet, so copies without an instance belong to this run
    // and named ones are found under the data root's "instances" folder.
    ManagedDownloads store;
    store.data_root = "/data";
    store.folder = "/data/downloaded-content";
    ManagedDownload d;
    d.relative_path = "lap.kln";
    struct Case {
        std::optional<std::string> instance;
        std::optional<std::filesystem::path> path;
    };
    // The instance name becomes one folder name, so separators, spaces and the names "." and ".."
    // are refused. Dots are allowed inside a name but not at its end, and 128 characters is the
    // longest accepted.
    const std::vector<Case> cases = {
        {std::nullopt, "/data/downloaded-content/lap.kln"},
        {"", std::nullopt},
        {"lab", "/data/instances/lab/downloaded-content/lap.kln"},
        {"dev_2.copy-1", "/data/instances/dev_2.copy-1/downloaded-content/lap.kln"},
        {std::string(128, 'x'),
         "/data/instances/" + std::string(128, 'x') + "/downloaded-content/lap.kln"},
        {"lab.", std::nullopt},
        {"a/b", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"a b", std::nullopt},
        {std::string(129, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        d.cache_instance = c.instance;
        EXPECT_EQ(store.local_path(d), c.path) << c.instance.value_or("(none)");
    }
    // This run's own copies lie in its folder, and a copy of the installed one in the shared one.
    store.instance = "lab";
    // The folder now lies outside the data root, which separates the two rules. A copy of this
    // run's own instance follows the store's folder, not data/instances/lab. A copy without an
    // instance goes to the data root's shared folder, although the store's folder is elsewhere.
    store.folder = "/elsewhere/mine";
    d.cache_instance = "lab";
    EXPECT_EQ(store.local_path(d), std::filesystem::path("/elsewhere/mine/lap.kln"));
    d.cache_instance = std::nullopt;
    EXPECT_EQ(store.local_path(d), std::filesystem::path("/data/downloaded-content/lap.kln"));
    d.cache_instance = "";
    EXPECT_EQ(store.local_path(d), std::nullopt) << "an empty name is no folder";
}

// Storing a freshly fetched scope over the stored one, event by event: "{id}:{where from}" of
// the events kept, in order.
TEST(ManagedDownloads, UpsertingAScopeKeepsLoadedEventsAndDropsEndedOnes) {
    const auto now = *parse_rfc3339("2025-05-03T10:00:00Z");
    // Marks an event with its origin in a text field the store has to carry along, so the result
    // shows which of two events with the same id was kept.
    auto from = [](CachedCurrentEvent event, const char* source) {
        event.records.detail.general_info = source;
        return event;
    };
    auto stored = [&](std::string id, bool loaded = true) {
        return from(testing::cached_event(std::move(id), loaded), "stored");
    };
    auto fresh = [&](std::string id, bool loaded = true, std::string ends = "") {
        return from(testing::cached_event(std::move(id), loaded, std::move(ends)), "fresh");
    };
    struct Case {
        const char* name;
        std::vector<CachedCurrentEvent> stored;
        std::vector<CachedCurrentEvent> fresh;
        bool replace_events;
        std::vector<std::string> kept;
    };
    // An event listed without details borrows the stored ones if those were loaded, and is dropped
    // otherwise. Fresh events come first; stored events missing from the list follow them, unless
    // the list is complete. An end equal to now has already come, so 10:00:00 goes and 10:00:01
    // stays.
    const std::vector<Case> cases = {
        {"an event listed without details and never loaded is dropped",
         {},
         {fresh("a", false)},
         false,
         {}},
        {"listed without details, it keeps its stored details",
         {stored("a")},
         {fresh("a", false)},
         true,
         {"a:stored"}},
        {"an unloaded stored copy gives nothing",
         {stored("a", false)},
         {fresh("a", false)},
         false,
         {}},
        {"fresh details replace the stored ones", {stored("a")}, {fresh("a")}, false, {"a:fresh"}},
        {"a partial list keeps the stored events it lacks, after its own",
         {stored("b"), stored("c")},
         {fresh("a")},
         false,
         {"a:fresh", "b:stored", "c:stored"}},
        {"a complete list drops them", {stored("b")}, {fresh("a")}, true, {"a:fresh"}},
        {"an event whose end has come goes",
         {},
         {fresh("a", true, "2025-05-03T10:00:00Z"), fresh("b", true, "2025-05-03T10:00:01Z")},
         false,
         {"b:fresh"}},
        {"an end that does not read keeps its event",
         {},
         {fresh("a", true, "soon"), fresh("b", true, "")},
         false,
         {"a:fresh", "b:fresh"}},
    };
    for (const Case& c : cases) {
        ManagedDownloads store;
        store.cached_scopes.push_back({.key = {"prod", "u", "t"},
                                       .user = {},
                                       .team = {},
                                       .current_events = c.stored,
                                       .cached_at = "2025-05-02T10:00:00Z"});
        // Differs from the first scope just in its team, so the whole key has to match. It stands
        // after the scope being replaced, which lets the checks below see that scope move to the
        // end.
        store.cached_scopes.push_back({.key = {"prod", "u", "other"},
                                       .user = {},
                                       .team = {},
                                       .current_events = {},
                                       .cached_at = "2025-05-01T00:00:00Z"});
        store.upsert_cached_scope({.key = {"prod", "u", "t"},
                                   .user = {},
                                   .team = {},
                                   .current_events = c.fresh,
                                   .cached_at = "2025-05-03T10:00:00Z"},
                                  c.replace_events, now);
        // Still two scopes: the old one with the same key was replaced, not kept beside the new
        // one.
        ASSERT_EQ(store.cached_scopes.size(), 2u) << c.name;
        const CachedCloudScope& kept = store.cached_scopes.back();
        EXPECT_EQ(kept.cached_at, "2025-05-03T10:00:00Z") << c.name << ": the new scope, last";
        std::vector<std::string> ids;
        for (const CachedCurrentEvent& e : kept.current_events)
            ids.push_back(e.detail.id + ":" + e.records.detail.general_info.value_or(""));
        EXPECT_EQ(ids, c.kept) << c.name;
    }
}

TEST(ManagedDownloads, AnEndedEventLeavesEveryScope) {
    ManagedDownloads store;
    // This scope belongs to another team than the one stored below, and its event ended an hour
    // before the time given there.
    store.cached_scopes.push_back(
        {.key = {"prod", "u", "other"},
         .user = {},
         .team = {},
         .current_events = {testing::cached_event("x", true, "2025-05-03T09:00:00Z")},
         .cached_at = "2025-05-01T00:00:00Z"});
    // No scope has this key yet, so one is added at the end and the other team's scope keeps index
    // 0. Storing one scope also sweeps ended events from the others. The scope itself remains,
    // emptied.
    store.upsert_cached_scope({.key = {"prod", "u", "t"},
                               .user = {},
                               .team = {},
                               .current_events = {},
                               .cached_at = "2025-05-03T10:00:00Z"},
                              false, *parse_rfc3339("2025-05-03T10:00:00Z"));
    EXPECT_TRUE(store.cached_scopes[0].current_events.empty());
}

}  // namespace
}  // namespace kelvanor::desk
