/*
 * Replays a recording into a new TelemetryFile, one item at a time. A RecordingReader supplies the
 * header first, which fixes the name, metadata and channels, and then a stream of items until an
 * end marker. Sample lines, old and new, are mapped from the header's channel order to the file's
 * and go through one checked append, while events are inserted directly. Timestamps, sample ids,
 * revisions and channel columns share one state behind the file's lock and have to stay equally
 * long. The distance index is rebuilt only after the last item, once the column is complete.
 */
#include "telemetry-lib/telemetry_files/akln/akln_file_reader.hpp"

#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/date_time.hpp"
#include "telemetry-lib/telemetry_files/shared_value.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {
namespace {

// One value per file channel, as it will be stored.
struct Cell {
    bool present = false;
    bool is_float = false;
    double float_value = 0.0;
    std::int64_t int_value = 0;
};

// Sorts a line value into the integer or the float slot and remembers which one, because
// append_sample treats an integer for a float column differently from a float for an integer
// column.
Cell cell_of(const AklnLineValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return {true, false, 0.0, *integer};
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return {true, true, *number, 0};
    }
    return {};  // none, or a point, which no file channel holds
}

// Checks and appends one sample under the write lock; nothing changes on a refusal.
std::expected<void, std::string> append_sample(const TelemetryFile& file, double time,
                                               std::optional<double> video,
                                               const std::vector<Cell>& cells, std::uint64_t id,
                                               std::uint32_t revision) {
    // The lock is held from reading the count to the last push, so the values compared in the
    // checks are still the last ones when the new sample is written.
    auto guard = file.storage().write();
    TelemetryFileState& state = guard.state();
    const std::uint64_t index = state.sample_count();
    // Times that are not numbers would break every search by time.
    if (!std::isfinite(time)) {
        return std::unexpected("Timestamp is not finite");
    }
    // An equal time is refused too: after 2.0 a second 2.0 fails and 2.1 passes. The index test
    // keeps back() away from an empty list for the first sample.
    if (index > 0 && !(time > state.timestamps->back())) {
        return std::unexpected("Timestamp is not monotonically increasing");
    }
    // Ids may have gaps but must rise: after 7, the id 9 is accepted and 7 or 6 is refused.
    if (index > 0 && !(id > state.sample_ids->back())) {
        return std::unexpected("Sample identity is not monotonically increasing");
    }
    const std::vector<TelemetryChannel>& channels = *state.channels;
    if (auto distance = state.channel_index(state.mandatory_channel_names.distance())) {
        const Cell& cell = cells[*distance];
        const ChannelValues& column = channels[*distance].values;
        // An integer distance channel keeps the same order, compared as numbers.
        if (cell.present) {
            double value = cell.is_float ? cell.float_value : static_cast<double>(cell.int_value);
            // The comparison is with the last value that is present, so samples without a distance
            // do not reset the order. A repeated distance is fine: after 120.5, another 120.5
            // passes and 120.4 is refused.
            if (auto last = column.present().last();
                last && value < *column.value_as_float(*last)) {
                return std::unexpected("Distance is not monotonically increasing");
            }
        }
    }
    // This pass runs over all columns before the first write. If the type were checked while
    // pushing, a mismatch in the third column would leave the first two one entry longer than the
    // rest.
    for (std::size_t k = 0; k < channels.size(); ++k) {
        if (cells[k].present && cells[k].is_float && channels[k].values.is_int()) {
            return std::unexpected("Akln channel value type mismatch");
        }
    }
    // Asked for only after the last check that can refuse the sample, since from here on the
    // columns are modified.
    std::vector<TelemetryChannel>& writable = state.channels_for_append();
    for (std::size_t k = 0; k < writable.size(); ++k) {
        const Cell& cell = cells[k];
        ChannelValues& values = writable[k].values;
        if (values.is_float()) {
            // Each column grows by one entry per sample, with an empty entry where the cell has no
            // value, so entry k of a column belongs to timestamp k. An integer cell is widened to
            // double here, so 5 is stored as 5.0.
            values.push_float(cell.present
                                  ? std::optional<double>(cell.is_float
                                                              ? cell.float_value
                                                              : static_cast<double>(cell.int_value))
                                  : std::nullopt);
        } else {
            values.push_int(cell.present ? std::optional<std::int64_t>(cell.int_value)
                                         : std::nullopt);
        }
    }
    make_unique_value(state.timestamps).push_back(time);
    make_unique_value(state.sample_ids).push_back(id);
    make_unique_value(state.sample_revisions).push_back(revision);
    // The video list exists only for some files. Where it exists it also gets one entry per
    // sample, empty if need be; where it does not, the sample's video position is dropped.
    if (state.video_positions) {
        make_unique_value(state.video_positions)
            .push_back(video ? std::optional<VideoPosition>(VideoPosition{std::nullopt, *video})
                             : std::nullopt);
    }
    // The counter stops at its maximum instead of wrapping to zero, which would make a newer state
    // look older.
    if (state.revision < std::numeric_limits<TelemetryRevision>::max()) {
        ++state.revision;
    }
    return {};
}

