/*
 * Reads and changes a telemetry file through a handle to storage that sits behind a lock. An
 * access takes a read or write guard, works on the state under it, and returns copies or shared
 * pointers that stay usable after the guard ends. The setters are const because they change the
 * state behind the handle, not the handle itself. Methods built on try_read give up instead of
 * waiting when the lock is not free. New channel and discontinuity lists replace the old shared
 * ones instead of editing them, so a state copied earlier keeps its own data.
 */
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "telemetry-lib/telemetry_files/extension_check.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/telemetry_files/interpolation.hpp"

namespace kelvanor::telemetry {

// Construction ---------------------------------------------------------------

std::expected<TelemetryFile, TelemetryBuildError> TelemetryFile::from_samples(
    TelemetrySamples samples) {
    // A build error is passed on unchanged, and storage is created only once a state has been
    // built.
    auto state = build_state_from_samples(std::move(samples));
    if (!state) {
        return std::unexpected(std::move(state.error()));
    }
    return from_state(std::move(*state));
}

std::expected<TelemetryFile, TelemetryBuildError> TelemetryFile::from_stream_parts(
    TelemetryStreamParts parts) {
    auto state = build_state_from_stream_parts(std::move(parts));
    if (!state) {
        return std::unexpected(std::move(state.error()));
    }
    return from_state(std::move(*state));
}

// Both public ways of building a file, and try_snapshot, end here. Each call makes a new storage
// with its own lock, so two files made from equal states do not share later changes.
TelemetryFile TelemetryFile::from_state(TelemetryFileState state) {
    return TelemetryFile(StorageHandle(TelemetryStorage::from_copy(std::move(state))));
}

// Removes the speed, heading, latitude, longitude and distance channels and clears what was
// computed from them. The whole change happens under one write hold, so no reader sees channels
// gone while their roles are still assigned. The mandatory names themselves stay in the state.
void TelemetryFile::detach_labeled_channels() const {
    auto guard = storage_.write();
    TelemetryFileState& state = guard.state();
    const MandatoryChannelNames& names = state.mandatory_channel_names;
    // These pointers lead into the state, which works because the names are not changed below.
    const ChannelName* mandatory[] = {&names.speed(), &names.heading(), &names.latitude(),
                                      &names.longitude(), &names.distance()};
    const auto is_mandatory_name = [&](const ChannelName& name) {
        return std::any_of(std::begin(mandatory), std::end(mandatory),
                           [&](const ChannelName* m) { return *m == name; });
    };
    std::vector<TelemetryChannel> kept;
    for (const TelemetryChannel& channel : *state.channels) {
        if (!is_mandatory_name(channel.name)) {
            kept.push_back(channel);
        }
    }
    state.channels = share_value(std::move(kept));
    // Cached values and the distance index describe the old channel list. The index stores a row
    // number: after dropping rows 0 and 2 of three, the old row 1 becomes row 0 and a stored 2
    // would point past the end.
    state.derived_cache.clear();
    state.distance_index = DistanceIndex::empty();
    // Counts through the roles by number, so the mandatory roles must be the first values of
    // LabeledChannel. A new role placed among them changes what is cleared here.
    for (std::size_t role = 0; role < mandatory_labeled_channel_count; ++role) {
        state.labeled_assignments[static_cast<LabeledChannel>(role)] =
            LabeledChannelAssignment::none();
    }
}

// Counts, times and sample identities -----------------------------------------

std::uint64_t TelemetryFile::sample_count() const {
    // The temporary guard lives until the end of the full expression, so the value is read under
    // the lock. The other one-line getters rely on the same rule.
    return storage_.read()->sample_count();
}

// Without an input boundary the full count is returned and marked unbounded. With a boundary the
// count is capped: boundary 80 on 100 samples gives 80, and boundary 120 gives 100.
BoundedSampleCount TelemetryFile::bounded_sample_count() const {
    auto guard = storage_.read();
    const std::uint64_t n = guard->sample_count();
    if (!guard->input_boundary) {
        return {.count = n, .unbounded = true};
    }
    return {.count = std::min(*guard->input_boundary, n), .unbounded = false};
}

// True is certain, but false may also mean that the lock was busy or poisoned. Callers must not
// read false as proof that input is still missing.
bool TelemetryFile::try_is_complete() const {
    auto guard = storage_.try_read();
    return guard && !(*guard)->input_boundary;
}

double TelemetryFile::time_at_sample(std::uint64_t index) const {
    auto guard = storage_.read();
    // An index past the end counts as a caller's mistake here, unlike in sample_id_at, which
    // answers it with nullopt.
    if (index >= guard->sample_count()) {
        fail_invariant("sample index is outside the file");
    }
    return (*guard->timestamps)[index];
}

std::optional<std::vector<double>> TelemetryFile::timestamps_in(std::uint64_t start,
                                                                std::uint64_t end) const {
    auto guard = storage_.read();
    const auto& t = *guard->timestamps;
    // The range is half-open, so end may equal the size and start == end gives an empty vector.
    // Since start <= end, checking end against the size covers both. Nullopt means a bad range,
    // not an empty one.
    if (end < start || end > t.size()) {
        return std::nullopt;
    }
    return std::vector<double>(t.begin() + static_cast<std::ptrdiff_t>(start),
                               t.begin() + static_cast<std::ptrdiff_t>(end));
}

// Hands out the vector itself without copying it. The shared pointer keeps it alive after the
// guard is gone.
std::shared_ptr<const std::vector<double>> TelemetryFile::shared_timestamps() const {
    return storage_.read()->timestamps;
}

std::optional<std::uint64_t> TelemetryFile::sample_id_at(std::uint64_t index) const {
    auto guard = storage_.read();
    // Bounded by the length of sample_ids itself, not by the sample count.
    if (index >= guard->sample_ids->size()) {
        return std::nullopt;
    }
    return (*guard->sample_ids)[index];
}

TelemetryRevision TelemetryFile::revision() const {
    return storage_.read()->revision;
}

// Header fields ---------------------------------------------------------------

std::optional<std::string> TelemetryFile::display_name() const {
    return storage_.read()->display_name;
}

void TelemetryFile::set_display_name(std::optional<std::string> name) const {
    storage_.write()->display_name = std::move(name);
}

std::optional<DateTime> TelemetryFile::start_time() const {
    return storage_.read()->start_time;
}

void TelemetryFile::set_start_time(std::optional<DateTime> time) const {
    storage_.write()->start_time = time;
}

TelemetrySource TelemetryFile::source() const {
    return storage_.read()->source;
}

bool TelemetryFile::is_exact() const {
    return storage_.read()->is_exact;
}

std::optional<Point> TelemetryFile::finish_point() const {
    return storage_.read()->finish_point;
}

MandatoryChannelNames TelemetryFile::mandatory_channel_names() const {
    return storage_.read()->mandatory_channel_names;
}

LabeledAssignments TelemetryFile::labeled_assignments() const {
    return storage_.read()->labeled_assignments;
}

Metadata TelemetryFile::metadata() const {
    // Dereferencing here copies the data while the guard still holds the lock.
    return *storage_.read()->metadata;
}

std::vector<std::string> TelemetryFile::attached_names() const {
    return *storage_.read()->video_files;
}

// Source units ----------------------------------------------------------------

std::optional<TimeUnit> TelemetryFile::source_time_unit() const {
    auto guard = storage_.read();
    // Nullopt covers two cases: no source units at all, or units without a time unit.
    // has_source_units() tells them apart.
    return guard->source_units ? guard->source_units->time : std::nullopt;
}

bool TelemetryFile::has_source_units() const {
    return storage_.read()->source_units.has_value();
}

std::optional<ConcreteUnit> TelemetryFile::source_unit(const ChannelName& name) const {
    auto guard = storage_.read();
    if (!guard->source_units) {
        return std::nullopt;
    }
    const auto& channels = guard->source_units->channels;
    auto it = channels.find(name);
    if (it == channels.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Stores an empty record instead of removing it. Afterwards has_source_units() is true, while
// source_unit() finds no entry for any channel.
void TelemetryFile::reset_source_units() const {
    storage_.write()->source_units = SourceUnits{};
}

// Events ----------------------------------------------------------------------

TelemetryEvents TelemetryFile::events() const {
    // The copy shares its structures with the stored events, so it is cheap and does not follow
    // later inserts.
    return storage_.read()->events;
}

// Null means that the lock could not be taken or was poisoned, so the caller should not take it
// for an empty set.
std::shared_ptr<const EventTypeSet> TelemetryFile::try_event_types() const {
    auto guard = storage_.try_read();
    if (!guard) {
        return nullptr;
    }
    return (*guard)->events.event_types();
}

// Replaces everything. If a caller takes events(), changes the copy and sets it back, events
// inserted in between are lost; insert_events() does its search and insert under one write hold.
void TelemetryFile::set_events(TelemetryEvents events) const {
    storage_.write()->events = std::move(events);
}

std::expected<std::vector<EventHandle>, std::string> TelemetryFile::insert_events(
    const std::vector<TelemetryEvent>& events) const {
    // A rejected batch comes back as a value, not as an exception, so it neither poisons the lock
    // nor changes the stored events.
    return storage_.write()->events.insert_many(events);
}

std::expected<std::vector<EventHandle>, std::string> TelemetryFile::insert_event(
    const TelemetryEvent& event) const {
    return storage_.write()->events.insert(event);
}

// Channels and values at whole sample indices ----------------------------------

std::vector<ChannelName> TelemetryFile::channels() const {
    auto guard = storage_.read();
    std::vector<ChannelName> names;
    names.reserve(guard->channels->size());
    for (const TelemetryChannel& channel : *guard->channels) {
        names.push_back(channel.name);
    }
    return names;
}

// Each position is the channel's row in the state's list, the same numbering that
// unpopulated_values() takes. Rows shift when detach_labeled_channels() removes channels, so a
// catalog should not be kept across that call.
std::vector<ChannelCatalogEntry> TelemetryFile::channel_catalog() const {
    auto guard = storage_.read();
    std::vector<ChannelCatalogEntry> catalog;
    catalog.reserve(guard->channels->size());
    std::uint64_t position = 0;
    for (const TelemetryChannel& channel : *guard->channels) {
        catalog.push_back({channel.name, position++, channel.unit, channel.values.kind()});
    }
    return catalog;
}

// Leaves out the four channels tested below. Distance is not among them, so it is listed as
// additional, although detach_labeled_channels() treats it as mandatory.
std::vector<ChannelName> TelemetryFile::additional_channel_names() const {
    auto guard = storage_.read();
    const MandatoryChannelNames& names = guard->mandatory_channel_names;
    std::vector<ChannelName> result;
    for (const TelemetryChannel& channel : *guard->channels) {
        const ChannelName& name = channel.name;
        if (name != names.speed() && name != names.heading() && name != names.latitude() &&
            name != names.longitude()) {
            result.push_back(name);
        }
    }
    return result;
}

bool TelemetryFile::has_channel(const ChannelName& name) const {
    return storage_.read()->channel_index(name).has_value();
}

std::optional<CanonicalUnit> TelemetryFile::channel_unit(const ChannelName& name) const {
    auto guard = storage_.read();
    // The pointer leads into the guarded state, so the unit is copied out before the guard ends.
    const TelemetryChannel* channel = guard->find_channel(name);
    return channel ? std::optional(channel->unit) : std::nullopt;
}

bool TelemetryFile::has_labeled_channel(OptionalRole role) const {
    return storage_.read()->role_channel(labeled_channel_of(role)) != nullptr;
}

std::optional<CanonicalUnit> TelemetryFile::labeled_channel_unit(OptionalRole role) const {
    auto guard = storage_.read();
    const TelemetryChannel* channel = guard->role_channel(labeled_channel_of(role));
    return channel ? std::optional(channel->unit) : std::nullopt;
}

std::optional<SampleValue> TelemetryFile::channel_sample(const ChannelName& name,
                                                         std::uint64_t index) const {
    auto guard = storage_.read();
    const TelemetryChannel* channel = guard->find_channel(name);
    // Checked against the column's own length, since that is what value_at reads from.
    if (!channel || index >= channel->values.size()) {
        return std::nullopt;
    }
    return channel->values.value_at(index);
}

// Both first and last are included, unlike the half-open range of timestamps_in: 10 to 13 asks for
// four values. Callers holding an exclusive end must subtract 1, and must first rule out an empty
// range.
std::optional<ChannelValues> TelemetryFile::channel_values_in(const ChannelName& name,
                                                              std::uint64_t first,
                                                              std::uint64_t last) const {
    auto guard = storage_.read();
    const TelemetryChannel* channel = guard->find_channel(name);
    if (!channel) {
        return std::nullopt;
    }
    return channel->values.copy_inclusive(first, last);
}

namespace {

LabeledChannel role_of(MandatoryValueRole role) {
    switch (role) {
        case MandatoryValueRole::Speed:
            return LabeledChannel::Speed;
        case MandatoryValueRole::Heading:
            return LabeledChannel::Heading;
        case MandatoryValueRole::Distance:
            return LabeledChannel::Distance;
    }
    // Reached only by a number outside the listed roles.
    return LabeledChannel::Speed;
}

// Takes the state instead of the file so that it works under the guard the caller already holds. A
// nested read() on the same thread could hang: it would queue behind a waiting writer, which in
// turn waits for the first read hold to end.
std::optional<double> mandatory_value(const TelemetryFileState& state, MandatoryValueRole role,
                                      std::uint64_t index) {
    const TelemetryChannel* channel = state.role_channel(role_of(role));
    if (!channel || !channel->values.is_float() || index >= channel->values.size()) {
        return std::nullopt;
    }
    return channel->values.optional_float(index);
}

// A position needs both coordinates; if either is absent at the index, there is no point rather
// than a half-filled one.
std::optional<Point> position_in(const TelemetryFileState& state, std::uint64_t index) {
    const auto columns = position_columns(state);
    if (!columns) {
        return std::nullopt;
    }
    const auto lat = columns->first.optional_float(index);
    const auto lon = columns->second.optional_float(index);
    if (index >= columns->first.size() || index >= columns->second.size() || !lat || !lon) {
        return std::nullopt;
    }
    return Point{*lat, *lon};
}

// The distance column an index answers from, when the file has one.
const ChannelValues* indexed_distance_column(const TelemetryFileState& state) {
    // The index refers to its channel by row, so the row is checked against the current list
    // before use. Null means that no distance query can be answered.
    if (!state.distance_index.channel || *state.distance_index.channel >= state.channels->size()) {
        return nullptr;
    }
    const ChannelValues& column = (*state.channels)[*state.distance_index.channel].values;
    return column.is_float() ? &column : nullptr;
}

}  // namespace

std::optional<double> TelemetryFile::mandatory_value_at_sample(MandatoryValueRole role,
                                                               std::uint64_t index) const {
    // The guard is a temporary that lasts through the call, so the state reference stays locked
    // while mandatory_value reads it. Storing the reference first and calling afterwards would
    // read without the lock.
    return mandatory_value(storage_.read().state(), role, index);
}

std::optional<double> TelemetryFile::indexed_distance_at_sample(std::uint64_t index) const {
    auto guard = storage_.read();
    const auto value = mandatory_value(guard.state(), MandatoryValueRole::Distance, index);
    const ChannelValues* column = indexed_distance_column(guard.state());
    if (!value || !column) {
        return std::nullopt;
    }
    // The index maps the value to one sample; only that sample answers.
    const auto entry = distance_index_at_or_above(guard->distance_index, *column, *value);
    // If several samples have distance 120.0 and the index answers 120.0 with sample 4, then
    // asking for sample 4 gives 120.0 and asking for sample 5 gives nothing.
    if (!entry || entry->index != index) {
        return std::nullopt;
    }
    return value;
}

std::optional<Point> TelemetryFile::position_at_sample(std::uint64_t index) const {
    return position_in(storage_.read().state(), index);
}

// Returns one entry for each requested row, in the same order, repeated rows included. An absent
// value of the column's kind marks a column whose present() is empty; nullopt marks any other
// column, whose values must be read elsewhere.
std::vector<std::optional<SampleValue>> TelemetryFile::unpopulated_values(
    const std::vector<std::size_t>& rows) const {
    auto guard = storage_.read();
    const auto& channels = *guard->channels;
    std::vector<std::optional<SampleValue>> values;
    values.reserve(rows.size());
    for (std::size_t row : rows) {
        if (row >= channels.size()) {
            fail_invariant("channel row is outside the channel list");
        }
        const ChannelValues& column = channels[row].values;
        values.push_back(column.present().empty()
                             ? std::optional(SampleValue::absent(column.kind()))
                             : std::nullopt);
    }
    return values;
}

// Returns one entry for each sample, with nullopt where a coordinate is absent. Without position
// columns the result is an empty vector, not a list of empty entries, so callers should check its
// size before indexing.
std::vector<std::optional<Point>> TelemetryFile::positions() const {
    auto guard = storage_.read();
    const auto columns = position_columns(guard.state());
    if (!columns) {
        return {};
    }
    const ChannelValues& latitude = columns->first;
    const ChannelValues& longitude = columns->second;
    const auto lat = latitude.dense_floats();
    const auto lon = longitude.dense_floats();
    const std::uint64_t n = guard->sample_count();
    // The columns may be shorter than the file. With 5 samples, 5 latitudes and 3 longitudes,
    // entries 0 to 2 are filled from the columns and 3 and 4 stay empty.
    const std::uint64_t filled = std::min({n, latitude.size(), longitude.size()});
    std::vector<std::optional<Point>> all(n);
    for (std::uint64_t i = 0; i < filled; ++i) {
        // The dense arrays are indexed by sample, so presence must be tested before a slot is used
        // as a coordinate.
        if (latitude.is_present(i) && longitude.is_present(i)) {
            all[i] = Point{lat[i], lon[i]};
        }
    }
    return all;
}

// Discontinuities ---------------------------------------------------------------

bool TelemetryFile::is_discontinuity(std::uint64_t index) const {
    auto guard = storage_.read();
    const auto& cuts = *guard->discontinuities;
    // Needs the list in ascending order, which both setters below provide.
    return std::binary_search(cuts.begin(), cuts.end(), index);
}

std::vector<std::uint64_t> TelemetryFile::discontinuities() const {
    return *storage_.read()->discontinuities;
}

std::vector<std::uint64_t> TelemetryFile::discontinuities_in(std::uint64_t start,
                                                             std::uint64_t end) const {
    // Returning early matters for a reversed range: the two searches could give a first position
    // behind the last, which is no valid range for the vector.
    if (start >= end) {
        return {};
    }
    auto guard = storage_.read();
    const auto& cuts = *guard->discontinuities;
    // Searching for both ends with lower_bound includes start and excludes end: for cuts 3, 7 and
    // 9, the range 3 to 9 gives 3 and 7.
    return std::vector<std::uint64_t>(std::lower_bound(cuts.begin(), cuts.end(), start),
                                      std::lower_bound(cuts.begin(), cuts.end(), end));
}

void TelemetryFile::set_discontinuities(const std::set<std::uint64_t>& indices) const {
    auto guard = storage_.write();
    // The set is sorted, so testing its last and greatest index covers them all. The test for an
    // empty set must come first, because rbegin() then has nothing to point at.
    if (!indices.empty() && *indices.rbegin() >= guard->sample_count()) {
        fail_invariant("export discontinuity is outside the file");
    }
    // Copying from the set keeps the indices ascending and free of duplicates.
    guard->discontinuities =
        share_value(std::vector<std::uint64_t>(indices.begin(), indices.end()));
}

void TelemetryFile::set_discontinuities_from_flags(const std::vector<bool>& flags) const {
    auto guard = storage_.write();
    const std::uint64_t n = guard->sample_count();
    std::vector<std::uint64_t> cuts;
    for (std::uint64_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) {
            // Only a set flag past the end is an error. A flag list longer than the file is
            // accepted when the extra entries are false.
            if (i >= n) {
                fail_invariant("export discontinuity is outside the file");
            }
            // Indices are added in rising order, so the list is sorted without a further step.
            // Flags false, true, false, true give 1 and 3.
            cuts.push_back(i);
        }
    }
    guard->discontinuities = share_value(std::move(cuts));
}

// Distance and time indexes ------------------------------------------------------

namespace {

// Rejects a reversed range by the same key order that the indexes use. The second test catches a
// NaN low bound with an ordinary high bound. Callers run this before taking the lock, so a bad
// query fails without a hold on the storage.
void check_range(double low, double high) {
    if (index_key_less(high, low) || (std::isnan(low) && !std::isnan(high))) {
        fail_invariant("index range query with low above high");
    }
}

std::optional<std::uint64_t> index_of(const std::optional<IndexEntry>& entry) {
    return entry ? std::optional(entry->index) : std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> TelemetryFile::first_sample_at_distance(double low,
                                                                     double high) const {
    check_range(low, high);
    auto guard = storage_.read();
    const ChannelValues* column = indexed_distance_column(guard.state());
    // Nullopt stands both for a file without a usable distance index and for a range that holds no
    // sample.
    if (!column) {
        return std::nullopt;
    }
    // column points into the state, so the guard must outlive this lookup.
    return index_of(distance_index_first_in(guard->distance_index, *column, low, high));
}

std::optional<std::uint64_t> TelemetryFile::last_sample_at_distance(double low, double high) const {
    check_range(low, high);
    auto guard = storage_.read();
    const ChannelValues* column = indexed_distance_column(guard.state());
    if (!column) {
        return std::nullopt;
    }
    return index_of(distance_index_last_in(guard->distance_index, *column, low, high));
}

std::optional<std::uint64_t> TelemetryFile::first_sample_at_time(double low, double high) const {
    check_range(low, high);
    // The temporary guard covers the whole statement, including the search through the time
    // column. Putting time_column() into a variable first would end the hold before the search.
    return index_of(time_index_first_in(storage_.read()->time_column(), low, high));
}

std::optional<std::uint64_t> TelemetryFile::last_sample_at_time(double low, double high) const {
    check_range(low, high);
    return index_of(time_index_last_in(storage_.read()->time_column(), low, high));
}

// Video positions -----------------------------------------------------------------

bool TelemetryFile::has_video_positions() const {
    return storage_.read()->video_positions != nullptr;
}

std::optional<VideoPositions> TelemetryFile::video_positions() const {
    auto guard = storage_.read();
    if (!guard->video_positions) {
        return std::nullopt;
    }
    return *guard->video_positions;
}

// Whole state and snapshots ---------------------------------------------------------

TelemetryFileState TelemetryFile::state_copy() const {
    // Copies the whole state under one read hold, so the fields belong together. Reading them
    // through separate getters would let a writer in between.
    return storage_.read().state();
}

std::optional<TelemetryFile> TelemetryFile::try_snapshot() const {
    auto guard = storage_.try_read();
    // A file with an input boundary is refused, as is one whose lock is busy or poisoned.
    if (!guard || (*guard)->input_boundary) {
        return std::nullopt;
    }
    // The state is copied into the argument while the guard is still held. The snapshot gets its
    // own storage, so later setter calls on this file do not reach it.
    return from_state(guard->state());
}

bool TelemetryFile::can_be_extended_by(const TelemetryFile& first, const TelemetryFile& second) {
    // One lock after the other, never both at once.
    const TelemetryFileState a = first.state_copy();
    const TelemetryFileState b = second.state_copy();
    // Runs on the two copies with no lock held, so a long check blocks no writer. It also means
    // that the answer describes the files as they were when copied, and that both arguments may be
    // the same file.
    return check_extension(a, b).has_value();
}

}  // namespace kelvanor::telemetry
