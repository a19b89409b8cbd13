#pragma once

// What the device catalog shows of the outings stored on a device: their
// summaries, recordings, laps with sectors and event logs, each written as a
// JSON object with every member in its fixed order (absent values as null,
// numbers that are not finite as null).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::worker::devices {

struct Summary {
    std::string id{};
    std::optional<std::string> name{};
    std::vector<std::string> tags{};
    bool is_complete = false;
    std::int64_t start_timestamp = 0;
    double duration_seconds = 0.0;
    std::optional<std::string> track_name{};
    std::optional<double> total_distance_m{};
    std::uint32_t lap_count = 0;
    std::optional<std::uint64_t> fastest_lap_ms{};
    std::uint64_t size_bytes = 0;
    std::uint32_t error_count = 0;
    std::uint32_t warning_count = 0;
    std::optional<std::string> main_recording_id{};
};

struct Recording {
    std::string id{};
    std::string outing_id{};
    std::string scene_name{};
    std::string quality{};
    double length_seconds = 0.0;
    std::uint64_t size_bytes = 0;
};

struct Sector {
    std::string name{};
    std::optional<std::uint64_t> time_ms{};
    bool is_valid = false;
};

struct Lap {
    std::string lap_type{};
    std::optional<std::uint32_t> lap_number{};
    std::uint64_t lap_time_ms = 0;
    std::uint64_t start_time_ms = 0;
    std::uint64_t end_time_ms = 0;
    std::vector<Sector> sectors{};
};

struct Event {
    std::optional<std::string> timestamp{};
    std::string level{};
    std::string message{};
    std::optional<std::string> code{};
    std::optional<std::string> source{};
};

// The full record of one outing as the device gives it; never written back.
struct Details {
    Summary summary{};
    std::vector<Lap> laps{};
    std::vector<std::string> errors{};
    std::vector<std::string> warnings{};
    std::vector<Event> log_events{};
};

application::Json to_json(const Summary& summary);
application::Json to_json(const Recording& recording);
application::Json to_json(const Sector& sector);
application::Json to_json(const Lap& lap);
application::Json to_json(const Event& event);

// A device's replies, each one JSON value with nothing but white space after
// it: its outing list, its recording list and one outing's details. Keys
// outside a record are ignored; a repeated key, a missing required one or a
// value of the wrong kind or width refuses the whole reply with the reader's
// text. A recording may name its outing `session_id`.
std::expected<std::vector<Summary>, std::string> read_outing_list(std::string_view text);
std::expected<std::vector<Recording>, std::string> read_recording_list(std::string_view text);
std::expected<Details, std::string> read_outing_details(std::string_view text);

}  // namespace kelvanor::worker::devices
