/*
 * Serves one page of a composed lap's samples as JSON: coordinates, times, the recorded lap behind
 * each row, and a column per requested channel. optimal_samples_page checks the limits first, then
 * walks the page's rows, then calculates the channels one after another, all under one deadline.
 * Channels are calculated over the whole lap and cut to the page afterwards, which is why the
 * calculation limit uses the full sample count while the row and value limits use the page size. A
 * channel without a usable unit or reference becomes an "unavailable" column with a reason, while
 * a failed check ends the whole request.
 */
#include "kelvanor-analysis-core/laps/optimal_sample_page.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "laps/channel_columns.hpp"
#include "laps/finite_number.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace lap_queries = application::records::lap_queries;
using telemetry::scripting::Channel;

// These two caps bound an ordinary page; an export page takes its caps from AnalysisLimits
// instead.
constexpr std::uint64_t max_page_rows = 2048;
constexpr std::uint64_t max_page_values = 16384;
constexpr std::uint64_t max_preparation_bytes = 134'217'728;
// Estimated cost of one row, to which the per-channel figure is added for each selected channel: 4
// channels give 1536 + 4 × 64 = 1792 bytes.
constexpr std::uint64_t preparation_bytes_per_row = 1536;
constexpr std::uint64_t preparation_bytes_per_channel = 64;
constexpr std::uint64_t rows_between_clock_reads = 128;
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view slice_message =
    "Optimal channel analysis exceeded its execution slice. Select fewer channels.";

ApplicationError invalid(const std::string& message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// Sums and products in the limit checks stick at the largest value instead of wrapping, so an
// oversized request stays oversized when compared with a limit. The test uses saturated - b
// because a + b could already have wrapped.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > saturated - b ? saturated : a + b;
}

std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    return checked_product(a, b).value_or(saturated);
}

telemetry::LapAxis lap_axis(lap_queries::Axis axis) {
    switch (axis) {
        case lap_queries::Axis::distance:
            return telemetry::LapAxis::Distance;
        case lap_queries::Axis::track_distance:
            return telemetry::LapAxis::TrackDistance;
        case lap_queries::Axis::time:
            break;
    }
    return telemetry::LapAxis::Time;
}

std::string_view axis_name(lap_queries::Axis axis) {
    switch (axis) {
        case lap_queries::Axis::distance:
            return "distance";
        case lap_queries::Axis::track_distance:
            return "track_distance";
        case lap_queries::Axis::time:
            break;
    }
    return "time";
}

// The position of a lap among the composition's sources.
std::optional<std::size_t> source_index(const OptimalComposition& composition,
                                        const telemetry::Lap* lap) {
    // Addresses are compared, so a piece must be the same lap object that composition.sources
    // holds; an equal copy is not found.
    for (std::size_t i = 0; i < composition.sources.size(); ++i) {
        if (composition.sources[i].get() == lap) {
            return i;
        }
    }
    return std::nullopt;
}

std::expected<const telemetry::Lap*, ApplicationError> page_reference(
    const OptimalComposition& composition, const std::optional<Uuid>& reference) {
    if (!reference) {
        // A null pointer is the successful answer for a request without a reference; an unknown id
        // is an error instead.
        return nullptr;
    }
    // identities and sources run in parallel: the position found in one is used in the other.
    for (std::size_t i = 0; i < composition.identities.size(); ++i) {
        if (composition.identities[i].lap == *reference) {
            return composition.sources[i].get();
        }
    }
    return std::unexpected(
        invalid("The reference must be one of the selected sealed source laps."));
}

std::optional<std::size_t> sector_of(const telemetry::OptimalLap& lap, double position) {
    const auto span = lap.sector_at(position);
    return span ? std::optional(span->index) : std::nullopt;
}