std::vector<ChannelName> channel_names(const TelemetryFile& file) {
    return file.channels();
}

// The header's values in the file's channel order: by position when the
// header lists exactly the file's channels, else by name.
std::vector<Cell> map_values(const std::vector<ChannelName>& file_channels,
                             const std::vector<AklnChannel>& header_channels,
                             const std::vector<AklnLineValue>& values) {
    // Cells start out as not present, so a file channel that the header does not list, or that has
    // no value on this line, ends up as an empty entry.
    std::vector<Cell> cells(file_channels.size());
    bool positional = header_channels.size() == file_channels.size();
    // One differing name ends the loop and switches to the lookup by name, so the same channels in
    // another order are still matched correctly.
    for (std::size_t k = 0; positional && k < file_channels.size(); ++k) {
        positional = header_channels[k].name == file_channels[k];
    }
    if (positional) {
        for (std::size_t k = 0; k < file_channels.size() && k < values.size(); ++k) {
            cells[k] = cell_of(values[k]);
        }
        return cells;
    }
    // Taken, for example, when the header lists a, b, c and b is a point channel that the file
    // leaves out: sizes 3 and 2 differ, and c gets the third value instead of the second. If the
    // header repeats a name, the later value wins.
    std::unordered_map<ChannelName, Cell, ChannelNameHash> by_name;
    for (std::size_t j = 0; j < header_channels.size() && j < values.size(); ++j) {
        by_name[header_channels[j].name] = cell_of(values[j]);
    }
    for (std::size_t k = 0; k < file_channels.size(); ++k) {
        if (auto found = by_name.find(file_channels[k]); found != by_name.end()) {
            cells[k] = found->second;
        }
    }
    return cells;
}

std::optional<DateTime> start_from_microseconds(std::int64_t microseconds) {
    // Division truncates toward zero, so negative times need a correction at both steps. For -1
    // microsecond, seconds is 0 and rest -1, which become -1 and 999999; then day is 0 and
    // second_of_day -1, which become -1 and 86399. The result is the last microsecond of the day
    // before day 0.
    std::int64_t seconds = microseconds / 1000000;
    std::int64_t rest = microseconds % 1000000;
    if (rest < 0) {
        rest += 1000000;
        seconds -= 1;
    }
    std::int64_t day = seconds / 86400;
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        day -= 1;
    }
    DateTime start = civil_from_days(day);
    // A 64-bit count of microseconds reaches about 292,000 years either way, more than the
    // accepted range. Beyond it there is no result, and read_akln_file leaves the start time unset
    // without failing.
    if (start.year < -262143 || start.year > 262142) {
        return std::nullopt;
    }
    start.seconds_of_day = static_cast<std::uint32_t>(second_of_day);
    start.nanoseconds = static_cast<std::uint32_t>(rest * 1000);
    return start;
}

// A not-a-number distance passes every order check, so the numbers after it
// may undercut those before it; once the recording is read whole, such a
// column is indexed by value.
void index_recorded_distances(const TelemetryFile& file) {
    auto guard = file.storage().write();
    TelemetryFileState& state = guard.state();
    // Without an indexed distance channel there is nothing to rebuild. Otherwise the index is made
    // anew from the full column, and only its keep setting is carried over.
    const std::optional<std::size_t> position = state.distance_index.channel;
    if (position && *position < state.channels->size()) {
        state.distance_index = DistanceIndex::over_complete_column(
            *position, (*state.channels)[*position].values, state.distance_index.keep);
    }
}

}  // namespace

