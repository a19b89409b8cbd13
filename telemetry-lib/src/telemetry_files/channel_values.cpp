/*
 * Holds one channel's samples as a dense integer or float column beside a set that marks which
 * samples are present. Copies share one block of data, and each change goes through
 * changeable_data, which first detaches a shared block and moves its values into a plain vector.
 * An absent sample still takes a slot holding zero, so one index serves both the values and the
 * presence set, and their lengths must stay equal.
 */
#include "telemetry-lib/telemetry_files/channel_values.hpp"

#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/telemetry_files/shared_value.hpp"
#include "util/backed_reserve.hpp"

namespace kelvanor::telemetry {

std::string_view channel_type_name(ChannelType type) {
    switch (type) {
        case ChannelType::Int:
            return "Int";
        case ChannelType::Float:
            return "Float";
        case ChannelType::Point:
            return "Point";
    }
    // Reached only by a value that is none of the enumerators.
    return "Float";
}

ChannelValues::ChannelValues() : data_(std::make_shared<Data>()) {}

ChannelValues ChannelValues::empty(ChannelType kind) {
    return absent(kind, 0);
}

// The column has its full length from the start, with zeros in the values and no sample marked
// present.
ChannelValues ChannelValues::absent(ChannelType kind, std::uint64_t length) {
    auto data = std::make_shared<Data>();
    data->kind = kind;
    if (kind == ChannelType::Int) {
        data->ints.assign(length, 0);
    } else {
        data->floats.assign(length, 0.0);
    }
    data->present = PresentSamples::none(length);
    return ChannelValues(std::move(data));
}

ChannelValues ChannelValues::floats(std::vector<double> values, PresentSamples present) {
    // A shorter presence set or value list would leave some index valid in one and out of range in
    // the other.
    if (values.size() != present.length()) {
        fail_invariant("a column and its present samples differ in length");
    }
    auto data = std::make_shared<Data>();
    data->kind = ChannelType::Float;
    data->floats = std::move(values);
    data->present = std::move(present);
    return ChannelValues(std::move(data));
}

ChannelValues ChannelValues::ints(std::vector<std::int64_t> values, PresentSamples present) {
    if (values.size() != present.length()) {
        fail_invariant("a column and its present samples differ in length");
    }
    auto data = std::make_shared<Data>();
    data->kind = ChannelType::Int;
    data->ints = std::move(values);
    data->present = std::move(present);
    return ChannelValues(std::move(data));
}

ChannelValues ChannelValues::float_column(FloatColumn values, PresentSamples present) {
    if (values.size() != present.length()) {
        fail_invariant("a column and its present samples differ in length");
    }
    auto data = std::make_shared<Data>();
    data->kind = ChannelType::Float;
    // The column is taken over in its own storage type, without copying into `floats`; that copy
    // waits until the first change.
    data->float_column = std::move(values);
    data->present = std::move(present);
    return ChannelValues(std::move(data));
}

ChannelValues ChannelValues::int_column(IntColumn values, PresentSamples present) {
    if (values.size() != present.length()) {
        fail_invariant("a column and its present samples differ in length");
    }
    auto data = std::make_shared<Data>();
    data->kind = ChannelType::Int;
    data->int_column = std::move(values);
    data->present = std::move(present);
    return ChannelValues(std::move(data));
}

ChannelValues ChannelValues::floats(std::vector<double> values) {
    // Read before the call, since the order in which arguments are evaluated is not fixed and the
    // vector may already be moved from.
    const auto length = values.size();
    return floats(std::move(values), PresentSamples::all(length));
}

ChannelValues ChannelValues::ints(std::vector<std::int64_t> values) {
    const auto length = values.size();
    return ints(std::move(values), PresentSamples::all(length));
}

namespace {

// Splits optional values into dense values and a bitmap: {1.5, none, 2.0} becomes 1.5, 0, 2.0 with
// bits 0 and 2 set.
template <typename T>
std::pair<std::vector<T>, PresentSamples> split_optional(
    const std::vector<std::optional<T>>& values) {
    std::vector<T> dense(values.size(), T{});
    // Rounded up to whole words: 64 values need one word, 65 need two.
    std::vector<std::uint64_t> words((values.size() + 63) / 64, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            dense[i] = *values[i];
            // Index 70 sets bit 6 of word 1.
            words[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
    return {std::move(dense), PresentSamples::from_bitmap(std::move(words), values.size())};
}

}  // namespace

ChannelValues ChannelValues::from_optional_floats(
    const std::vector<std::optional<double>>& values) {
    auto [dense, present] = split_optional(values);
    return floats(std::move(dense), std::move(present));
}

ChannelValues ChannelValues::from_optional_ints(
    const std::vector<std::optional<std::int64_t>>& values) {
    auto [dense, present] = split_optional(values);
    return ints(std::move(dense), std::move(present));
}

// An index past the end is a broken invariant, while an absent sample is a normal result that
// keeps the column's kind.
SampleValue ChannelValues::value_at(std::uint64_t index) const {
    if (index >= size()) {
        fail_invariant("sample index is outside the column");
    }
    if (is_int()) {
        return SampleValue::of_int(optional_int(index));
    }
    return SampleValue::of_float(optional_float(index));
}

// Asking an integer column for a float gives nothing rather than a conversion; any_value_as_float
// is the one that converts.
std::optional<double> ChannelValues::optional_float(std::uint64_t index) const {
    if (!is_float() || !is_present(index)) {
        return std::nullopt;
    }
    return float_at(index);
}

std::optional<std::int64_t> ChannelValues::optional_int(std::uint64_t index) const {
    if (!is_int() || !is_present(index)) {
        return std::nullopt;
    }
    return int_at(index);
}

std::optional<double> ChannelValues::any_value_as_float(std::uint64_t index) const {
    if (!is_present(index)) {
        return std::nullopt;
    }
    // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold them all.
    return is_int() ? static_cast<double>(int_at(index)) : float_at(index);
}

// `end` is exclusive, so equal bounds give an empty column of the same kind.
ChannelValues ChannelValues::copy_range(std::uint64_t start, std::uint64_t end) const {
    if (start > end || end > size()) {
        fail_invariant("column range is outside the column");
    }
    // The whole column: share its storage, which either copy detaches
    // before it changes.
    if (start == 0 && end == size())
        return *this;
    auto data = std::make_shared<Data>();
    data->kind = kind();
    if (is_int()) {
        const auto values = dense_ints().subspan(start, end - start);
        data->ints.assign(values.begin(), values.end());
    } else {
        const auto values = dense_floats().subspan(start, end - start);
        data->floats.assign(values.begin(), values.end());
    }
    data->present = data_->present.slice(start, end);
    return ChannelValues(std::move(data));
}

ChannelValues ChannelValues::copy_inclusive(std::uint64_t first, std::uint64_t last) const {
    // Testing `last` against the size first keeps last + 1 from wrapping round. On an empty column
    // every call fails here, while first == last + 1 passes and gives an empty result.
    if (last >= size() || first > last + 1) {
        fail_invariant("column range is outside the column");
    }
    return copy_range(first, last + 1);
}

// Copies the block if another column shares it, so a change never shows in that column. The
// reference is good for writing only until this column is copied again, since the copy shares the
// block. The const_cast is well defined because the blocks are created as non-const Data.
ChannelValues::Data& ChannelValues::unique_data() {
    if (!is_sole_owner(data_)) {
        data_ = std::make_shared<Data>(*data_);
    }
    return const_cast<Data&>(*data_);
}

// Has to be called before any write to the values, because the writers below touch only `ints` and
// `floats`. The first change to a column held as FloatColumn or IntColumn costs a full copy; later
// ones find that member empty and skip it.
ChannelValues::Data& ChannelValues::changeable_data() {
    Data& data = unique_data();
    if (!data.float_column.empty()) {
        data.floats.assign(data.float_column.begin(), data.float_column.end());
        // Swapping with a temporary hands the old storage to it, to be freed at once; clear()
        // would keep the capacity.
        FloatColumn().swap(data.float_column);
    }
    if (!data.int_column.empty()) {
        data.ints.assign(data.int_column.begin(), data.int_column.end());
        IntColumn().swap(data.int_column);
    }
    return data;
}

// Counts as a change: it detaches shared data and leaves the values in a plain vector even if
// nothing is appended afterwards.
void ChannelValues::reserve(std::uint64_t capacity) {
    Data& data = changeable_data();
    if (data.kind == ChannelType::Int) {
        reserve_backed(data.ints, capacity);
    } else {
        reserve_backed(data.floats, capacity);
    }
}

std::uint64_t ChannelValues::capacity() const {
    const Data& data = *data_;
    if (data.kind == ChannelType::Int) {
        // Only one of the two holds the values, and a non-empty int_column means that
        // changeable_data has not run since.
        return data.int_column.empty() ? data.ints.capacity() : data.int_column.capacity();
    }
    return data.float_column.empty() ? data.floats.capacity() : data.float_column.capacity();
}

bool ChannelValues::append(const ChannelValues& other) {
    // Floats are refused before anything is touched, so the column is unchanged on false. The
    // other way round works: integers appended to a float column are converted.
    if (is_int() && other.is_float()) {
        return false;
    }
    // Keep a reference: `other` may share this column's data.
    const std::shared_ptr<const Data> source = other.data_;
    Data& data = changeable_data();
    // The spans view `source`, not this column. When a column is appended to itself, `source` is a
    // second owner, so changeable_data works on a copy and the inserts cannot move the values
    // being read.
    const std::span<const std::int64_t> source_ints = source->int_values();
    const std::span<const double> source_floats = source->float_values();
    if (data.kind == ChannelType::Int) {
        data.ints.insert(data.ints.end(), source_ints.begin(), source_ints.end());
    } else if (source->kind == ChannelType::Int) {
        data.floats.reserve(data.floats.size() + source_ints.size());
        for (std::int64_t value : source_ints) {
            data.floats.push_back(static_cast<double>(value));
        }
    } else {
        data.floats.insert(data.floats.end(), source_floats.begin(), source_floats.end());
    }
    // Follows the values in every branch, so that both lengths grow by the same amount.
    data.present.append(source->present);
    return true;
}

void ChannelValues::push_float(std::optional<double> value) {
    Data& data = changeable_data();
    if (data.kind != ChannelType::Float) {
        fail_invariant("a float pushed onto an integer column");
    }
    // An absent sample still adds a zero, which keeps later indices in step with the presence set.
    data.floats.push_back(value.value_or(0.0));
    data.present.push_back(value.has_value());
}

void ChannelValues::push_int(std::optional<std::int64_t> value) {
    Data& data = changeable_data();
    if (data.kind != ChannelType::Int) {
        fail_invariant("an integer pushed onto a float column");
    }
    data.ints.push_back(value.value_or(0));
    data.present.push_back(value.has_value());
}

}  // namespace kelvanor::telemetry
