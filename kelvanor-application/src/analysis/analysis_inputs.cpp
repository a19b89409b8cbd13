/*
 * Works out, from the JSON of queries and operations, which recorded channels a source must supply
 * and which script modules a preview needs. Channel answers have three outcomes: an error when the
 * selection is refused, an empty optional when no exact list can be given, and a list, possibly
 * empty, when the need is known exactly. Lookups go through small helpers that treat a missing
 * member or a value of the wrong type as absent, so malformed input falls into one of those
 * outcomes. Operations that select lap channels are rewritten as a query and follow the same
 * rules.
 */
#include "kelvanor-application/analysis/analysis_inputs.hpp"

#include <algorithm>
#include <set>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application {
namespace {

using ChannelSet = std::set<ExactChannel>;
using Walk = std::expected<bool, ApplicationError>;  // false: the answer is absent

ApplicationError exact_channels_refused() {
    return ApplicationError::make(ErrorCode::invalid_arguments,
                                  "Select one to sixteen exact channels per query.");
}

// Returns a pointer into value, valid only while value lives and is unchanged. A member that is
// present but null gives a non-null pointer to a JSON null, so callers that care test is_null
// themselves.
const Json* member(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

const Json& member_or_null(const Json& value, std::string_view key) {
    // A static null gives the returned reference something that outlives the call when the member
    // is missing.
    static const Json null_value;
    const Json* found = member(value, key);
    return found ? *found : null_value;
}

bool is_text(const Json* value, std::string_view text) {
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool names_source(const Json* value, const Uuid& source) {
    return is_text(value, source.to_string());
}

// Follows nested object keys and stops with nullptr at the first one missing, so a caller can ask
// for "target", "source" without checking that "target" is an object.
const Json* path(const Json& value, std::initializer_list<std::string_view> keys) {
    const Json* at = &value;
    for (const auto key : keys) {
        at = member(*at, key);
        if (!at) {
            return nullptr;
        }
    }
    return at;
}

// The math channels a query defines itself: the worker computes them, so they are never sent.
std::set<std::string> math_names(const Json& query) {
    std::set<std::string> names;
    for (const std::string_view name : collect_entry_names(member(query, "math"))) {
        names.emplace(name);
    }
    return names;
}

// Gives the array back only if it holds between one and exact_channel_limit entries. Callers
// choose what nullptr means: some refuse the query, others report no exact list.
const Json* channel_array(const Json* channels) {
    return channels && channels->is_array() && !channels->empty() &&
                   channels->size() <= exact_channel_limit
               ? channels
               : nullptr;
}

std::optional<ExactChannel> recorded_channel(const Json& element) {
    auto channel =
        decode_operation_arguments<Record<records::telemetry::ChannelName>>(Json(element));
    if (!channel) {
        return std::nullopt;
    }
    return ExactChannel{channel->system, channel->name};
}

// Adds the channels, except math channels the query defines itself.
void add_channel(ChannelSet& set, const ExactChannel& channel,
                 const std::set<std::string>& defined) {
    // The comparison needs both the system and the name: with math defining "slip", the pair
    // ("math", "slip") is dropped, but ("math", "other") and a "slip" of another system are kept.
    if (channel.first != "math" || !defined.contains(channel.second)) {
        set.insert(channel);
    }
}

Walk add_named_channels(ChannelSet& set, const Json& channels,
                        const std::set<std::string>& defined) {
    for (const Json& element : channels) {
        auto channel = recorded_channel(element);
        if (!channel) {
            return std::unexpected(exact_channels_refused());
        }
        add_channel(set, *channel, defined);
    }
    return true;
}

// {predefined} names no recorded channel; anything else must read as a ChannelName.
Walk add_selected_channels(ChannelSet& set, const Json& channels,
                           const std::set<std::string>& defined) {
    for (const Json& element : channels) {
        const Json* predefined = member(element, "predefined");
        // The size test matters: an object with "predefined" plus further keys is not skipped and
        // has to decode as a channel name.
        if (predefined && predefined->is_string() && element.size() == 1) {
            continue;
        }
        auto channel = recorded_channel(element);
        if (!channel) {
            return std::unexpected(exact_channels_refused());
        }
        add_channel(set, *channel, defined);
    }
    return true;
}

// An aggregation that is not a plain string counts as scripted.
bool has_scripted_aggregation(const Json& query) {
    const Json* aggregations = member(query, "aggregations");
    return aggregations && aggregations->is_array() &&
           std::ranges::any_of(*aggregations, [](const Json& a) { return !a.is_string(); });
}

// Returns true when the set now covers all this query needs, false when its needs cannot be
// listed, and an error when its selection is invalid. The set may already hold channels of this
// query when an error is returned, so callers must discard it then.
Walk add_query_channels(ChannelSet& set, const Json& query) {
    const auto defined = math_names(query);
    const Json* kind = member(query, "query");
    if (!kind || !kind->is_string()) {
        return false;
    }
    const std::string& name = kind->get_ref<const std::string&>();
    if (name == "laps" || name == "preview" || name == "compare_laps" || name == "optimal_lap" ||
        name == "detector_events") {
        // Success without adding anything: these kinds contribute no named channels, yet they do
        // not stop the other queries from having an exact list.
        return true;
    }
    if (name == "raw" || name == "plot" || name == "export" || name == "aggregate") {
        const Json* channels = channel_array(member(query, "channels"));
        // An exact list is given for these kinds only if the query defines math, has no scripted
        // aggregation and names an acceptable number of channels. For example, a raw query with
        // math "slip" and channels ("math", "slip") and ("can", "rpm") adds just ("can", "rpm");
        // the same query without math gives no list.
        if (defined.empty() || has_scripted_aggregation(query) || !channels) {
            return false;
        }
        return add_named_channels(set, *channels, defined);
    }
    if (name == "resampled") {
        const Json* channels = channel_array(member(query, "channels"));
        // Here a missing, empty or oversized channel array is an error, where the raw and plot
        // group above answers false.
        return channels ? add_named_channels(set, *channels, defined)
                        : Walk(std::unexpected(exact_channels_refused()));
    }
    if (name == "lap_channels" || name == "export_lap_channels") {
        const Json* channels = channel_array(path(query, {"selection", "channels"}));
        return channels ? add_selected_channels(set, *channels, defined)
                        : Walk(std::unexpected(exact_channels_refused()));
    }
    return false;
}

// An engaged optional holding no channels, which is a different answer from the disengaged
// ExactChannels{}.
ExactChannels present_and_empty() {
    return std::vector<ExactChannel>{};
}

// A linear search keeps the order of first appearance, which a set would lose.
void add_unique(std::vector<Json>& list, Json entry) {
    if (std::ranges::find(list, entry) == list.end()) {
        list.push_back(std::move(entry));
    }
}

// A missing selection or script yields an entry with a null detector rather than no entry.
Json detector_entry(const Json& item) {
    Json entry = Json::object();
    entry["detector"] = member_or_null(member_or_null(item, "selection"), "script");
    return entry;
}

void add_math_entries(std::vector<Json>& list, const Json& holder) {
    const Json* math = member(holder, "math");
    if (math && math->is_array()) {
        for (const Json& definition : *math) {
            add_unique(list, script_module_input(definition, "source"));
        }
    }
}

}  // namespace

// The views point into the strings of entries, so they must not outlive that JSON; math_names
// copies them for this reason. Entries without a string name are skipped.
std::vector<std::string_view> collect_entry_names(const Json* entries) {
    std::vector<std::string_view> names;
    if (entries == nullptr || !entries->is_array()) {
        return names;
    }
    for (const Json& entry : *entries) {
        if (const Json* name = member(entry, "name"); name && name->is_string()) {
            names.push_back(name->get_ref<const std::string&>());
        }
    }
    return names;
}

std::expected<ExactChannels, ApplicationError> exact_query_channels(
    const std::vector<Json>& queries) {
    // Too many queries is not an error: the answer is simply no exact list.
    if (queries.empty() || queries.size() > exact_query_limit) {
        return ExactChannels{};
    }
    ChannelSet set;
    for (const Json& query : queries) {
        // Queries are walked in order and the first absent answer ends the walk, so an invalid
        // selection in a later query is then not reported.
        auto walked = add_query_channels(set, query);
        if (!walked) {
            return std::unexpected(std::move(walked.error()));
        }
        if (!*walked) {
            return ExactChannels{};
        }
    }
    // The set has merged channels shared between queries and sorted them by system, then name. The
    // channel limit applies to each query, so the union may be longer.
    return std::vector<ExactChannel>(set.begin(), set.end());
}

// Wraps the selection in a lap_channels query so that the limits, predefined entries and math
// exclusions are applied by the same code as for a real query.
std::expected<ExactChannels, ApplicationError> lap_channels_exact_channels(const Json& arguments,
                                                                           const Json& selection) {
    Json query = Json::object();
    query["query"] = "lap_channels";
    query["selection"] = selection;
    query["math"] = member_or_null(arguments, "math");
    return exact_query_channels({query});
}

// Answers for one source at a time: an operation that does not involve that source gets no exact
// list, and so does an operation not handled here.
std::expected<ExactChannels, ApplicationError> operation_exact_channels(std::string_view operation,
                                                                        const Json& arguments,
                                                                        const Uuid& source) {
    if (operation == "telemetry_optimal") {
        const Json* outings = member(arguments, "outings");
        if (!outings || !outings->is_array()) {
            return ExactChannels{};
        }
        for (const Json& outing : *outings) {
            // The first outing recorded from this source decides the answer. A missing or null
            // selection then means that no channels are needed, not that the list is unknown.
            if (names_source(path(outing, {"context", "source"}), source)) {
                const Json* selection = member(arguments, "selection");
                return selection && !selection->is_null()
                           ? lap_channels_exact_channels(arguments, *selection)
                           : present_and_empty();
            }
        }
        return ExactChannels{};
    }
    if (operation == "telemetry_detector" || operation == "telemetry_script_export") {
        const bool reads =
            names_source(path(arguments, {"target", "source"}), source) ||
            names_source(path(arguments, {"reference", "context", "source"}), source);
        return reads ? present_and_empty() : ExactChannels{};
    }
    if (operation == "telemetry_reference") {
        const bool target = names_source(path(arguments, {"target", "source"}), source);
        if (!target && !names_source(path(arguments, {"reference", "source"}), source)) {
            return ExactChannels{};
        }
        const Json* kind = path(arguments, {"selection", "query"});
        if (is_text(kind, "compare") || is_text(kind, "preview")) {
            return present_and_empty();
        }
        if (is_text(kind, "channels")) {
            // The selected channels are listed only for the target. A source that is merely the
            // reference gets a list that is present but empty.
            return target ? lap_channels_exact_channels(arguments,
                                                        member_or_null(arguments, "selection"))
                          : present_and_empty();
        }
    }
    return ExactChannels{};
}

// Lists the distinct scripts to prepare, in a fixed order: the operation's own item, then preview
// and detector queries, then the operation's math, then the math of each query.
std::vector<Json> preview_modules(std::string_view operation, const Json& arguments,
                                  const Uuid& source, const std::vector<Json>& queries) {
    const bool target = names_source(path(arguments, {"target", "source"}), source);
    std::vector<Json> list;
    // A detector operation on its target returns just this entry; the queries are not looked at.
    if (operation == "telemetry_detector" && target) {
        list.push_back(detector_entry(arguments));
        return list;
    }
    const Json* item = nullptr;
    const Json* math_holder = nullptr;
    if (operation == "telemetry_script_export" && target) {
        item = &arguments;
    } else if (operation == "telemetry_reference" && target) {
        math_holder = &arguments;
        if (is_text(path(arguments, {"selection", "query"}), "preview")) {
            item = member(arguments, "selection");
        }
    }
    std::vector<const Json*> items;
    if (item) {
        items.push_back(item);
    }
    for (const Json& query : queries) {
        const Json* kind = member(query, "query");
        if (is_text(kind, "detector_events") || is_text(kind, "preview")) {
            items.push_back(&query);
        }
    }
    for (const Json* entry : items) {
        // The entry shape depends on the kind: detector events carry only a detector script,
        // everything else carries the script with its overrides and modules.
        add_unique(list, is_text(member(*entry, "query"), "detector_events")
                             ? detector_entry(*entry)
                             : script_module_input(*entry));
    }
    if (math_holder) {
        add_math_entries(list, *math_holder);
    }
    for (const Json& query : queries) {
        add_math_entries(list, query);
    }
    return list;
}

Json script_module_input(const Json& holder, std::string_view script_member) {
    Json input = Json::object();
    input["script"] = member_or_null(holder, script_member);
    const Json* overrides = member(holder, "overrides");
    // Missing overrides become an empty object, so a holder without them and one with {} produce
    // equal entries and add_unique keeps one. Absent or null modules are left out for the same
    // effect.
    input["overrides"] = overrides ? *overrides : Json::object();
    if (const Json* modules = member(holder, "modules"); modules && !modules->is_null()) {
        input["modules"] = *modules;
    }
    return input;
}

bool query_declares_math(const Json& query) {
    const Json* math = member(query, "math");
    return math && math->is_array() && !math->empty();
}

// True as soon as one aggregation has script.channel_inputs set to the boolean true; a string or
// number there does not count.
bool aggregations_use_channel_inputs(const Json& query) {
    const Json* aggregations = member(query, "aggregations");
    return aggregations && aggregations->is_array() &&
           std::ranges::any_of(*aggregations, [](const Json& aggregation) {
               const Json* inputs = path(aggregation, {"script", "channel_inputs"});
               return inputs && inputs->is_boolean() && inputs->get<bool>();
           });
}

namespace {

bool catalog_version_one(const Json* version) {
    // The integer test comes before the read, so a version written as a string or as 1.0 is not a
    // match.
    return version && version->is_number_integer() && version->get<std::int64_t>() == 1;
}

}  // namespace

// An inspect query always qualifies; a laps query does so only when its analysis context carries a
// lap catalog of version 1.
bool is_inspect_or_catalog_laps_query(const Json& query) {
    const Json* kind = member(query, "query");
    return is_text(kind, "inspect") ||
           (is_text(kind, "laps") && catalog_version_one(path(query, {"analysis_context", "value",
                                                                      "lap_catalog", "version"})));
}

}  // namespace kelvanor::application
