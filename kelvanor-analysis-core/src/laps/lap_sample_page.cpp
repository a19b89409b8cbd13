// Lap sample pages: the recorded samples of selected laps, page by page,
// never resampled onto a common grid.
#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/laps/sample_coordinates.hpp"
#include "laps/channel_columns.hpp"
#include "laps/finite_number.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace lap_queries = application::records::lap_queries;
using telemetry::scripting::Channel;

// The canonical sub-unit of each unit kind, by the kind's number.
constexpr std::uint64_t canonical_sub_units[telemetry::canonical_unit_count] = {
    0, 2, 2, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};

// A recorded selection is not looked up in the file here; a channel without a unit in the source
// only makes its own column unavailable later. An unknown predefined name fails the whole request.
std::expected<Channel, ApplicationError> resolve_channel_selection(
    const lap_queries::ChannelSelection& selection, const telemetry::TelemetryFile& file) {
    if (const auto* recorded = std::get_if<lap_queries::RecordedChannel>(&selection.value)) {
        return Channel(telemetry::ChannelName{recorded->system, recorded->name});
    }
    const std::string& name = std::get<lap_queries::PredefinedChannel>(selection.value).predefined;
    auto channel = Channel::from_predefined_name(name, file.mandatory_channel_names());
    if (!channel) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Unknown predefined channel '" + name + "'. Inspect channels for valid names."));
    }
    return std::move(*channel);
}

Json canonical_unit_json(const std::optional<telemetry::CanonicalUnit>& unit) {
    if (!unit) {
        return nullptr;
    }
    // The enumerator's number indexes canonical_sub_units, so the table has to keep the order of
    // telemetry::CanonicalUnit. An entry left off its end would become 0 without a compile error.
    const auto kind = static_cast<std::uint64_t>(*unit);
    const auto concrete = telemetry::ConcreteUnit::from_indices(kind, canonical_sub_units[kind]);
    return concrete ? telemetry::unit_to_json(*concrete) : Json(nullptr);
}

namespace {

constexpr std::string_view slice_message =
    "Lap analysis exceeded its execution slice. Select fewer laps or channels.";
// Stands for a size too large to count. An overflowing sum or product then still exceeds a maximum
// below this value instead of wrapping to a small number that passes.
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    // The test subtracts because a + b may already have wrapped. With b = 10, an a above saturated
    // - 10 gives saturated; otherwise the sum fits.
    return a > saturated - b ? saturated : a + b;
}

std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    return checked_product(a, b).value_or(saturated);
}

