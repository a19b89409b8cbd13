/*
 * Exercises matches_offline_filters through the keep wrapper: a download with or without a
 * kind-specific snapshot goes in together with one kind of filter, and the verdict is checked. The
 * lap and outing builders fill such snapshots with fixed times and take just the fields a test
 * varies. Date filtering depends on the process's time zone, which is global state, so tests that
 * need a particular zone hold a guard object for the length of a scope. Two helpers behind the
 * filter, track_selection_matches and local_date_of_rfc3339, are also called directly for their
 * edge cases.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "telemetry-lib/cloud/offline_filter.hpp"

namespace kelvanor::telemetry {
namespace {

// Runs a check with the process's time zone set, then restores it.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        // Changing TZ alone does not reliably reach the C library's cached zone data; tzset makes
        // it read the variable again.
        tzset();
    }
    ~TimeZone() {
        // An unset TZ and an empty one mean different things, so the optional remembers which it
        // was, and an unset variable is removed again instead of being set to "".
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

ManagedDownload lap(std::string name, std::optional<std::string> track,
                    std::vector<std::string> tags,
                    std::string recorded_at = "2024-05-10T12:00:00Z") {
    LapSummary summary;
    if (track) {
        summary.track = TrackRef{*track};
    }
    summary.tags = std::move(tags);
    summary.recorded_at = std::move(recorded_at);
    // The download's own date lies in 2020, far from recorded_at. The date test keeps such a lap
    // for a range in May 2024, which shows that the snapshot's time is the one compared.
    return ManagedDownload{std::move(name), std::nullopt, "2020-01-01T00:00:00Z", summary};
}

ManagedDownload outing(std::vector<OutingDriver> drivers, std::optional<std::string> event,
                       std::vector<std::string> tags = {}) {
    OutingSummary summary;
    summary.drivers = std::move(drivers);
    if (event) {
        summary.event = EventRef{*event, "Event"};
    }
    summary.tags = std::move(tags);
    summary.start_timestamp = "2024-05-10T12:00:00+00:00";
    return ManagedDownload{"Outing", std::string("Red Bull Ring"), "2024-05-10T12:00:00Z", summary};
}

// The defaults stand for "no filter", so a test spells out arguments up to the one it is about. An
// absent outing filter set differs from an empty OutingFilters{}, which is passed where a test
// wants the outing path with nothing selected.
bool keep(const ManagedDownload& d, ManagedResourceKind kind, std::string_view query = "",
          std::optional<std::string> track = std::nullopt, std::vector<std::string> tags = {},
          DateRangeFilter dates = {}, std::optional<OutingFilters> outing = std::nullopt) {
    return matches_offline_filters(d, kind, query, track, tags, dates, outing);
}

TEST(OfflineFilter, NoFiltersKeepEverything) {
    EXPECT_TRUE(keep(lap("x", std::nullopt, {}), ManagedResourceKind::Lap));
    // The unreadable date "junk" and the absent snapshot do no harm here, since no filter asks for
    // either.
    EXPECT_TRUE(keep(ManagedDownload{"y", std::nullopt, "junk", std::nullopt},
                     ManagedResourceKind::Outing));
}

TEST(OfflineFilter, SearchLooksAtNameAndOnOutingsAtTrackName) {
    ManagedDownload d = lap("Fast LAP", std::nullopt, {});
    d.track_name = "Spielberg";
    EXPECT_TRUE(keep(d, ManagedResourceKind::Lap, "fast lap"));
    // "spiel" occurs in the track name, but for a lap the search covers the name alone.
    EXPECT_FALSE(keep(d, ManagedResourceKind::Lap, "spiel"));
    EXPECT_TRUE(keep(outing({}, std::nullopt), ManagedResourceKind::Outing, "bull", std::nullopt,
                     {}, {}, OutingFilters{}));
    // Case is ignored beyond ASCII too, so a byte-wise lower-casing would fail this line.
    EXPECT_TRUE(keep(lap("ÉTÉ", std::nullopt, {}), ManagedResourceKind::Lap, "été"));
}

TEST(OfflineFilter, TrackSelectionIgnoresCaseAndSpacing) {
    const ManagedDownload d = lap("x", std::string("Red  Bull Ring"), {});
    EXPECT_TRUE(keep(d, ManagedResourceKind::Lap, "", std::string("name:  red bull   RING ")));
    EXPECT_TRUE(keep(d, ManagedResourceKind::Lap, "", std::string("Red Bull Ring")));
    EXPECT_FALSE(keep(d, ManagedResourceKind::Lap, "", std::string("name:Monza")));
    // A download without any track name cannot satisfy a selection by name.
    EXPECT_FALSE(track_selection_matches("name:x", std::nullopt));
    // Runs of other white space between words count as one space too: no-break and
    // ideographic spaces, a line break.
    const ManagedDownload unicode = lap("x", std::string("Red\u00A0\u00A0Bull\u3000\nRing"), {});
    EXPECT_TRUE(keep(unicode, ManagedResourceKind::Lap, "", std::string("name:red bull ring")));
    // White space between words is folded to one space, not dropped, so "redbull" and "Red Bull"
    // stay different.
    EXPECT_FALSE(keep(unicode, ManagedResourceKind::Lap, "", std::string("name:redbull ring")));
    // Without a matching snapshot the download's own track name counts.
    ManagedDownload bare{"x", std::string("Monza"), "", std::nullopt};
    EXPECT_TRUE(keep(bare, ManagedResourceKind::Lap, "", std::string("name:monza")));
}

TEST(OfflineFilter, EveryTagMustBePresent) {
    const std::vector<std::string> ab = {"a", "b"};
    // Order and surplus tags do not matter: {b, a, c} contains both a and b.
    EXPECT_TRUE(keep(outing({}, std::nullopt, {"b", "a", "c"}), ManagedResourceKind::Outing, "",
                     std::nullopt, ab));
    EXPECT_FALSE(
        keep(outing({}, std::nullopt, {"a"}), ManagedResourceKind::Outing, "", std::nullopt, ab));
    // Tags are compared with case, unlike names and tracks.
    EXPECT_FALSE(keep(outing({}, std::nullopt, {"A", "B"}), ManagedResourceKind::Outing, "",
                      std::nullopt, ab));
    ManagedDownload track{"t", std::nullopt, "",
                          TrackDefinitionSummary{{"T"}, "2024-01-01T00:00:00Z"}};
    // This kind of snapshot is built without tags, so asking for one excludes it.
    EXPECT_FALSE(keep(track, ManagedResourceKind::TrackDefinition, "", std::nullopt, {"a"}));
    // A snapshot of another kind than the tab counts as none.
    EXPECT_FALSE(
        keep(lap("x", std::nullopt, {"a"}), ManagedResourceKind::Outing, "", std::nullopt, {"a"}));
}

TEST(OfflineFilter, DatesInTheLocalZone) {
    const CalendarDate day{2024, 5, 10};
    const DateRangeFilter range{day, day};
    const ManagedDownload late = lap("x", std::nullopt, {}, "2024-05-10T23:30:00Z");
    {
        TimeZone utc("UTC");
        // Under UTC, 23:30Z is still 10 May, inside the one-day range; both ends of the range are
        // inclusive.
        EXPECT_TRUE(keep(late, ManagedResourceKind::Lap, "", std::nullopt, {}, range));
    }
    {
        TimeZone east("UTC-02:00");  // POSIX sign: two hours east of UTC
        // Two hours east the same instant is 01:30 on 11 May, one day past the end.
        EXPECT_FALSE(keep(late, ManagedResourceKind::Lap, "", std::nullopt, {}, range));
    }
    const ManagedDownload unparsable = lap("x", std::nullopt, {}, "yesterday");
    // A recording time that cannot be parsed does not hide the download, whatever the range, as
    // the inverted one below also shows.
    EXPECT_TRUE(keep(unparsable, ManagedResourceKind::Lap, "", std::nullopt, {}, range));
    const DateRangeFilter inverted{CalendarDate{2024, 6, 1}, CalendarDate{2024, 5, 1}};
    // The range starts on 1 June and ends on 1 May, so no date can fit. The guards are gone by
    // now, but the lap's local date is 10 or 11 May in whatever zone the process runs, so the
    // result does not depend on it.
    EXPECT_FALSE(keep(late, ManagedResourceKind::Lap, "", std::nullopt, {}, inverted));
    EXPECT_TRUE(keep(unparsable, ManagedResourceKind::Lap, "", std::nullopt, {}, inverted));
}

TEST(OfflineFilter, Rfc3339Forms) {
    TimeZone utc("UTC");
    // 23:59:59.5 at one hour behind UTC is 00:59:59.5 UTC on the next day, which in a leap year's
    // February is reached from the 29th: 1 March.
    EXPECT_EQ(local_date_of_rfc3339("2024-02-29T23:59:59.5-01:00"), (CalendarDate{2024, 3, 1}));
    // A space in place of the T and a lower-case z are accepted.
    EXPECT_EQ(local_date_of_rfc3339("2024-05-10 01:00:00z"), (CalendarDate{2024, 5, 10}));
    // In order: no time, 29 February outside a leap year, hour 24, no offset, a decimal point
    // without digits, and an offset without its colon.
    for (const char* bad :
         {"2024-05-10", "2023-02-29T00:00:00Z", "2024-05-10T24:00:00Z", "2024-05-10T00:00:00",
          "2024-05-10T00:00:00.Z", "2024-05-10T00:00:00+0100"}) {
        EXPECT_FALSE(local_date_of_rfc3339(bad).has_value()) << bad;
    }
}

TEST(OfflineFilter, EventAndDriverOnOutings) {
    const OutingFilters by_name{std::nullopt, std::string("Ann")};
    const ManagedDownload anonymous = outing({{std::nullopt, "Ann"}}, std::string("ev1"));
    const ManagedDownload known = outing({{std::string("u1"), "Ann"}}, std::string("ev1"));
    EXPECT_TRUE(keep(anonymous, ManagedResourceKind::Outing, "", std::nullopt, {}, {}, by_name));
    // A driver with an id is matched by that id, so the name "Ann" finds just the driver who has
    // none. This keeps two people of the same name apart.
    EXPECT_FALSE(keep(known, ManagedResourceKind::Outing, "", std::nullopt, {}, {}, by_name));
    EXPECT_TRUE(keep(known, ManagedResourceKind::Outing, "", std::nullopt, {}, {},
                     OutingFilters{std::string("ev1"), std::string("u1")}));
    EXPECT_FALSE(keep(known, ManagedResourceKind::Outing, "", std::nullopt, {}, {},
                      OutingFilters{std::string("ev2"), std::nullopt}));
    const ManagedDownload bare{"x", std::nullopt, "", std::nullopt};
    EXPECT_TRUE(keep(bare, ManagedResourceKind::Outing, "", std::nullopt, {}, {}, OutingFilters{}));
    // Without a snapshot there are no drivers to match, so a driver filter excludes the download,
    // while the empty filter set above keeps it.
    EXPECT_FALSE(keep(bare, ManagedResourceKind::Outing, "", std::nullopt, {}, {}, by_name));
}

}  // namespace
}  // namespace kelvanor::telemetry
