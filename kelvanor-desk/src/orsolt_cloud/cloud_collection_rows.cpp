/*
 * Defines the table columns for each kind of cloud resource and turns track definition, lap and
 * outing summaries into rows of finished text for them. Each collection_row overload writes its
 * cells in the order collection_columns lists them, so a column added, moved or removed there
 * needs the same change in the matching overload. The unformatted id, name, track name and summary
 * travel beside the text for code that needs the real values. The format functions are shared by
 * the overloads and decide how times, lengths and dates read.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"

#include <fmt/format.h>
#include <cmath>
#include <ctime>

namespace kelvanor::desk {
namespace {

// Stands for a value that is absent; a zero that is present is still formatted as a number.
constexpr const char* none = "\u2014";

std::string track_or_unknown(const std::string& name) {
    return name.empty() ? "Unknown" : name;
}

}  // namespace

const std::vector<CollectionColumn>& collection_columns(ManagedResourceKind kind) {
    // Built on first use and kept until the program ends, so callers may hold the returned
    // reference. The last column of laps and of outings is drawn specially by data_cell, so a new
    // column belongs before it.
    static const std::vector<CollectionColumn> track_definitions = {
        {"Name", 260, "name", false},
        {"Track", 210, "track", false},
        {"Sectors", 90, "sectorCount", true, true},
        {"Updated", 175, "updatedAt", true, true},
        {"Length", 112, "length", false, true}};
    static const std::vector<CollectionColumn> laps = {{"Name", 302, "name", false},
                                                       {"Recorded", 165, "recordedAt", true, true},
                                                       {"Track", 170, "track", false},
                                                       {"Lap time", 112, "lapTime", false, true},
                                                       {"Tags", 180}};
    static const std::vector<CollectionColumn> outings = {
        {"Name", 150, "name", false},
        {"Started", 165, "startTimestamp", true, true},
        {"Track", 125, "track", false},
        {"Duration", 100, "duration", true, true},
        {"Distance", 100, "totalDistance", true, true},
        {"Laps", 72, "lapCount", true, true},
        {"Fastest", 112, "fastestLap", false, true},
        {"Assignment", 110}};
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return track_definitions;
        case ManagedResourceKind::Lap:
            return laps;
        case ManagedResourceKind::Outing:
            break;
    }
    return outings;
}

std::string format_cloud_timestamp(const std::string& rfc3339) {
    const auto instant = parse_rfc3339(rfc3339);
    // Text that cannot be parsed is shown as it came, so the cell is not left blank.
    if (!instant) {
        return rfc3339;
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(*instant);
    std::tm local{};
    // Converts to the machine's local time zone. localtime_r fills the struct given to it, where
    // localtime would use storage shared between threads.
    localtime_r(&seconds, &local);
    // With a four-digit year and a three-letter month the result takes 18 characters plus the
    // terminator, well within the buffer. strftime leaves the contents unspecified when the text
    // does not fit, so a longer format has to respect this size.
    char text[64];
    // The C locale gives the English month names the table shows.
    std::strftime(text, sizeof text, "%d %b %Y, %H:%M", &local);
    return text;
}

std::string format_lap_time_ms(std::uint64_t ms) {
    // 83456 ms gives 1 minute, 83 % 60 = 23 seconds and 456 ms, shown as "1:23.456". Minutes are
    // not split into hours, so an hour reads "60:00.000".
    return fmt::format("{}:{:02}.{:03}", ms / 60000, ms / 1000 % 60, ms % 1000);
}

std::string lap_candidate_label(std::optional<std::uint32_t> lap_number, std::uint32_t lap_index,
                                std::uint64_t lap_time_ms) {
    // Without a lap number the zero-based index is shown counting from one, so index 4 reads "Lap
    // 5". Widening before the addition keeps the largest 32-bit index from wrapping to 0.
    const std::uint64_t shown = lap_number ? *lap_number : std::uint64_t{lap_index} + 1;
    return fmt::format("Lap {}  {}", shown, format_lap_time_ms(lap_time_ms));
}

std::string format_cloud_distance(double metres) {
    // 850 reads "850 m" and 5250 reads "5.25 km"; exactly 1000 already counts as kilometres, "1.00
    // km".
    return metres < 1000 ? fmt::format("{:.0f} m", metres)
                         : fmt::format("{:.2f} km", metres / 1000);
}

std::string format_cloud_duration(double seconds) {
    // Rounding comes before the split into units, so 59.6 becomes 60 and reads "1:00", not "0:60".
    // Negative input is raised to 0 first, since the result is unsigned. 3725 takes the hour form
    // below and reads "1:02:05".
    const auto whole = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0)));
    if (whole >= 3600) {
        return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

CloudResourceRow collection_row(const catalog::TrackDefinitionSummary& track_definition) {
    // The cell shows "Unknown" for an empty track name, while track_name keeps the name as given.
    // Tags, assignment and status are not set for this kind.
    return {.kind = ManagedResourceKind::TrackDefinition,
            .id = track_definition.id,
            .name = track_definition.name,
            .cells = {track_definition.name, track_or_unknown(track_definition.track.name),
                      std::to_string(track_definition.sector_count),
                      format_cloud_timestamp(track_definition.updated_at),
                      track_definition.length_m ? format_cloud_distance(*track_definition.length_m)
                                                : none},
            .snapshot = track_definition,
            .track_name = track_definition.track.name};
}

CloudResourceRow collection_row(const catalog::LapSummary& lap) {
    std::string tags;
    for (const auto& tag : lap.tags) {
        tags += (tags.empty() ? "" : ", ") + tag;
    }
    // The joined tags fill the last cell so that the cells match the columns, while .tags keeps
    // them separate for drawing. A lap without a track shows "Unknown" but leaves track_name
    // empty, so the placeholder is not taken for a real name.
    return {.kind = ManagedResourceKind::Lap,
            .id = lap.id,
            .name = lap.name,
            .cells = {lap.name, format_cloud_timestamp(lap.recorded_at),
                      track_or_unknown(lap.track ? lap.track->name : ""),
                      lap.lap_time_ms ? format_lap_time_ms(*lap.lap_time_ms) : none,
                      tags.empty() ? none : tags},
            .tags = lap.tags,
            .status = lap_status(lap.state),
            .snapshot = lap,
            .track_name = lap.track ? std::optional<std::string>(lap.track->name) : std::nullopt};
}

CloudResourceRow collection_row(const catalog::OutingSummary& outing) {
    std::string assignment = "Unassigned";
    std::optional<CloudWebTarget> target;
    // A session wins when the outing has both a session and an event. With neither, the target
    // stays empty and the text remains "Unassigned".
    if (outing.session) {
        assignment = outing.session->name;
        target = CloudWebTarget{.kind = "sessions", .id = outing.session->id};
    } else if (outing.event) {
        assignment = outing.event->name;
        target = CloudWebTarget{.kind = "events", .id = outing.event->id};
    }
    // The download keeps the outing's own name; only the shown title names an unnamed outing.
    const std::string name = outing.name.value_or("");
    return {
        .kind = ManagedResourceKind::Outing,
        .id = outing.id,
        .name = name,
        .cells = {outing.name.value_or("Unnamed outing"),
                  format_cloud_timestamp(outing.start_timestamp),
                  track_or_unknown(outing.track_name.value_or("")),
                  format_cloud_duration(outing.duration_seconds),
                  outing.total_distance_m ? format_cloud_distance(*outing.total_distance_m) : none,
                  std::to_string(outing.lap_count),
                  outing.fastest_lap_ms ? format_lap_time_ms(*outing.fastest_lap_ms) : none,
                  assignment},
        .assignment = std::move(target),
        .status = outing_status(outing.upload_status),
        .snapshot = outing,
        .track_name = outing.track_name};
}

}  // namespace kelvanor::desk
