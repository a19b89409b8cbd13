#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "telemetry-lib/telemetry_files/column_memory.hpp"
#include "telemetry-lib/telemetry_files/present_samples.hpp"

namespace kelvanor::telemetry {

// The value kinds of channels across the system. A telemetry file stores only
// Int and Float channels; Point exists only in live schemas.
enum class ChannelType : std::uint8_t { Int = 0, Float = 1, Point = 2 };

std::string_view channel_type_name(ChannelType type);

// One value read from a channel: the channel's kind and an optional value.
struct SampleValue {
    ChannelType kind = ChannelType::Float;
    std::optional<double> float_value;
    std::optional<std::int64_t> int_value;

    static SampleValue of_float(std::optional<double> value) {
        return {ChannelType::Float, value, std::nullopt};
    }
    static SampleValue of_int(std::optional<std::int64_t> value) {
        return {ChannelType::Int, std::nullopt, value};
    }
    static SampleValue absent(ChannelType kind) { return {kind, std::nullopt, std::nullopt}; }

    bool is_present() const { return float_value.has_value() || int_value.has_value(); }

    friend bool operator==(const SampleValue&, const SampleValue&) = default;
};

// The column of one channel: one optional value per sample, either integers or
// floats. Stored dense (8 bytes a sample) with a PresentSamples set telling
// which elements hold a value. A shared, copy-on-write value: copies share the
// column until one of them is changed.
class ChannelValues {
  public:
    ChannelValues();

    static ChannelValues empty(ChannelType kind);
    static ChannelValues absent(ChannelType kind, std::uint64_t length);
    // Dense values with their presence; values.size() must equal present.length().
    // Elements that are not present are ignored.
    static ChannelValues floats(std::vector<double> values, PresentSamples present);
    static ChannelValues ints(std::vector<std::int64_t> values, PresentSamples present);
    // Every element present.
    static ChannelValues floats(std::vector<double> values);
    static ChannelValues ints(std::vector<std::int64_t> values);
    // Columns of column memory, taken over as they are.
    static ChannelValues float_column(FloatColumn values, PresentSamples present);
    static ChannelValues int_column(IntColumn values, PresentSamples present);
    static ChannelValues from_optional_floats(const std::vector<std::optional<double>>& values);
    static ChannelValues from_optional_ints(const std::vector<std::optional<std::int64_t>>& values);

    ChannelType kind() const { return data_->kind; }
    bool is_float() const { return data_->kind == ChannelType::Float; }
    bool is_int() const { return data_->kind == ChannelType::Int; }
    std::uint64_t size() const { return data_->present.length(); }
    bool is_present(std::uint64_t index) const { return data_->present.contains(index); }
    const PresentSamples& present() const { return data_->present; }

    // Raw dense storage; only elements in present() are meaningful.
    std::span<const double> dense_floats() const { return data_->float_values(); }
    std::span<const std::int64_t> dense_ints() const { return data_->int_values(); }
    // The raw element at a present index of a Float (resp. Int) column.
    double float_at(std::uint64_t index) const { return data_->float_values()[index]; }
    std::int64_t int_at(std::uint64_t index) const { return data_->int_values()[index]; }

    // The element at index with the column's kind; index must be below size().
    SampleValue value_at(std::uint64_t index) const;
    // The element of a Float column; nothing when absent or when the column is Int.
    std::optional<double> optional_float(std::uint64_t index) const;
    std::optional<std::int64_t> optional_int(std::uint64_t index) const;
    // The element as a float whatever the kind (integers converted). Inline
    // for a float column with every sample present, which row-by-row readers
    // meet most.
    std::optional<double> value_as_float(std::uint64_t index) const {
        const Data& data = *data_;
        if (data.kind == ChannelType::Float && data.present.count() == data.present.length()) {
            const std::span<const double> values = data.float_values();
            if (index < values.size())
                return values[index];
        }
        return any_value_as_float(index);
    }

    // Elements [start, end); start <= end <= size().
    ChannelValues copy_range(std::uint64_t start, std::uint64_t end) const;
    // Elements first..last inclusive; last < size() and first <= last + 1.
    ChannelValues copy_inclusive(std::uint64_t first, std::uint64_t last) const;

    // Appends another column: Float+Float, Int+Int and Float+Int (integers become
    // floats) succeed; Int+Float returns false and changes nothing.
    bool append(const ChannelValues& other);
    // Room for `capacity` elements, already backed by memory, so a column that
    // grows to a known length is neither copied nor kept waiting for fresh
    // pages on the way.
    void reserve(std::uint64_t capacity);
    // How many elements the dense storage holds before it must reallocate.
    std::uint64_t capacity() const;
    // Whether both share one storage (a copy not yet changed).
    bool shares_storage_with(const ChannelValues& other) const { return data_ == other.data_; }
    void push_float(std::optional<double> value);
    void push_int(std::optional<std::int64_t> value);

    // The same elements, whatever the storage form; defined in the tests' support.
    friend bool operator==(const ChannelValues& a, const ChannelValues& b);

  private:
    // The values are in the vectors, or in column memory when taken over
    // from there; the vectors are then empty. A change of the values brings
    // them back into the vectors first.
    struct Data {
        ChannelType kind = ChannelType::Float;
        std::vector<double> floats;
        std::vector<std::int64_t> ints;
        FloatColumn float_column;
        IntColumn int_column;
        PresentSamples present;

        std::span<const double> float_values() const {
            return float_column.empty() ? std::span<const double>(floats)
                                        : std::span<const double>(float_column);
        }
        std::span<const std::int64_t> int_values() const {
            return int_column.empty() ? std::span<const std::int64_t>(ints)
                                      : std::span<const std::int64_t>(int_column);
        }
    };

    explicit ChannelValues(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    Data& unique_data();
    // The sole data, its values in the vectors.
    Data& changeable_data();
    std::optional<double> any_value_as_float(std::uint64_t index) const;

    std::shared_ptr<const Data> data_;
};

}  // namespace kelvanor::telemetry