Json uuid_or_null(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

// The rows' coordinates, times, sources, seams and discontinuities.
struct PageRows {
    // The first three arrays get one entry for each row of the page, so equal positions belong
    // together.
    Json coordinates = Json::array();
    Json timestamps = Json::array();
    Json sources = Json::array();
    // Seams and discontinuities hold row numbers relative to the page start, not to the lap.
    Json seams = Json::array();
    Json discontinuities = Json::array();
};

std::uint64_t whole_index(double index) {
    // Rounding takes the position to the nearest sample, so 41.6 becomes 42. The negated
    // comparison sends NaN to 0 along with negative values. The upper literal becomes 2^64 as a
    // double, so values from there on are saturated, because converting them to a 64-bit integer
    // is undefined.
    const double rounded = std::round(index);
    if (!(rounded >= 0.0)) {
        return 0;
    }
    return rounded >= 18446744073709551615.0 ? saturated : static_cast<std::uint64_t>(rounded);
}

std::expected<PageRows, ApplicationError> page_rows(const OptimalComposition& composition,
                                                    telemetry::LapAxis axis, std::uint64_t offset,
                                                    std::uint64_t end,
                                                    telemetry::ExecutionInstant deadline) {
    const telemetry::OptimalLap& lap = composition.lap;
    const std::vector<double>& positions = *lap.samples;
    PageRows rows;
    // The sector of the sample before the page, so that a page starting on a
    // change lists its first row as a seam.
    constexpr std::size_t no_sector = std::numeric_limits<std::size_t>::max();
    // With offset 100 the sector of position 99 is looked up; if row 100 lies in the next sector,
    // the page lists seam 0. At offset 0 there is no earlier row, so the lap's start is not a
    // seam. The caller must keep offset at or below the sample count for this read.
    std::size_t previous =
        offset > 0 ? sector_of(lap, positions[offset - 1]).value_or(no_sector) : no_sector;
    for (std::uint64_t row = offset; row < end; ++row) {
        const std::uint64_t k = row - offset;
        // k is 0 on the first row, so the clock is read at once and then again after every 128
        // rows, which keeps the cost of reading it low.
        if (k % rows_between_clock_reads == 0) {
            if (auto in_time = check_slice_before(deadline, slice_message); !in_time) {
                return std::unexpected(std::move(in_time.error()));
            }
        }
        const double position = positions[row];
        const auto coordinate = lap.axis_value_at(axis, position);
        const auto time = lap.axis_value_at(telemetry::LapAxis::Time, position);
        rows.coordinates.push_back(
            finite_number(coordinate ? std::optional(coordinate->value) : std::nullopt));
        rows.timestamps.push_back(finite_number(time ? std::optional(time->value) : std::nullopt));
        const auto sector = sector_of(lap, position);
        // Each row needs the full chain from position to sector, piece, source identity and file.
        // A break anywhere refuses the page rather than emitting a row without its origin.
        if (!sector || *sector >= lap.pieces.size()) {
            return std::unexpected(invalid("Native optimal sample has no sector."));
        }
        const auto source = source_index(composition, lap.pieces[*sector].get());
        const auto location = lap.locate(position);
        if (!source || !location || !location->file) {
            return std::unexpected(invalid("Native optimal sample has no source coordinate."));
        }
        if (previous != no_sector && previous != *sector) {
            rows.seams.push_back(k);
        }
        // The file is asked about a whole sample, so the index, which may be fractional, is
        // rounded for this test, while file_index below keeps its fraction.
        if (location->file->is_discontinuity(whole_index(location->index))) {
            rows.discontinuities.push_back(k);
        }
        const OptimalSourceIdentity& identity = composition.identities[*source];
        Json entry = Json::object();
        entry["outing"] = identity.outing.to_string();
        entry["lap"] = identity.lap.to_string();
        entry["track"] = uuid_or_null(identity.track);
        entry["sector"] = *sector;
        entry["file_index"] = finite_number(location->index);
        entry["outing_timestamp"] = finite_number(location->file->time_at_index(location->index));
        rows.sources.push_back(std::move(entry));
        previous = *sector;
    }
    return rows;
}

// The unit the sectors' sources agree on, or why they do not.
struct SourceUnit {
    std::optional<telemetry::CanonicalUnit> unit;
    bool incompatible = false;
};

// Sectors whose file yields no unit are skipped, so a channel recorded in only some sectors still
// gets a unit. The first disagreement ends the search. If no sector yields a unit, both members
// keep their defaults, which the caller tells apart from incompatible units.
SourceUnit source_unit(const telemetry::OptimalLap& lap, const Channel& channel) {
    SourceUnit found;
    for (const telemetry::LapPtr& piece : lap.pieces) {
        const telemetry::scripting::FileOutingView outing(*piece->file);
        const auto unit = channel.canonical_unit(outing);
        if (!unit) {
            continue;
        }
        if (found.unit && *found.unit != *unit) {
            return {.unit = std::nullopt, .incompatible = true};
        }
        found.unit = unit;
    }
    return found;
}

// A recorded distance that is not the same channel in the laps that supply the
// composed lap's sectors cannot be joined into one column; a selected lap no
// sector comes from does not count.
bool any_distance_mapping_differs(const std::vector<telemetry::LapPtr>& sources,
                                  const telemetry::ChannelName& reference) {
    return std::ranges::any_of(sources, [&](const telemetry::LapPtr& source) {
        return source->file->mandatory_channel_names().distance() != reference;
    });
}

bool is_predefined(const lap_queries::ChannelSelection& selection, std::string_view name) {
    const auto* predefined = std::get_if<lap_queries::PredefinedChannel>(&selection.value);
    return predefined != nullptr && predefined->predefined == name;
}

// What the columns of one page share. lap is a reference and must outlive the window. count is the
// length of the whole lap, and the page covers first_row up to but not including end_row.
struct ColumnWindow {
    const telemetry::OptimalLap& lap;
    const telemetry::Lap* reference;
    telemetry::LapAxis axis;
    std::uint64_t count;
    std::uint64_t first_row;
    std::uint64_t end_row;
    telemetry::ExecutionInstant deadline;
};

// The composed lap's channel; an unknown predefined name is refused by its
// name alone.
std::expected<Channel, ApplicationError> optimal_channel(
    const lap_queries::ChannelSelection& selection, const telemetry::TelemetryFile& first_file) {
    if (const auto* predefined = std::get_if<lap_queries::PredefinedChannel>(&selection.value)) {
        auto channel = Channel::from_predefined_name(predefined->predefined,
                                                     first_file.mandatory_channel_names());
        if (!channel) {
            return std::unexpected(
                invalid("Unknown predefined channel '" + predefined->predefined + "'."));
        }
        return std::move(*channel);
    }
    return resolve_channel_selection(selection, first_file);
}

std::expected<Json, ApplicationError> optimal_column(const lap_queries::ChannelSelection& selection,
                                                     const telemetry::TelemetryFile& first_file,
                                                     const ColumnWindow& window) {
    if (auto in_time = check_slice_before(window.deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    // The first piece's mapping serves as the yardstick for the others. A mismatch fails the
    // request as a whole, unlike incompatible units, which only make the column unavailable.
    if (is_predefined(selection, "distance") &&
        any_distance_mapping_differs(
            window.lap.pieces,
            window.lap.pieces.front()->file->mandatory_channel_names().distance())) {
        return std::unexpected(invalid(
            "Recorded distance mappings differ between optimal sources. Use distance_traveled for "
            "the composed lap or query each outing's recorded distance separately."));
    }
    auto channel = optimal_channel(selection, first_file);
    if (!channel) {
        return std::unexpected(std::move(channel.error()));
    }
    const SourceUnit unit = source_unit(window.lap, *channel);
    std::optional<std::string> reason;
    // The order matters: incompatible units also leave unit.unit empty, so testing for a missing
    // unit first would report the wrong reason. A missing reference likewise outranks a missing
    // unit.
    if (unit.incompatible) {
        reason = "Source sectors use incompatible units.";
    } else if (channel->requires_reference() && window.reference == nullptr) {
        reason = "A reference lap is required.";
    } else if (!unit.unit) {
        reason = "This channel is not mapped or recorded in the source sectors.";
    }
    std::optional<telemetry::scripting::Column> values;
    if (!reason) {
        values = telemetry::scripting::compute_channel_input(
            *channel, window.lap, {.reference = window.reference, .axis = window.axis});
        if (!values) {
            reason = "The native calculation is unavailable in this context.";
        }
    }
    if (auto in_time = check_slice_before(window.deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    // The loop below indexes values by lap row, so a shorter column would be read past its end. A
    // length mismatch is reported as an internal error because the request did not cause it.
    if (values && values->size() != window.count) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Native channel length disagrees with the optimal lap."));
    }
    Json column = Json::object();
    column["selection"] = channel_selection_json(selection);
    column["label"] = channel->label();
    column["unit"] = canonical_unit_json(unit.incompatible ? std::nullopt : unit.unit);
    column["status"] = values ? "available" : "unavailable";
    column["reason"] = reason ? Json(*reason) : Json(nullptr);
    if (!values) {
        column["missing_count"] = nullptr;
        column["values"] = nullptr;
        return column;
    }
    Json kept = Json::array();
    // Counts absent and non-finite values in the page's rows only, not in the whole lap. A missing
    // value still takes its place in kept, so the values stay aligned with the coordinates.
    std::uint64_t missing = 0;
    for (std::uint64_t row = window.first_row; row < window.end_row; ++row) {
        const auto& value = (*values)[row];
        if (!value || !std::isfinite(*value)) {
            ++missing;
        }
        kept.push_back(finite_number(value));
    }
    column["missing_count"] = missing;
    column["values"] = std::move(kept);
    return column;
}

Json page_header(const lap_queries::OptimalSamples& request, std::uint64_t count) {
    const bool on_time = request.axis == lap_queries::Axis::time;
    const bool on_track = request.axis == lap_queries::Axis::track_distance;
    Json page = Json::object();
    page["mode"] = "native_optimal_samples";
    page["synthetic"] = true;
    page["sparsified"] = false;
    page["axis"] = axis_name(request.axis);
    page["coordinate_unit"] = on_time ? "s" : "m";
    page["coordinate_origin"] = on_track ? "track_start_finish" : "optimal_lap_start";
    page["timestamp_origin"] = "seconds_since_optimal_lap_start";
    page["source_timestamp_origin"] = "seconds_since_source_outing_start";
    page["reference"] = uuid_or_null(request.reference);
    page["original_count"] = count;
    page["offset"] = request.offset;
    return page;
}

}  // namespace

// Decides from the request and the limits alone, before any lap is touched. Where max_channels
// permits, an ordinary page of 8 channels × 2048 rows gives exactly 16384 values and passes, while
// 9 × 2048 = 18432 is refused. The product saturates, so a huge limit cannot wrap into range.
std::expected<void, ApplicationError> check_optimal_sample_window(
    const lap_queries::OptimalSamples& request, bool export_page, const AnalysisLimits& limits) {
    const std::uint64_t rows = export_page ? limits.max_export_rows : max_page_rows;
    const std::uint64_t values = export_page ? limits.max_export_values : max_page_values;
    const std::uint64_t channels = request.channels.size();
    if (channels == 0 || channels > limits.max_channels || request.limit == 0 ||
        request.limit > rows || multiply(channels, request.limit) > values) {
        return std::unexpected(invalid("Select 1–" + std::to_string(limits.max_channels) +
                                       " channels, 1–" + std::to_string(rows) +
                                       " rows, and at most " + std::to_string(values) +
                                       " returned values."));
    }
    return {};
}

application::Outcome optimal_samples_page(const OptimalComposition& composition,
                                          const lap_queries::OptimalSamples& request,
                                          bool export_page, const AnalysisLimits& limits,
                                          telemetry::ExecutionInstant deadline) {
    if (auto window = check_optimal_sample_window(request, export_page, limits); !window) {
        return std::unexpected(std::move(window.error()));
    }
    auto reference = page_reference(composition, request.reference);
    if (!reference) {
        return std::unexpected(std::move(reference.error()));
    }
    const telemetry::OptimalLap& lap = composition.lap;
    const std::uint64_t count = lap.samples ? lap.samples->size() : 0;
    // The reference lap's samples count towards the calculation limit too: 6000 composed and 5900
    // reference samples with 10 channels make 119000 values. The page size plays no part, so a
    // smaller page does not help and the message asks for fewer channels.
    const std::uint64_t reference_count =
        *reference == nullptr
            ? 0
            : (*reference)->sample_positions(telemetry::LapAxis::Time, -INFINITY, INFINITY).size();
    if (multiply(add(count, reference_count), request.channels.size()) >
        limits.max_calculated_values) {
        return std::unexpected(invalid("Optimal channel calculation exceeds " +
                                       std::to_string(limits.max_calculated_values) +
                                       " values. Select fewer channels."));
    }
    // An offset equal to the sample count passes this test and selects no rows. A lap without
    // pieces is refused here, and the front() calls further on depend on that.
    if (request.offset > count || lap.pieces.empty()) {
        return std::unexpected(invalid("Page offset is outside the optimal lap."));
    }
    const std::uint64_t end = std::min(count, add(request.offset, request.limit));
    const std::uint64_t row_bytes =
        add(multiply(preparation_bytes_per_channel, request.channels.size()),
            preparation_bytes_per_row);
    // With 4 channels a row is put at 1792 bytes, so 74898 rows fit into 128 MiB and 74899 do not.
    // An ordinary page stays at or below 4 MiB through its own caps, so only an export can reach
    // this limit.
    if (multiply(end - request.offset, row_bytes) > max_preparation_bytes) {
        return std::unexpected(invalid("Optimal result needs more than " +
                                       std::to_string(max_preparation_bytes >> 20) +
                                       " MiB preparation memory. Export a smaller page."));
    }
    const telemetry::LapAxis axis = lap_axis(request.axis);
    auto rows = page_rows(composition, axis, request.offset, end, deadline);
    if (!rows) {
        return std::unexpected(std::move(rows.error()));
    }
    const ColumnWindow window{.lap = lap,
                              .reference = *reference,
                              .axis = axis,
                              .count = count,
                              .first_row = request.offset,
                              .end_row = end,
                              .deadline = deadline};
    // Columns keep the order of the request, and one refused channel discards those already
    // calculated.
    Json columns = Json::array();
    for (const auto& selection : request.channels) {
        auto column = optimal_column(selection, *lap.pieces.front()->file, window);
        if (!column) {
            return std::unexpected(std::move(column.error()));
        }
        columns.push_back(std::move(*column));
    }
    Json page = page_header(request, count);
    page["returned_count"] = end - request.offset;
    // The next page starts at end unless the lap is used up: with 5000 samples, offset 4000 and
    // limit 1000, the sum reaches 5000 and next_offset is null.
    page["next_offset"] = add(request.offset, request.limit) < count ? Json(end) : Json(nullptr);
    page["coordinates"] = std::move(rows->coordinates);
    page["timestamps"] = std::move(rows->timestamps);
    page["sources"] = std::move(rows->sources);
    page["sector_seams"] = std::move(rows->seams);
    page["discontinuities"] = std::move(rows->discontinuities);
    page["columns"] = std::move(columns);
    page["numeric_representation"] = "native_f64";
    page["interpolation"] =
        "native sparse interpolation at optimal lap sample coordinates; source sectors join at "
        "verified boundaries";
    return page;
}

}  // namespace kelvanor::analysis
