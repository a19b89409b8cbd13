/*
 * Reads and writes the script settings file, and turns setting values and units into text and
 * back. A read passes through the size check, the JSON reader and then the store's document
 * parser, and a failure at any stage comes back as a message string. The unit functions share one
 * catalogue, built on first use, whose labels have been tested to parse back to the unit they are
 * listed for.
 */
#include "kelvanor-desk-model/state/script_settings_file.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "kelvanor-desk-model/util/write_file_atomically.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "telemetry-lib/units/unit_names.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

// 256 settings of short names fit in a few KiB; a larger file is not a settings file.
constexpr std::uintmax_t max_settings_file_bytes = 1 << 20;
// Scaling by this, rounding and dividing again drops binary noise: 0.30000000000000004 becomes
// 300000000 and then 0.3.
constexpr double nine_decimals = 1e9;

// For these kinds the catalogue lookups ignore the sub-unit, so any Count unit finds the first
// Count entry. None and Custom are not in the catalogue, so they find nothing.
bool kind_alone_selects(CanonicalUnit kind) {
    return kind == CanonicalUnit::Count || kind == CanonicalUnit::Rpm ||
           kind == CanonicalUnit::None || kind == CanonicalUnit::Custom;
}

std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::unexpected(error.message());
    // The size is tested before the file is opened, so an oversized file is refused without
    // loading it.
    if (size > max_settings_file_bytes)
        return std::unexpected("The settings file is larger than 1 MiB.");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    return bytes;
}

}  // namespace

std::expected<void, std::string> write_script_settings_file(const std::filesystem::path& path,
                                                            const application::Json& document) {
    return write_file_atomically(path, document.dump(2));
}

std::expected<ScriptSettings, std::string> read_script_settings_file(
    const std::filesystem::path& path) {
    auto bytes = read_small_file(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    // A name given twice is taken from its later occurrence.
    auto document = telemetry::json::read_json(*bytes, {.refuse_duplicate_keys = false});
    if (!document)
        return std::unexpected(document.error().text());
    return parse_script_settings_document(*document);
}

std::string setting_value_text(const SettingValue& setting) {
    double value = std::round(setting.value * nine_decimals) / nine_decimals;
    // A huge value overflows in the scaling: 1e300 times 1e9 is past the range of a double. The
    // unrounded value is used then.
    if (!std::isfinite(value))
        value = setting.value;
    if (value == 0.0)
        value = 0.0;  // no "-0"
    // Fixed notation writes every digit, and the largest double has 309 of them before the point,
    // so a short buffer would not do.
    char buffer[512];
    const auto written =
        std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed);
    std::string text =
        written.ec == std::errc() ? std::string(buffer, written.ptr) : std::to_string(value);
    if (setting.unit)
        text += " " + *setting.unit;
    return text;
}

namespace {

// Whether a label reads back as the unit: the same kind and, where the kind has several
// sub-units that matter, the same sub-unit.
bool reads_back_as(std::string_view label, ConcreteUnit unit) {
    // A label must pass the same check that script_unit_from_text puts on its input, or the
    // catalogue would offer a text that is refused when it comes back.
    if (label.empty() || !telemetry::scripting::check_setting_unit(label))
        return false;
    const ConcreteUnit read = ConcreteUnit::parse(label);
    return read.kind() == unit.kind() &&
           (unit.kind() == CanonicalUnit::Count || unit.kind() == CanonicalUnit::Rpm ||
            read.sub_unit() == unit.sub_unit());
}

}  // namespace

std::span<const ScriptUnitLabel> script_unit_catalogue() {
    // Built once and never changed afterwards, so the returned span stays valid for the rest of
    // the run.
    static const std::vector<ScriptUnitLabel> catalogue = [] {
        std::vector<ScriptUnitLabel> units;
        for (const ConcreteUnit unit : telemetry::all_concrete_units()) {
            if (unit.kind() == CanonicalUnit::None || unit.kind() == CanonicalUnit::Custom)
                continue;
            // A symbol two units share ("g") reads back as only one of them; the other is
            // offered under its sub-unit's name when that reads back.
            const std::string_view name = telemetry::sub_unit_name(unit);
            // The symbol is tried before the name, and the first that reads back ends the search.
            // A unit has one entry at most, and none when both fail.
            for (const std::string_view label : {unit.symbol(), name})
                if (reads_back_as(label, unit)) {
                    units.push_back({.unit = unit, .label = label});
                    break;
                }
        }
        return units;
    }();
    return catalogue;
}

std::optional<std::string> script_unit_text(ConcreteUnit unit) {
    for (const ScriptUnitLabel& listed : script_unit_catalogue())
        if (listed.unit.kind() == unit.kind() &&
            (kind_alone_selects(unit.kind()) || listed.unit.sub_unit() == unit.sub_unit()))
            return std::string(listed.label);
    return std::nullopt;
}

// Returns the catalogue's unit, not the parsed one, so for a kind that ignores sub-units the
// result may carry a different sub-unit than the text named.
std::optional<ConcreteUnit> script_unit_from_text(std::string_view text) {
    if (!telemetry::scripting::check_setting_unit(text))
        return std::nullopt;
    const ConcreteUnit parsed = ConcreteUnit::parse(text);
    for (const ScriptUnitLabel& listed : script_unit_catalogue())
        if (listed.unit.kind() == parsed.kind() &&
            (kind_alone_selects(parsed.kind()) || listed.unit.sub_unit() == parsed.sub_unit()))
            return listed.unit;
    return std::nullopt;
}

}  // namespace kelvanor::desk
