/*
 * Writes lap details preferences as JSON, either as a Json value or straight into a string. The
 * metric writers share one list of fields, so the compact, pretty and value forms cannot drift
 * apart in content. The compact form is also the base of the history text and of the hash that
 * detects a changed metric. Errors travel up as text, and a string being appended to may be left
 * half written when a later metric fails.
 */
#include "kelvanor-desk/lap_details/lap_details_preferences_json.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-script-modules/sip_hash.hpp"
#include "telemetry-lib/units/unit_json.hpp"

#include <cmath>
#include <utility>

namespace kelvanor::desk {

namespace {

using Entry = std::pair<std::string_view, Json>;

// detail_sort_json writes a metric column as an object and does not ask for its name here. The
// last return covers a value outside the enum.
std::string_view sort_column_name(DetailSortColumn column) {
    switch (column) {
        case DetailSortColumn::color:
            return "color";
        case DetailSortColumn::sector:
            return "sector";
        case DetailSortColumn::reference:
            return "reference";
        case DetailSortColumn::time:
            return "time";
        case DetailSortColumn::lap:
            return "lap";
        case DetailSortColumn::metric:
            return "metric";
    }
    return "time";
}

// The persisted fields of a metric, in their one order; the four writers all start here.
std::expected<std::vector<Entry>, std::string> metric_entries(const LapDetailsMetric& metric) {
    // Both parts that can fail are converted before any entry is made.
    std::expected<Json, std::string> channel = channel_choice_json(metric.channel);
    if (!channel)
        return std::unexpected(std::move(channel.error()));
    std::expected<Json, std::string> aggregation = aggregation_setting_json(metric.aggregation);
    if (!aggregation)
        return std::unexpected(std::move(aggregation.error()));
    std::vector<Entry> entries;
    entries.emplace_back("channel", std::move(*channel));
    // An unset name or better direction is left out, unlike an unset channel key, which is written
    // as null.
    if (metric.name)
        entries.emplace_back("name", Json(*metric.name));
    entries.emplace_back("aggregation", std::move(*aggregation));
    if (metric.better)
        entries.emplace_back("better", Json(std::string(better_direction_name(*metric.better))));
    return entries;
}

// Dumping the key as a Json string supplies the quotes and any escaping.
void append_key(std::string_view key, std::string& out) {
    out += Json(std::string(key)).dump();
    out += ':';
}

}  // namespace

std::expected<Json, std::string> channel_choice_json(const ChannelChoice& channel) {
    // JSON has no number for NaN or infinity, so such a value is refused here.
    if (!std::isfinite(channel.smoothness))
        return std::unexpected("Channel smoothness must be a finite number.");
    Json out = Json::object();
    out["key"] = channel.key ? Json(*channel.key) : Json(nullptr);
    out["display_unit"] =
        channel.display_unit ? telemetry::unit_to_json(*channel.display_unit) : Json(nullptr);
    out["smoothness"] = channel.smoothness;
    out["arguments"] = channel.script_arguments;
    return out;
}

// The field names tell the two kinds apart: a built-in gives {"builtin":"Mean"}, while a script
// gives script, name and arguments.
std::expected<Json, std::string> aggregation_setting_json(const AggregationSetting& aggregation) {
    Json out = Json::object();
    if (const auto* builtin = std::get_if<BuiltinAggregation>(&aggregation)) {
        out["builtin"] = std::string(builtin_aggregation_name(*builtin));
        return out;
    }
    const auto& script = std::get<ScriptAggregation>(aggregation);
    out["script"] = script.script;
    out["name"] = script.name;
    out["arguments"] = script.arguments;
    return out;
}

// Metric 2 sorted downwards has column {"metric":2} and direction "descending"; a sort by time has
// the plain string "time" as its column.
std::expected<Json, std::string> detail_sort_json(const DetailSort& sort) {
    Json out = Json::object();
    if (sort.column == DetailSortColumn::metric) {
        Json column = Json::object();
        column["metric"] = sort.metric_index;
        out["column"] = std::move(column);
    } else {
        out["column"] = std::string(sort_column_name(sort.column));
    }
    out["direction"] = sort.descending ? "descending" : "ascending";
    return out;
}

// The entries are built before anything is appended, so out is untouched when this fails.
std::expected<void, std::string> write_metric_compact(const LapDetailsMetric& metric,
                                                      std::string& out) {
    auto entries = metric_entries(metric);
    if (!entries)
        return std::unexpected(std::move(entries.error()));
    out += '{';
    bool first = true;
    // The object is put together by hand so that its fields follow the order of the entries,
    // whatever order a Json object would use.
    for (const auto& [key, value] : *entries) {
        if (!first)
            out += ',';
        first = false;
        append_key(key, out);
        out += value.dump();
    }
    out += '}';
    return {};
}

// The comma goes in before the metric is written, so after a failure the caller should discard the
// text.
std::expected<void, std::string> write_metric_array_element(const LapDetailsMetric& metric,
                                                            bool first, std::string& out) {
    if (!first)
        out += ',';
    return write_metric_compact(metric, out);
}

// The opening brace gets no indent, because the caller has already placed the cursor. Fields sit
// two spaces deeper than indent and the closing brace sits at it. Nested values stay on one line.
std::expected<void, std::string> write_metric_pretty(const LapDetailsMetric& metric,
                                                     std::string_view indent, std::string& out) {
    auto entries = metric_entries(metric);
    if (!entries)
        return std::unexpected(std::move(entries.error()));
    out += "{\n";
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto& [key, value] = (*entries)[i];
        out += indent;
        out += "  ";
        out += Json(std::string(key)).dump();
        out += ": ";
        out += value.dump();
        out += i + 1 < entries->size() ? ",\n" : "\n";
    }
    out += indent;
    out += '}';
    return {};
}

