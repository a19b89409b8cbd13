#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vbo_problem.hpp"

namespace kelvanor::telemetry {

// The standard columns a VBO file may carry, in the order every data row reads them.
enum class VboColumn : std::uint8_t {
    Satellites,
    Time,
    Latitude,
    Longitude,
    Velocity,
    Heading,
    Height,
    VertVel,
    SamplePeriod,
    SolutionType,
    AviFileIndex,
    AviSyncTime,
};
inline constexpr std::size_t vbo_column_count = 12;

// Name of a standard column in messages ("satellites", "time", ...).
std::string_view vbo_column_name(VboColumn column);

struct VboDateTime {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
};

struct VboExtraColumn {
    std::string name;                 // the token as written
    std::optional<std::string> unit;  // none for an empty text or "(null)"
    std::vector<double> values;       // one per kept row, as read (0 where the row had none)
};

// Everything a VBO text holds, rows kept column by column.
struct VboDocument {
    std::optional<VboDateTime> created;
    std::vector<std::string> comments;
    std::array<bool, vbo_column_count> has_column{};
    std::optional<std::pair<double, double>> finish_point;  // latitude, longitude in degrees
    std::optional<std::string> video_prefix;
    std::optional<std::string> video_extension;

    // Per kept row.
    std::vector<std::uint64_t> satellites;
    std::vector<double> latitude;   // degrees
    std::vector<double> longitude;  // degrees, east positive
    std::vector<double> velocity;   // km/h as read
    std::vector<double> heading;
    std::vector<double> height;
    std::vector<double> vert_vel;
    std::vector<double> sample_period;
    std::vector<std::uint64_t> solution_type;
    std::vector<std::uint64_t> avi_file_index;
    std::vector<double> avi_sync_time;
    std::vector<double> time_of_day;  // seconds since midnight, from the time column
    std::vector<VboExtraColumn> extras;

    std::size_t row_count() const { return latitude.size(); }
    bool has(VboColumn column) const { return has_column[static_cast<std::size_t>(column)]; }
};

// Walks the sections of a VBO text and reads its rows. A failing data row is
// reported only when another non-empty line follows it.
std::expected<VboDocument, VboProblem> parse_vbo_text(std::string_view text);

}  // namespace kelvanor::telemetry
