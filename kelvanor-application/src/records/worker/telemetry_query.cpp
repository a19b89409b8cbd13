/*
 * Reads one telemetry query from JSON and declares the specs of the kinds of query it can hold. A
 * query is a flat object that mixes two sets of members: those common to all queries, such as
 * `source`, and those of the kind chosen by the tag `query`. read_telemetry_query separates the
 * two, reads the common ones by hand through read_query_member, and hands the rest to the tagged
 * enum reader. An integer tag is first turned into a name by name_indexed_tag. Errors come back as
 * text, and the first one ends the read.
 */
#include "kelvanor-application/records/worker/telemetry_query.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/checked_setting_value.hpp"
#include "kelvanor-application/records/worker/query_member_records.hpp"

namespace kelvanor::application::records::worker {
namespace {

// Shared by the kind records below and equal to the name QueryKind::spec() declares; a rename has
// to change both.
constexpr std::string_view variant_of = "QueryKind";

// Moves the member into the reader, so its JSON must not be used afterwards. The target is
// assigned only on success, and an error text is passed on unchanged. As `out` is a plain
// reference to the kind's value type, pairing a numeric field with a kind of another width fails
// to compile.
template <typename K>
std::expected<void, std::string> read_into(Json& member, typename K::Value& out) {
    auto value = read_value<K>(std::move(member));
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    out = std::move(*value);
    return {};
}

// These names are taken out of the object before the kind sees it, so a kind can't have a
// top-level member with one of them. A name added here also needs its own branch in
// read_query_member.
constexpr std::array<std::string_view, 7> query_members = {
    "source",           "through", "native_revision", "snapshot",
    "analysis_context", "math",    "math_channels"};

bool is_query_member(std::string_view key) {
    for (auto member : query_members) {
        if (member == key) {
            return true;
        }
    }
    return false;
}

// One of the query's own members, read by its kind.
std::expected<void, std::string> read_query_member(std::string_view key, Json& member,
                                                   TelemetryQuery& query) {
    // The key must already have passed is_query_member. Each branch pairs a name with the kind
    // that reads it and the field that receives it.
    if (key == "source") {
        return read_into<kinds::UuidText>(member, query.source);
    }
    if (key == "through") {
        return read_into<kinds::U64>(member, query.through);
    }
    if (key == "native_revision") {
        return read_into<kinds::Optional<kinds::U64>>(member, query.native_revision);
    }
    if (key == "snapshot") {
        return read_into<kinds::Optional<kinds::UuidText>>(member, query.snapshot);
    }
    if (key == "analysis_context") {
        return read_into<kinds::Optional<Record<SourceContext>>>(member, query.analysis_context);
    }
    if (key == "math") {
        return read_into<MathSpecs>(member, query.math);
    }
    // There is no comparison here: whatever key is left is taken to be `math_channels`. A name
    // added to query_members without a branch above would end up being read into this list. The
    // entries stay unparsed values.
    return read_into<kinds::List<kinds::AnyValue>>(member, query.math_channels);
}

}  // namespace

const RecordSpec<DetectorEventsKind>& DetectorEventsKind::spec() {
    // The detector's settings sit one level down, in `selection`, unlike the plain events query,
    // whose range and filters stand beside the tag.
    static const auto spec = declare_record<DetectorEventsKind>(
        {.name = "DetectorEvents",
         .identity = "kelvanor_analysis::QueryKind::DetectorEvents",
         .variant_of = variant_of},
        {application::field<&DetectorEventsKind::selection, Record<DetectorSelection>>(
            "selection", {.description = "the detector to run and the page to return"})});
    return spec;
}

const RecordSpec<LapChannelsKind>& LapChannelsKind::spec() {
    // Uses the same selection record as ExportLapChannelsKind, so a change to
    // lap_queries::Channels affects both the query and the export.
    static const auto spec = declare_record<LapChannelsKind>(
        {.name = "LapChannels",
         .identity = "kelvanor_analysis::QueryKind::LapChannels",
         .variant_of = variant_of},
        {application::field<&LapChannelsKind::selection, Record<lap_queries::Channels>>(
            "selection", {.description = "laps, channels, axis and page"})});
    return spec;
}

const RecordSpec<CompareLapsKind>& CompareLapsKind::spec() {
    // The reference lap belongs to the selection, so this record has no member of its own for it.
    static const auto spec = declare_record<CompareLapsKind>(
        {.name = "CompareLaps",
         .identity = "kelvanor_analysis::QueryKind::CompareLaps",
         .variant_of = variant_of},
        {application::field<&CompareLapsKind::selection, Record<lap_queries::Comparison>>(
            "selection", {.description = "the laps and their reference lap"})});
    return spec;
}

const RecordSpec<OptimalLapKind>& OptimalLapKind::spec() {
    static const auto spec = declare_record<OptimalLapKind>(
        {.name = "OptimalLap",
         .identity = "kelvanor_analysis::QueryKind::OptimalLap",
         .variant_of = variant_of},
        {application::field<&OptimalLapKind::selection, Record<lap_queries::Optimal>>(
            "selection", {.description = "the laps to compose from"})});
    return spec;
}

const RecordSpec<ExportLapChannelsKind>& ExportLapChannelsKind::spec() {
    // Adds the two paths and a format to the selection that LapChannelsKind reads. The staging
    // path is sent by the requester and isn't derived from the destination here.
    static const auto spec = declare_record<ExportLapChannelsKind>(
        {.name = "ExportLapChannels",
         .identity = "kelvanor_analysis::QueryKind::ExportLapChannels",
         .variant_of = variant_of},
        {application::field<&ExportLapChannelsKind::destination, kinds::Text>(
             "destination", {.description = "the package's path"}),
         application::field<&ExportLapChannelsKind::temporary, kinds::Text>(
             "temporary", {.description = "the staging path beside it"}),
         application::field<&ExportLapChannelsKind::format, kinds::Text>(
             "format", {.description = "the content format"}),
         application::field<&ExportLapChannelsKind::selection, Record<lap_queries::Channels>>(
             "selection", {.description = "laps, channels, axis and range"})});
    return spec;
}

const RecordSpec<ExportKind>& ExportKind::spec() {
    // Selects by sample position instead of by lap: offset 100 with count 50 covers samples 100 to
    // 149. The channels are listed directly, with no nested selection.
    static const auto spec = declare_record<ExportKind>(
        {.name = "Export",
         .identity = "kelvanor_analysis::QueryKind::Export",
         .variant_of = variant_of},
        {application::field<&ExportKind::destination, kinds::Text>(
             "destination", {.description = "the package's path"}),
         application::field<&ExportKind::temporary, kinds::Text>(
             "temporary", {.description = "the staging path beside it"}),
         application::field<&ExportKind::format, kinds::Text>(
             "format", {.description = "the content format"}),
         application::field<&ExportKind::offset, kinds::Usize>("offset",
                                                               {.description = "the first sample"}),
         application::field<&ExportKind::count, kinds::Usize>(
             "count", {.description = "the number of samples"}),
         application::field<&ExportKind::channels, kinds::List<QueryChannelName>>(
             "channels", {.description = "the channels to export"})});
    return spec;
}

const RecordSpec<AggregateKind>& AggregateKind::spec() {
    // One window serves all channels and aggregations of the request. Each entry of `aggregations`
    // may be a built-in name or a script object, as RangeAggregation defines.
    static const auto spec = declare_record<AggregateKind>(
        {.name = "Aggregate",
         .identity = "kelvanor_analysis::QueryKind::Aggregate",
         .variant_of = variant_of},
        {application::field<&AggregateKind::offset, kinds::Usize>(
             "offset", {.description = "the first sample of the window"}),
         application::field<&AggregateKind::count, kinds::Usize>(
             "count", {.description = "the samples of the window"}),
         application::field<&AggregateKind::channels, kinds::List<QueryChannelName>>(
             "channels", {.description = "the channels to aggregate"}),
         application::field<&AggregateKind::aggregations,
                            kinds::List<UntaggedEnum<RangeAggregation>>>(
             "aggregations", {.description = "the aggregations to compute"})});
    return spec;
}

const RecordSpec<PreviewKind>& PreviewKind::spec() {
    // Carries the script inline, so a script can be previewed from its text. Only modules and
    // settings are marked as defaulted; overrides isn't, although MathSpec defaults its member of
    // that name.
    static const auto spec = declare_record<PreviewKind>(
        {.name = "Preview",
         .identity = "kelvanor_analysis::QueryKind::Preview",
         .variant_of = variant_of},
        {application::field<&PreviewKind::script, kinds::Text>(
             "script", {.description = "the script's source text"}),
         application::field<&PreviewKind::modules, scripting::ScriptModules>(
             "modules", {.defaulted = true, .description = "the modules the script requires"}),
         application::field<&PreviewKind::settings, kinds::Map<CheckedSettingValue>>(
             "settings", {.defaulted = true, .description = "the script's settings"}),
         application::field<&PreviewKind::lap, kinds::Optional<kinds::UuidText>>(
             "lap", {.description = "the lap to preview"}),
         application::field<&PreviewKind::reference, kinds::Optional<kinds::UuidText>>(
             "reference", {.description = "the reference lap"}),
         application::field<&PreviewKind::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>(
             "overrides", {.description = "explicit bindings of declared inputs"}),
         application::field<&PreviewKind::max_points, kinds::Usize>(
             "max_points", {.description = "the greatest number of points"})});
    return spec;
}

const RecordSpec<PlotKind>& PlotKind::spec() {
    // count and max_points measure different things: the first is the number of samples covered,
    // the second the number of points for display. A window of 100000 samples can thus be
    // requested with 2000 points.
    static const auto spec = declare_record<PlotKind>(
        {.name = "Plot",
         .identity = "kelvanor_analysis::QueryKind::Plot",
         .variant_of = variant_of},
        {application::field<&PlotKind::offset, kinds::Usize>(
             "offset", {.description = "the first sample of the window"}),
         application::field<&PlotKind::count, kinds::Usize>(
             "count", {.description = "the samples of the window"}),
         application::field<&PlotKind::max_points, kinds::Usize>(
             "max_points", {.description = "the display points"}),
         application::field<&PlotKind::channels, kinds::List<QueryChannelName>>(
             "channels", {.description = "the channels to plot"})});
    return spec;
}

const RecordSpec<ResampledKind>& ResampledKind::spec() {
    // The grid is given by its start, step and number of points, with no end member. Start 10,
    // step 0.5 and count 5 give the times 10, 10.5, 11, 11.5 and 12, so the last one is start plus
    // count minus one steps.
    static const auto spec = declare_record<ResampledKind>(
        {.name = "Resampled",
         .identity = "kelvanor_analysis::QueryKind::Resampled",
         .variant_of = variant_of},
        {application::field<&ResampledKind::start, kinds::F64>(
             "start", {.description = "the first grid time, seconds"}),
         application::field<&ResampledKind::step, kinds::F64>(
             "step", {.description = "the grid step, seconds"}),
         application::field<&ResampledKind::count, kinds::Usize>(
             "count", {.description = "the grid points"}),
         application::field<&ResampledKind::interpolation, UnitEnum<telemetry::Interpolation>>(
             "interpolation", {.description = "how values between samples are formed"}),
         application::field<&ResampledKind::channels, kinds::List<QueryChannelName>>(
             "channels", {.description = "the channels to resample"})});
    return spec;
}

const RecordSpec<RawKind>& RawKind::spec() {
    // Here `limit` is an upper bound for a page, where the plot and aggregate queries use `count`
    // for the extent of a window.
    static const auto spec = declare_record<RawKind>(
        {.name = "Raw", .identity = "kelvanor_analysis::QueryKind::Raw", .variant_of = variant_of},
        {application::field<&RawKind::offset, kinds::Usize>(
             "offset", {.description = "the first sample of the page"}),
         application::field<&RawKind::limit, kinds::Usize>(
             "limit", {.description = "the most samples of the page"}),
         application::field<&RawKind::channels, kinds::List<QueryChannelName>>(
             "channels", {.description = "the channels to read"})});
    return spec;
}

const RecordSpec<LapsKind>& LapsKind::spec() {
    // offset and limit count laps here, not samples, and sectors are listed within their lap, so
    // asking for them doesn't change the paging.
    static const auto spec = declare_record<LapsKind>(
        {.name = "Laps",
         .identity = "kelvanor_analysis::QueryKind::Laps",
         .variant_of = variant_of},
        {application::field<&LapsKind::offset, kinds::Usize>(
             "offset", {.description = "the first lap of the page"}),
         application::field<&LapsKind::limit, kinds::Usize>(
             "limit", {.description = "the most laps of the page"}),
         application::field<&LapsKind::sectors, kinds::Bool>(
             "sectors", {.description = "whether each lap lists its sectors"})});
    return spec;
}

const RecordSpec<EventsKind>& EventsKind::spec() {
    // Repeats the range, page and filter members of DetectorSelection, placed directly beside the
    // tag. The range is in seconds while the page counts events. One matching filter is enough, so
    // conditions that must hold together belong in the same filter.
    static const auto spec = declare_record<EventsKind>(
        {.name = "Events",
         .identity = "kelvanor_analysis::QueryKind::Events",
         .variant_of = variant_of},
        {application::field<&EventsKind::start, kinds::F64>(
             "start", {.description = "the range's start, seconds"}),
         application::field<&EventsKind::end, kinds::F64>(
             "end", {.description = "the range's end, seconds"}),
         application::field<&EventsKind::offset, kinds::Usize>(
             "offset", {.description = "the first event of the page"}),
         application::field<&EventsKind::limit, kinds::Usize>(
             "limit", {.description = "the most events of the page"}),
         application::field<&EventsKind::filters, kinds::List<QueryEventFilter>>(
             "filters", {.description = "alternatives an event must match one of"})});
    return spec;
}

const TaggedEnumSpec<QueryKind::Alternatives>& QueryKind::spec() {
    // The order is part of the input format, because a tag may be an index: 3 means `lap_channels`
    // and 13 means `raw`. Inserting a variant in the middle would change the meaning of the later
    // numbers, so new ones belong at the end, both here and in Alternatives.
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "QueryKind",
         .identity = "kelvanor_analysis::QueryKind",
         .tag = "query",
         .variants = {
             tagged_variant<Alternatives, 0>("prepare"),
             tagged_variant<Alternatives, 1>("__prepare_laps"),
             tagged_variant<Alternatives, 2>("detector_events"),
             tagged_variant<Alternatives, 3>("lap_channels"),
             tagged_variant<Alternatives, 4>("compare_laps"),
             tagged_variant<Alternatives, 5>("optimal_lap"),
             tagged_variant<Alternatives, 6>("inspect"),
             tagged_variant<Alternatives, 7>("export_lap_channels"),
             tagged_variant<Alternatives, 8>("export"),
             tagged_variant<Alternatives, 9>("aggregate"),
             tagged_variant<Alternatives, 10>("preview"), tagged_variant<Alternatives, 11>("plot"),
             tagged_variant<Alternatives, 12>("resampled"), tagged_variant<Alternatives, 13>("raw"),
             tagged_variant<Alternatives, 14>("laps"),
             tagged_variant<Alternatives, 15>("events")}});
    return spec;
}