// Here the key order is that of the Json type, not of the entries.
std::expected<Json, std::string> metric_json_value(const LapDetailsMetric& metric) {
    auto entries = metric_entries(metric);
    if (!entries)
        return std::unexpected(std::move(entries.error()));
    Json out = Json::object();
    for (auto& [key, value] : *entries)
        out[std::string(key)] = std::move(value);
    return out;
}

// Empty preferences give {"metrics":[]}; the sort key appears only when a sort is set. The first
// metric that fails ends the writing and leaves out incomplete.
std::expected<void, std::string> write_preferences_compact(const LapDetailsPreferences& preferences,
                                                           std::string& out) {
    out += "{\"metrics\":[";
    for (std::size_t i = 0; i < preferences.metrics.size(); ++i)
        if (auto written = write_metric_array_element(preferences.metrics[i], i == 0, out);
            !written)
            return written;
    out += ']';
    if (preferences.sort) {
        std::expected<Json, std::string> sort = detail_sort_json(*preferences.sort);
        if (!sort)
            return std::unexpected(std::move(sort.error()));
        out += ",\"sort\":";
        out += sort->dump();
    }
    out += '}';
    return {};
}

// A failed write discards the partial text and becomes an internal error. Only a complete text is
// held against the history limit.
std::expected<std::string, application::ApplicationError> preferences_history_text(
    const LapDetailsPreferences& preferences) {
    std::string text;
    if (auto written = write_preferences_compact(preferences, text); !written)
        return std::unexpected(
            application::ApplicationError::make(application::ErrorCode::internal, written.error()));
    return application::keep_within_limit(std::move(text), preferences_history_limit);
}

// Hashes just the persisted fields. The metric's id is not among them, so two metrics with the
// same content share a hash and a caller that must tell them apart needs the index or id as well.
std::uint64_t metric_content_hash(const LapDetailsMetric& metric) {
    std::string text;
    if (!write_metric_compact(metric, text))
        text.clear();  // a metric that cannot be written hashes as the empty text
    return script_modules::text_key(text);
}

}  // namespace kelvanor::desk
