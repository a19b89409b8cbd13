#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/track/point.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::telemetry {

// A file section of a kind this version does not understand; kept so that a
// track read from a newer file is written back with it unchanged.
struct PreservedSection {
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const PreservedSection&, const PreservedSection&) = default;
};

// Live tracker state of a car followed around the outline.
struct TrackPositionState {
    double fraction = 0.0;   // fractional outline index of the current position
    double distance = 0.0;   // its track distance, metres
    double reference = 0.0;  // odometer value the next search window is measured from
};

struct TrackingStart {
    TrackPositionState state;
    double track_distance = 0.0;
    LocalPoint position;
};

struct NearestTrackPoint {
    double track_distance = 0.0;
    double distance = 0.0;  // straight line to the outline
};

// Bounding box of the projected outline: smallest east, smallest north,
// largest east, largest north.
using TrackBounds = std::array<float, 4>;

// A track definition: finish point, outline in driving order, sectors (the first
// begins at the finish line) and a name, with the metric geometry derived from
// them. The derived values are recomputed whenever a stored field changes, so
// the stored fields are reached through accessors and setters.
class Track {
  public:
    // Takes the lists; rotation 0, no preserved sections. A track needs at least
    // one sector: an empty list is a programming error and stops the program.
    Track(double finish_lat, double finish_lon, std::vector<Point> points,
          std::vector<Sector> sectors, std::string name);

    const Point& finish_point() const { return finish_point_; }
    const std::vector<Point>& points() const { return points_; }
    const std::vector<Sector>& sectors() const { return sectors_; }
    const std::string& name() const { return name_; }
    // Display rotation of the track map, degrees in (-180, 180].
    double rotation() const { return rotation_; }
    const std::vector<PreservedSection>& preserved_sections() const { return preserved_sections_; }

    void set_name(std::string name) { name_ = std::move(name); }
    // Stores the rotation as given; the file reader normalises before calling it.
    void set_rotation(double degrees) { rotation_ = degrees; }
    void set_preserved_sections(std::vector<PreservedSection> sections) {
        preserved_sections_ = std::move(sections);
    }

    // Derived values (absent geometry below two outline points).
    const std::optional<TrackGeometry>& geometry() const { return geometry_; }
    double lon_scale() const { return lon_scale_; }
    bool bounds_valid() const { return bounds_valid_; }
    const TrackBounds& bounds() const { return bounds_; }
    // One start distance per sector, then the outline length; absent when a
    // sector start cannot be placed at or beyond the previous one.
    std::optional<std::vector<double>> sector_distances() const { return sector_distances_; }

    // The checks a track must pass before laps are detected against it.
    std::expected<void, std::string> validate_for_analysis() const;

    // Places a position on the outline (nothing without geometry).
    std::optional<TrackingStart> start_tracking(Point position) const;
    // Moves a live position forward along the outline; false without geometry.
    bool advance_position(TrackPositionState& state, LocalPoint position, double odometer) const;
    std::optional<NearestTrackPoint> nearest_track_distance(Point position) const;

    // Stored fields only (finish point, points, sectors, name, rotation, sections).
    friend bool operator==(const Track& a, const Track& b);

  private:
    friend struct TrackGeometry;

    Point finish_point_;
    std::vector<Point> points_;
    std::vector<Sector> sectors_;
    std::string name_;
    double rotation_ = 0.0;
    std::vector<PreservedSection> preserved_sections_;

    std::optional<TrackGeometry> geometry_;
    double lon_scale_ = 0.0;
    bool bounds_valid_ = false;
    TrackBounds bounds_{};
    std::optional<std::vector<double>> sector_distances_;
};

inline constexpr const char* track_limits_message =
    "Track analysis requires 2..4096 points, 1..64 sectors and names of at most 1024 bytes";
inline constexpr const char* invalid_coordinates_message = "Invalid geographic coordinates";

}  // namespace kelvanor::telemetry
