/*
 * Holds the rules for reading LMU tables: which columns carry values and of what kind, how unit
 * texts become conversions, what channels are called, and how a rate becomes a stride. A unit is
 * parsed once into one of three forms, and the conversion methods then switch on that form. Type
 * names are compared in upper case, while column names and "Pa" must match exactly.
 */
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"

#include <array>
#include <cmath>

#include "telemetry_files/importers/importer_text.hpp"

namespace kelvanor::telemetry {
namespace {

std::string upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

}  // namespace

LmuColumnKind classify_lmu_column_type(std::string_view type_name) {
    static constexpr std::array<std::string_view, 11> integers = {
        "BIGINT",   "BOOLEAN",  "TINYINT",  "INTEGER",  "HUGEINT",  "UBIGINT",
        "SMALLINT", "UTINYINT", "UINTEGER", "UHUGEINT", "USMALLINT"};
    std::string upper = upper_ascii(type_name);
    // A prefix is enough for decimals, whose type name carries width and scale, as in
    // DECIMAL(18,3).
    if (upper == "REAL" || upper == "FLOAT" || upper == "DOUBLE" || upper.starts_with("DECIMAL")) {
        return LmuColumnKind::Float;
    }
    for (std::string_view name : integers) {
        if (upper == name) {
            return LmuColumnKind::Integer;
        }
    }
    return LmuColumnKind::Other;
}

// A boolean column is of integer kind too; the separate flag lets its unit text be ignored later.
LmuColumn make_lmu_column(std::string name, std::string_view type_name) {
    return LmuColumn{std::move(name), upper_ascii(type_name) == "BOOLEAN",
                     classify_lmu_column_type(type_name)};
}

bool is_lmu_value_column_name(std::string_view name) {
    if (!name.starts_with("value")) {
        return false;
    }
    // Plain "value" passes with nothing left to check, "value12" passes, and "value_1" does not.
    for (char c : name.substr(5)) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

LmuUnit LmuUnit::from_text(std::string_view text, bool is_boolean) {
    LmuUnit unit;
    if (is_boolean) {
        return unit;  // Canonical(None)
    }
    std::string_view trimmed = trim_ascii_space(text);
    // Pascal is caught before the general parser and has its own form, which divides by 100000:
    // 250000 becomes 2.5.
    if (trimmed == "Pa") {
        unit.form = Form::Pascal;
        return unit;
    }
    ConcreteUnit parsed = ConcreteUnit::parse(trimmed);
    // These two kinds keep the values as they are, so just the kind is stored.
    if (parsed.kind() == CanonicalUnit::None || parsed.kind() == CanonicalUnit::Custom) {
        unit.form = Form::Canonical;
        unit.canonical = parsed.kind();
    } else {
        unit.form = Form::Concrete;
        unit.concrete = parsed;
    }
    return unit;
}

double LmuUnit::to_canonical(double value) const {
    switch (form) {
        case Form::Concrete:
            return concrete.to_canonical(value);
        case Form::Canonical:
            return value;
        case Form::Pascal:
            return value / 100000.0;
    }
    return value;
}

void LmuUnit::to_canonical(std::span<double> values) const {
    switch (form) {
        case Form::Concrete:
            concrete.to_canonical(values);
            return;
        case Form::Canonical:
            return;
        case Form::Pascal:
            for (double& value : values) {
                value = value / 100000.0;
            }
            return;
    }
}

CanonicalUnit LmuUnit::canonical_unit() const {
    switch (form) {
        case Form::Concrete:
            return concrete.kind();
        case Form::Canonical:
            return canonical;
        case Form::Pascal:
            return CanonicalUnit::Pressure;
    }
    return canonical;
}

bool LmuUnit::keeps_integers() const {
    switch (form) {
        case Form::Canonical:
            return true;
        case Form::Concrete:
            // For a linear conversion, 0 and 1 staying in place rule out both an offset and a
            // scale.
            return concrete.to_canonical(0.0) == 0.0 && concrete.to_canonical(1.0) == 1.0;
        case Form::Pascal:
            return false;
    }
    return false;
}

std::vector<std::string> lmu_channel_names(std::string_view table,
                                           const std::vector<std::string>& value_columns) {
    static constexpr std::array<std::string_view, 4> wheels = {"FL", "FR", "RL", "RR"};
    // Four columns not starting with plain "value" are taken as wheels by position, not by their
    // digits, so the caller's column order decides which is FL.
    bool wheel_table = value_columns.size() == 4 && value_columns.front() != "value";
    std::vector<std::string> names;
    for (std::size_t i = 0; i < value_columns.size(); ++i) {
        const std::string& column = value_columns[i];
        if (column == "value") {
            names.emplace_back(table);
        } else if (wheel_table) {
            names.push_back(std::string(table) + " " + std::string(wheels[i]));
        } else {
            // Drops the five letters of "value", so "value3" of table "T" gives "T 3". A name
            // shorter than that would throw, so names must have passed the value column check.
            names.push_back(std::string(table) + " " + column.substr(5));
        }
    }
    return names;
}

std::uint64_t lmu_stride(std::int64_t frequency) {
    // Ticks run at 400 per second: 100 Hz gives 4, 60 Hz gives 6.67 and so 7, and 1000 Hz gives 0,
    // raised to 1. The frequency must not be zero, since an infinite quotient has no integer
    // value.
    double stride = std::round(400.0 / static_cast<double>(frequency));
    return stride < 1.0 ? 1 : static_cast<std::uint64_t>(stride);
}

std::string quote_lmu_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // A quote inside the name is doubled, so it does not end the identifier early.
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace kelvanor::telemetry