std::expected<void, std::string> read_legacy_akln_data(const TelemetryFile& file,
                                                       const AklnHeader& header,
                                                       const AklnDataLine& line) {
    if (!(header.mandatory_channel_names == file.mandatory_channel_names())) {
        return std::unexpected("Akln header mandatory channel names do not match data file");
    }
    std::vector<Cell> cells = map_values(channel_names(file), header.channels, line.values);
    // These lines carry no id or revision, so the number of samples already stored serves as the
    // id and the revision is 1. In a file filled only this way the ids run 0, 1, 2 and so on.
    std::uint64_t index = file.sample_count();
    return append_sample(file, line.time, line.video, cells, index, 1);
}

std::expected<void, std::string> append_recording_item(const TelemetryFile& file,
                                                       const AklnHeader& header,
                                                       const RecordingItem& item) {
    if (const auto* event = std::get_if<TelemetryEvent>(&item)) {
        auto inserted = file.insert_event(*event);
        if (!inserted) {
            return std::unexpected(inserted.error());
        }
        return {};
    }
    const auto* row = std::get_if<AklnSampleRow>(&item);
    // Item kinds other than events and sample rows change nothing in the file and count as
    // success.
    if (row == nullptr) {
        return {};
    }
    // A row must have one value for each header channel, point channels included. Legacy lines
    // have no such check: map_values leaves the cells of missing trailing values empty.
    if (row->values.size() != header.channels.size()) {
        return std::unexpected("Akln line value count does not match data file channel count");
    }
    std::vector<Cell> cells = map_values(channel_names(file), header.channels, row->values);
    return append_sample(file, row->time, row->video, cells, row->id, row->revision);
}

std::expected<TelemetryFile, AklnFileError> read_akln_file(const std::string& path) {
    auto reader = RecordingReader::open(path);
    if (!reader) {
        return std::unexpected(AklnFileError::io(reader.error().message));
    }
    const AklnHeader& header = reader->header();
    TelemetryStreamParts parts{
        header.name,
        std::nullopt,
        header.finish_point
            ? std::optional<Point>(Point{header.finish_point->lat, header.finish_point->lon})
            : std::nullopt,
        TelemetrySource::Other,
        {},
        header.is_exact,
        true,
        header.mandatory_channel_names,
        {}};
    for (const auto& [key, value] : header.metadata) {
        parts.metadata[key] = value;
    }
    for (const AklnChannel& channel : header.channels) {
        // Cells cannot hold points, so these channels get no column. The file then has fewer
        // channels than the header, and map_values goes by name for every line.
        if (channel.channel_type == ChannelType::Point) {
            continue;
        }
        parts.channels.push_back(TelemetryChannel{ChannelValues::empty(channel.channel_type),
                                                  channel.name, channel.unit});
    }
    auto built = TelemetryFile::from_stream_parts(std::move(parts));
    if (!built) {
        return std::unexpected(AklnFileError::invalid_data(built.error().text()));
    }
    TelemetryFile file = std::move(*built);
    if (auto start = reader->start_time_microseconds()) {
        // A start time that cannot be expressed as a date is skipped, and the samples are still
        // read.
        if (auto date = start_from_microseconds(*start)) {
            file.set_start_time(date);
        }
    }
    // A read error or a refused item ends the whole read with an error and discards what was
    // collected so far. Damage that the reader itself can step over does not end up here; it is
    // logged after the loop.
    while (true) {
        auto item = reader->next();
        if (!item) {
            return std::unexpected(AklnFileError::io(item.error().message));
        }
        if (std::holds_alternative<RecordingEnd>(*item)) {
            break;
        }
        std::expected<void, std::string> applied =
            std::holds_alternative<AklnDataLine>(*item)
                ? read_legacy_akln_data(file, header, std::get<AklnDataLine>(*item))
                : append_recording_item(file, header, *item);
        if (!applied) {
            return std::unexpected(AklnFileError::invalid_data(applied.error()));
        }
    }
    // Has to follow the loop, because it takes the write lock itself and needs the complete
    // column.
    index_recorded_distances(file);
    for (const SkippedBytes& skipped : reader->skipped()) {
        module_logger(akln_log_target)
            ->warn("{}: skipped damaged recording bytes {}..{}", path, skipped.start, skipped.end);
    }
    // Without a display name the last path component is used. File names can hold bytes that are
    // not valid UTF-8, hence the lossy conversion.
    if (!file.display_name()) {
        file.set_display_name(
            utf8::to_valid_lossy(std::filesystem::path(path).filename().string()));
    }
    return file;
}

}  // namespace kelvanor::telemetry