ApplicationError invalid(const std::string& message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// The time case leaves the switch and shares the final return, which is also the fallback for a
// value outside the enumerators. Without a default label, compilers can warn when a new axis is
// not handled.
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

// Has to stay in step with lap_axis and with the unit and origin chosen in page_header when an
// axis is added.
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

// Bounds the size of the reply. The row limit holds for each lap, the value limit for the whole
// page: 500 rows, 4 channels and 3 laps count as 6000 values. The requested limit is counted, not
// the rows a short lap really has. A limit of at least 1 also guarantees that next_offset moves
// forward.
std::expected<void, ApplicationError> check_page_size(const LapSampleRequest& request,
                                                      std::size_t laps, bool export_page,
                                                      const AnalysisLimits& limits) {
    const std::uint64_t rows = export_page ? limits.max_export_rows : limits.max_lap_page_rows;
    const std::uint64_t values =
        export_page ? limits.max_export_values : limits.max_lap_page_values;
    const std::size_t channels = request.channels.size();
    if (channels < 1 || channels > limits.max_channels || request.limit < 1 ||
        request.limit > rows || multiply(multiply(request.limit, channels), laps) > values) {
        return std::unexpected(invalid("Use 1–" + std::to_string(limits.max_channels) +
                                       " channels, 1–" + std::to_string(rows) +
                                       " rows per lap and at most " + std::to_string(values) +
                                       " returned values."));
    }
    return {};
}

// Bounds the calculation, not the reply, because a column is computed over its whole lap even when
// the page shows a few rows. Three laps of 20000 samples with 5 channels count as 60000 rows and
// 300000 values.
std::expected<void, ApplicationError> check_source_size(std::uint64_t rows, std::size_t channels,
                                                        const AnalysisLimits& limits) {
    if (rows > limits.max_source_rows || multiply(rows, channels) > limits.max_calculated_values) {
        return std::unexpected(
            invalid("Select fewer laps or channels: maximum " +
                    std::to_string(limits.max_source_rows) + " source rows and " +
                    std::to_string(limits.max_calculated_values) + " calculated values."));
    }
    return {};
}

// Everything a column of one lap needs besides the channel.
struct ColumnContext {
    const telemetry::Lap& lap;
    // Null when the request names no reference; channels that require one are then reported as
    // unavailable.
    const telemetry::Lap* reference;
    // Refers to an object local to lap_entry, so a context must not be kept beyond that call.
    const telemetry::scripting::OutingView& outing;
    telemetry::LapAxis axis;
    // All whole samples of the lap, which is the length a computed column must have. The page is
    // the half-open range from first_row to end_row within it.
    std::uint64_t count;
    std::uint64_t first_row;
    std::uint64_t end_row;
    telemetry::ExecutionInstant deadline;
};

// The order decides which reason is shown when several apply: missing reference, then missing
// track, then missing unit. An empty result does not promise values, since the calculation itself
// can still yield none.
std::optional<std::string> unavailable_reason(const Channel& channel,
                                              const std::optional<telemetry::CanonicalUnit>& unit,
                                              const ColumnContext& context) {
    if (channel.requires_reference() && context.reference == nullptr) {
        return "A reference lap is required.";
    }
    const auto* computed = channel.computed();
    if (computed && *computed == telemetry::scripting::ComputedChannel::TrackDistance &&
        !context.lap.track()) {
        return "Track geometry is required.";
    }
    if (!unit) {
        return "This channel is not mapped or recorded in the source.";
    }
    return std::nullopt;
}

// An unavailable channel is a normal result with a reason and null values, so the other columns of
// the page survive. Errors are kept for an exceeded slice or a column of the wrong length, and
// they end the whole request.
std::expected<Json, ApplicationError> channel_column(const lap_queries::ChannelSelection& selection,
                                                     const Channel& channel,
                                                     const ColumnContext& context) {
    if (auto in_time = check_slice(context.deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    const auto unit = channel.canonical_unit(context.outing);
    std::optional<std::string> reason = unavailable_reason(channel, unit, context);
    std::optional<telemetry::scripting::Column> values;
    if (!reason) {
        values = telemetry::scripting::compute_channel_input(
            channel, context.lap, {.reference = context.reference, .axis = context.axis});
        if (!values) {
            reason = "The native calculation is unavailable in this context.";
        }
    }
    // Checked a second time because the calculation in between covers the whole lap and cannot be
    // interrupted from here.
    if (auto in_time = check_slice(context.deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    // The loop below reads values by row up to end_row, which is at most count, so this check also
    // keeps those reads in bounds.
    if (values && values->size() != context.count) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Native channel length disagrees with its lap."));
    }
    Json column = Json::object();
    column["selection"] = channel_selection_json(selection);
    column["label"] = channel.label();
    column["unit"] = canonical_unit_json(unit);
    column["status"] = values ? "available" : "unavailable";
    column["reason"] = reason ? Json(*reason) : Json(nullptr);
    if (!values) {
        column["missing_count"] = nullptr;
        column["values"] = nullptr;
        return column;
    }
    Json kept = Json::array();
    std::uint64_t missing = 0;
    // Gaps and non-finite numbers become null instead of being skipped, so each value stays
    // aligned with its row's coordinate. Values 0.5, NaN, 0.7 give [0.5, null, 0.7] and a
    // missing_count of 1, which covers this page only.
    for (std::uint64_t row = context.first_row; row < context.end_row; ++row) {
        const auto& value = (*values)[row];
        if (!value || !std::isfinite(*value)) {
            ++missing;
            kept.push_back(nullptr);
        } else {
            kept.push_back(*value);
        }
    }
    column["missing_count"] = missing;
    column["values"] = std::move(kept);
    return column;
}

// The page's rows as fractional positions from the lap's start: the lap's
// samples from its first whole one on, past the page offset.
std::vector<double> page_positions(const telemetry::Lap& lap, std::uint64_t first_row,
                                   std::uint64_t end_row) {
    std::vector<double> positions;
    // Returning here keeps end_row - 1 from wrapping when a lap has no rows. It also serves an
    // offset equal to the sample count, where the page is empty.
    if (end_row <= first_row) {
        return positions;
    }
    positions.reserve(end_row - first_row);
    // A lap starting at 10.25 has its first whole sample at file index 11, so the shift is 0.75
    // and the positions run 0.75, 1.75 and so on. Adding lap.start back gives 11, 12.
    SampleCoordinates rows =
        SampleCoordinates::of_range(0, end_row - 1, std::ceil(lap.start) - lap.start);
    for (auto position = first_row == 0 ? rows.next() : rows.nth(first_row); position;
         position = rows.next()) {
        positions.push_back(*position);
    }
    return positions;
}

// Coordinates, lap times, file indices and discontinuities of the page rows.
void write_lap_geometry(Json& entry, const telemetry::Lap& lap, telemetry::LapAxis axis,
                        std::uint64_t first_row, std::uint64_t end_row) {
    const telemetry::TelemetryFile& file = *lap.file;
    const std::vector<double> positions = page_positions(lap, first_row, end_row);
    const std::vector<double> file_indices = lap_to_file_indices(positions, lap.start);
    Json coordinates = Json::array();
    Json timestamps = Json::array();
    Json indices = Json::array();
    Json discontinuities = Json::array();
    // Coordinates, timestamps and indices get one entry per row, null where a coordinate or time
    // is not available. Discontinuities list row numbers within the page instead: with offset 200,
    // a break at lap row 205 appears as 5.
    for (std::size_t row = 0; row < positions.size(); ++row) {
        const auto coordinate = lap.exact_axis_value_at(axis, positions[row]);
        coordinates.push_back(
            finite_number(coordinate ? std::optional(coordinate->value) : std::nullopt));
        timestamps.push_back(finite_number(lap.time_at(positions[row])));
        const double index = file_indices[row];
        indices.push_back(index);
        // Adding the fractional start back can leave the index slightly off a whole number, so it
        // is rounded before the lookup. The comparison with zero also rejects NaN, and neither NaN
        // nor a negative number may be cast to an unsigned type.
        const double rounded = std::round(index);
        if (rounded >= 0.0 && file.is_discontinuity(static_cast<std::uint64_t>(rounded))) {
            discontinuities.push_back(row);
        }
    }
    entry["coordinates"] = std::move(coordinates);
    entry["lap_timestamps"] = std::move(timestamps);
    entry["outing_start_time"] = finite_number(telemetry::lap_start_time(lap));
    entry["file_indices"] = std::move(indices);
    entry["discontinuities"] = std::move(discontinuities);
}

// Holds what stays the same for all laps of one request. The references point at arguments and
// locals of lap_sample_page, so it is valid only during that call. Entry c of channels is the
// resolved form of entry c of request.channels.
struct PageContext {
    const SourceView& view;
    const LapSampleRequest& request;
    const std::vector<Channel>& channels;
    const telemetry::Lap* reference;
    telemetry::ExecutionInstant deadline;
};

std::expected<Json, ApplicationError> lap_entry(const PageContext& page, const Uuid& id,
                                                const telemetry::Lap& lap) {
    if (auto in_time = check_slice(page.deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    const std::uint64_t count = native_sample_count(lap);
    const std::uint64_t offset = page.request.offset;
    // An offset equal to the count gives an empty page; a larger one would make end - offset wrap.
    // The offset applies to each lap, so with laps of 100 and 300 samples an offset of 150 fails
    // the request.
    if (offset > count) {
        return std::unexpected(invalid("Page offset is outside a selected lap."));
    }
    // With 250 samples and a limit of 100, offset 100 ends at 200 and the next offset is 200.
    // Offset 200 ends at 250, returns 50 rows and has no next offset.
    const std::uint64_t end = std::min(count, add(offset, page.request.limit));
    const telemetry::LapAxis axis = lap_axis(page.request.axis);
    Json entry = Json::object();
    entry["lap"] = id.to_string();
    entry["complete"] = lap.kind.is_regular();
    // Uses the same test as admit_reference_lap, so a client can tell which laps of this snapshot
    // could be named as reference.
    entry["reference_eligible"] = lap_is_sealed(page.view, lap);
    entry["original_count"] = count;
    entry["offset"] = offset;
    entry["returned_count"] = end - offset;
    // The plain addition is reached only when the saturating sum is below count, so it cannot have
    // wrapped.
    entry["next_offset"] =
        add(offset, page.request.limit) < count ? Json(offset + page.request.limit) : Json(nullptr);
    write_lap_geometry(entry, lap, axis, offset, end);
    const telemetry::scripting::FileOutingView outing(*lap.file);
    const ColumnContext context{lap,   page.reference, outing, axis,
                                count, offset,         end,    page.deadline};
    Json columns = Json::array();
    for (std::size_t c = 0; c < page.channels.size(); ++c) {
        auto column = channel_column(page.request.channels[c], page.channels[c], context);
        if (!column) {
            return std::unexpected(std::move(column.error()));
        }
        columns.push_back(std::move(*column));
    }
    entry["columns"] = std::move(columns);
    return entry;
}

// The axis changes the unit and origin of the coordinates only; timestamps count from the lap
// start whichever axis is chosen.
Json page_header(const LapSampleRequest& request) {
    Json page = Json::object();
    page["mode"] = "native_lap_samples";
    page["sparsified"] = false;
    page["axis"] = axis_name(request.axis);
    page["coordinate_unit"] = request.axis == lap_queries::Axis::time ? "s" : "m";
    page["coordinate_origin"] =
        request.axis == lap_queries::Axis::track_distance ? "track_start_finish" : "lap_start";
    page["timestamp_origin"] = "seconds_since_lap_start";
    page["reference"] = request.reference ? Json(request.reference->to_string()) : Json(nullptr);
    page["numeric_representation"] = "native_f64";
    page["interpolation"] =
        "native sparse interpolation at lap sample coordinates; use query_raw for exact recorded "
        "values";
    return page;
}

// The reference lap when the request names one, after its calculation bound.
std::expected<const telemetry::Lap*, ApplicationError> page_reference(
    const SourceView& view, const SourceView* reference_view, const LapSampleRequest& request,
    std::uint64_t source_rows, const AnalysisLimits& limits) {
    // A null pointer is a success here and means that no reference was asked for.
    if (!request.reference) {
        return nullptr;
    }
    auto reference =
        admit_reference_lap(reference_view ? *reference_view : view, *request.reference, limits);
    if (!reference) {
        return std::unexpected(std::move(reference.error()));
    }
    // The reference's samples are charged once per selected lap. Two laps with 2000 rows together,
    // a reference of 1200 samples and 3 channels count as (2000 + 2 * 1200) * 3 = 13200 values.
    const std::uint64_t with_reference =
        add(source_rows, multiply(request.laps.size(), native_sample_count(**reference)));
    if (multiply(with_reference, request.channels.size()) > limits.max_calculated_values) {
        return std::unexpected(invalid("Reference calculations exceed " +
                                       std::to_string(limits.max_calculated_values) +
                                       " values. Select fewer laps or channels."));
    }
    return *reference;
}

}  // namespace

Json channel_selection_json(const lap_queries::ChannelSelection& selection) {
    if (const auto* recorded = std::get_if<lap_queries::RecordedChannel>(&selection.value)) {
        return Json{{"system", recorded->system}, {"name", recorded->name}};
    }
    return Json{
        {"predefined", std::get<lap_queries::PredefinedChannel>(selection.value).predefined}};
}

// Size limits are checked before channels are resolved, and columns are computed last, so an
// oversized request fails early. The first error ends the request, including one in a later lap,
// so a page is never partial.
application::Outcome lap_sample_page(const SourceView& view, const SourceView* reference_view,
                                     const LapSampleRequest& request, bool export_page,
                                     const AnalysisLimits& limits,
                                     telemetry::ExecutionInstant deadline) {
    auto laps = resolve_selected_laps(view, request.laps, limits);
    if (!laps) {
        return std::unexpected(std::move(laps.error()));
    }
    if (auto fits = check_page_size(request, laps->size(), export_page, limits); !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    std::uint64_t source_rows = 0;
    for (const telemetry::Lap* lap : *laps) {
        source_rows = add(source_rows, native_sample_count(*lap));
    }
    if (auto fits = check_source_size(source_rows, request.channels.size(), limits); !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    auto reference = page_reference(view, reference_view, request, source_rows, limits);
    if (!reference) {
        return std::unexpected(std::move(reference.error()));
    }
    // Serves only to resolve channel names; samples are read through each lap's own file.
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(view.telemetry);
    std::vector<Channel> channels;
    for (const auto& selection : request.channels) {
        auto channel = resolve_channel_selection(selection, file);
        if (!channel) {
            return std::unexpected(std::move(channel.error()));
        }
        channels.push_back(std::move(*channel));
    }
    const PageContext page{view, request, channels, *reference, deadline};
    Json entries = Json::array();
    for (std::size_t i = 0; i < laps->size(); ++i) {
        // Pairing by index works because resolve_selected_laps returns the laps in the order of
        // the requested ids.
        auto entry = lap_entry(page, request.laps[i], *(*laps)[i]);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
    Json result = page_header(request);
    result["laps"] = std::move(entries);
    return result;
}

}  // namespace kelvanor::analysis