const RecordSpec<SourceContext>& SourceContext::spec() {
    // Not a query kind but the value of the query's `analysis_context` member. Its native_revision
    // is a lower bound set by the context and is separate from the query's own native_revision.
    // The context itself stays unparsed, and unknown keys beside it are skipped.
    static const auto spec = declare_record<SourceContext>(
        {.name = "SourceContext",
         .identity = "kelvanor_analysis::SourceContext",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&SourceContext::revision, kinds::U64>(
             "revision", {.description = "the context revision"}),
         application::field<&SourceContext::native_revision, kinds::U64>(
             "native_revision", {.description = "the lowest native revision the context needs"}),
         application::field<&SourceContext::value, kinds::AnyValue>(
             "value", {.description = "the context: track, finished, disconnected"})});
    return spec;
}

namespace {

// A non-negative integer tag replaced by the name of the variant at that
// index; other tags are left to the tag reader.
std::expected<void, std::string> name_indexed_tag(Json& kind) {
    const auto tag = kind.find("query");
    // A missing tag also passes, so that the tag reader reports it. The end check has to come
    // first, as the iterator can't be dereferenced otherwise.
    if (tag == kind.end() || !tag->is_number_unsigned()) {
        return {};
    }
    const std::vector<std::string_view>& names = QueryKind::spec().names;
    const std::uint64_t index = tag->get<std::uint64_t>();
    // Must come before the lookup, which has no bounds check of its own. With the 16 variants
    // declared above, 15 becomes `events`, while 16 is refused with a text that gives the range as
    // 0 <= i < 16.
    if (index >= names.size()) {
        return std::unexpected("invalid value: integer `" + std::to_string(index) +
                               "`, expected variant index 0 <= i < " +
                               std::to_string(names.size()));
    }
    *tag = std::string(names[index]);
    return {};
}

}  // namespace

