#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

enum class LmuColumnKind : std::uint8_t { Integer, Float, Other };

// One column of a base table as the schema query reports it.
struct LmuColumn {
    std::string name;
    bool is_boolean = false;
    LmuColumnKind kind = LmuColumnKind::Other;
};

// Table name (exact) to its columns in ordinal order.
using LmuSchema = std::map<std::string, std::vector<LmuColumn>, std::less<>>;

// The class of a declared type: integers (booleans included), floats (DECIMAL
// with any precision too), or other; compared in ASCII upper case.
LmuColumnKind classify_lmu_column_type(std::string_view type_name);
LmuColumn make_lmu_column(std::string name, std::string_view type_name);

// "value", or "value" followed by ASCII digits only.
bool is_lmu_value_column_name(std::string_view name);

// The unit of an LMU channel: a concrete unit converted on reading, a
// canonical kind kept as it is, or pascals divided by 100000 into bar.
struct LmuUnit {
    enum class Form : std::uint8_t { Concrete, Canonical, Pascal };
    Form form = Form::Canonical;
    ConcreteUnit concrete;
    CanonicalUnit canonical = CanonicalUnit::None;

    // From a list row's unit text; a boolean column has no unit whatever the text.
    static LmuUnit from_text(std::string_view text, bool is_boolean);

    double to_canonical(double value) const;
    // A column converted in place, each value exactly as the single-value form gives it.
    void to_canonical(std::span<double> values) const;
    CanonicalUnit canonical_unit() const;
    // Integers stay integers when the conversion maps 0 to 0 and 1 to 1.
    bool keeps_integers() const;

    friend bool operator==(const LmuUnit&, const LmuUnit&) = default;
};

// One channel of a table: one entry per row read, each present or not.
struct LmuChannel {
    std::string name;
    LmuUnit unit;
    bool is_float = true;
    std::vector<double> floats;          // Float channels; present values are finite
    std::vector<std::int64_t> integers;  // Integer channels
    std::vector<std::uint8_t> present;   // 1 where the row holds a value

    std::size_t size() const { return present.size(); }
    // The entry as a float (integers converted), no unit conversion.
    double raw_at(std::size_t row) const {
        return is_float ? floats[row] : static_cast<double>(integers[row]);
    }
};

struct LmuSampled {
    std::uint64_t stride = 1;      // round(400 / frequency): whole ticks between rows
    std::int64_t frequency = 400;  // rows per second, 1..400

    // The 400 Hz tick of row i: rows lie whole strides apart, also at rates
    // that do not divide 400 (a 60 Hz table has a row every 7 ticks).
    std::uint64_t tick_of_row(std::uint64_t row) const { return row * stride; }
};
struct LmuTimestamped {
    std::vector<double> times;  // seconds, one per row
};
using LmuTiming = std::variant<LmuSampled, LmuTimestamped>;

struct LmuTable {
    std::string name;
    std::vector<LmuChannel> channels;
    LmuTiming timing;

    std::size_t row_count() const { return channels.empty() ? 0 : channels.front().size(); }
};

// The channel names of a table's value columns: "value" is the table's name;
// four columns not starting with "value" are the wheels FL, FR, RL, RR;
// otherwise the table's name, a blank and the column name after "value".
std::vector<std::string> lmu_channel_names(std::string_view table,
                                           const std::vector<std::string>& value_columns);

// Rows per tick: round(400 / frequency), at least 1; for frequencies 1..400.
std::uint64_t lmu_stride(std::int64_t frequency);

// A name written as an identifier: enclosed in double quotes, inner quotes doubled.
std::string quote_lmu_identifier(std::string_view name);

}  // namespace kelvanor::telemetry
