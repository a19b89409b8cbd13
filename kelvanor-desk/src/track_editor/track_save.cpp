/*
 * Checks an editor snapshot, builds a track from it and writes that track to disk. The outline is
 * turned so that it begins at the first sector's start, which is also the finish point. Any failed
 * check comes back as an error text before the target is written.
 */
#include "kelvanor-desk/track_editor/track_save.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {

namespace {

// A null point list counts as zero points and so fails here. Once this passes, each start_sample
// is a valid index into the outline.
bool geometry_valid(const TrackSaveSnapshot& snapshot) {
    const std::size_t n = snapshot.points ? snapshot.points->size() : 0;
    return n >= 2 && std::all_of(snapshot.sectors.begin(), snapshot.sectors.end(),
                                 [n](const SectorSaveEntry& s) { return s.start_sample < n; });
}

}  // namespace

double saved_track_rotation(double degrees) {
    if (!std::isfinite(degrees))
        return 0.0;
    return telemetry::normalize_rotation(degrees);
}

// The extension is added only when missing, and the comparison is case-sensitive. A name that is
// blank after trimming gives no suggestion.
std::optional<std::string> suggested_track_file_name(std::string_view name) {
    const std::string_view base = telemetry::utf8::trim_white_space(name);
    if (base.empty())
        return std::nullopt;
    if (base.ends_with(track_file_extension))
        return std::string(base);
    return std::string(base) + track_file_extension;
}

std::expected<telemetry::Track, std::string> build_saved_track(const TrackSaveSnapshot& snapshot) {
    // This check also protects the later read of sectors.front(), since geometry_valid accepts an
    // empty sector list.
    if (snapshot.sectors.empty())
        return std::unexpected(std::string(no_start_finish_line));
    if (!geometry_valid(snapshot))
        return std::unexpected(std::string(invalid_track_geometry));
    // Blank in the Unicode sense: a name of no-break spaces names nothing either.
    if (telemetry::utf8::is_blank(snapshot.name))
        return std::unexpected(std::string(saved_track_name_required));
    const std::vector<telemetry::Point>& outline = *snapshot.points;
    const auto finish_index = static_cast<std::ptrdiff_t>(snapshot.sectors.front().start_sample);
    // With five points and a finish index of 2, the new order is 2, 3, 4, 0, 1.
    std::vector<telemetry::Point> points;
    points.reserve(outline.size());
    points.insert(points.end(), outline.begin() + finish_index, outline.end());
    points.insert(points.end(), outline.begin(), outline.begin() + finish_index);
    std::vector<telemetry::Sector> sectors;
    sectors.reserve(snapshot.sectors.size());
    // start_sample counts in the unturned outline, so positions are read from there and not from
    // points.
    for (const SectorSaveEntry& row : snapshot.sectors)
        sectors.push_back({row.name, outline[row.start_sample]});
    // Copied out first, because points is moved into the track in the next statement.
    const telemetry::Point finish = points.front();
    telemetry::Track track(finish.lat, finish.lon, std::move(points), std::move(sectors),
                           snapshot.name);
    track.set_rotation(saved_track_rotation(snapshot.rotation_degrees));
    track.set_preserved_sections(snapshot.extra_sections);
    return track;
}

std::expected<telemetry::TrackHandle, std::string> validate_track_for_save(
    const TrackSaveSnapshot& snapshot, const std::filesystem::path& target) {
    auto track = build_saved_track(snapshot);
    if (!track)
        return std::unexpected(track.error());
    // The handle is made only after the write succeeds, so a caller holding one knows the file was
    // saved.
    if (auto written = telemetry::save_track_file(*track, target); !written)
        return std::unexpected(written.error());
    return std::make_shared<const telemetry::Track>(std::move(*track));
}

}  // namespace kelvanor::desk