// Takes the JSON by value because its members are moved out while reading. For example, an object
// with source, through, query "raw", offset, limit and channels is split so that source and
// through fill the query, and the other four go to the kind reader, which picks RawKind.
std::expected<TelemetryQuery, std::string> read_telemetry_query(Json value) {
    // Only an object passes, so a positional array is refused too. The loop below relies on this
    // when it takes a reference to the object's storage.
    if (!value.is_object()) {
        return std::unexpected(invalid_type_text(value, "struct Query"));
    }
    // The query's own members are read in the order they are written, and the
    // required ones checked after the last; every other member is the kind's.
    TelemetryQuery query;
    // Starts as an empty object and not as null, so a query with no kind members still reaches the
    // tag reader as an object that lacks its tag.
    Json rest = Json::object();
    std::vector<std::string> seen;
    for (auto& [key, member] : value.get_ref<Json::object_t&>()) {
        // Unknown names take this path as well; whether they are accepted is up to the spec of the
        // chosen kind.
        if (!is_query_member(key)) {
            rest[key] = std::move(member);
            continue;
        }
        // Checked before the value is read, so a repeated member is reported as a duplicate even
        // when its second value is malformed.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            return std::unexpected("duplicate field `" + key + "`");
        }
        seen.push_back(key);
        if (auto read = read_query_member(key, member, query); !read) {
            return std::unexpected(std::move(read.error()));
        }
    }
    // Source is checked before through, so a query lacking both reports `source`. The other common
    // members may be absent and then keep what the construction of TelemetryQuery gave them.
    for (const char* required : {"source", "through"}) {
        if (std::find(seen.begin(), seen.end(), required) == seen.end()) {
            return std::unexpected("missing field `" + std::string(required) + "`");
        }
    }
    // The kind is read from the query's buffered members, where a tag may
    // also give the variant by its index in declaration order.
    if (auto named = name_indexed_tag(rest); !named) {
        return std::unexpected(std::move(named.error()));
    }
    auto kind = read_value<TaggedEnum<QueryKind>>(std::move(rest));
    if (!kind) {
        return std::unexpected(std::move(kind.error()));
    }
    // The kind is filled in last, so a caller gets either a complete query or an error, never a
    // partly read one.
    query.kind = std::move(*kind);
    return query;
}

}  // namespace kelvanor::application::records::worker
