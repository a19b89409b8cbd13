/*
 * Builds the catalogue of widget kinds, one descriptor per kind that joins the JSON entry for
 * readers with the construct function, channel slots, default width and data mode used in code.
 * build_widget_kinds lists the kinds and passes each through describe, which takes the settings
 * schema and the written defaults from one record type. widget_kinds keeps a single shared copy,
 * and the lookup and the JSON answer work on whichever list they are given.
 */
#include "kelvanor-desk/widgets/widget_kinds.hpp"

#include "kelvanor-application/records/schema_generator.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {
namespace {

namespace wc = widget_construction;
namespace wr = application::records::widgets;

// Filled by position in build_widget_kinds, so moving or inserting a member here shifts the values
// in every braced list there. The views point at string literals, which outlive the temporary that
// carries them.
struct KindFacts {
    std::string_view kind;
    std::string_view settings_feature;
    std::string_view description;
    std::size_t minimum_channels = 0;
    std::size_t maximum_channels = 0;
    float default_width = 1.0F;
    std::uint8_t data_mode = 0;
};

// A settings object may name any subset of the record's members.
template <class R>
Json partial_settings_schema() {
    Json schema = application::root_schema_document(application::Record<R>::schema_type());
    // Only the list at the top level goes; a nested schema that has its own "required" keeps it.
    schema.erase("required");
    return schema;
}

// R is deduced from the defaults, so the schema and the defaults of an entry cannot come from
// different record types.
template <class R>
WidgetKindDescriptor describe(const KindFacts& facts, const R& defaults, WidgetConstruct construct,
                              WidgetChannelSlots slots) {
    Json entry = Json::object();
    entry["kind"] = facts.kind;
    entry["settings_feature"] = facts.settings_feature;
    entry["description"] = facts.description;
    entry["settings_schema"] = partial_settings_schema<R>();
    entry["defaults"] = application::write_value<application::Record<R>>(defaults);
    // restore_widget reads both limits back from the entry by these keys, so a renamed key must
    // change there too.
    entry["minimum_channels"] = facts.minimum_channels;
    entry["maximum_channels"] = facts.maximum_channels;
    return {.catalog_entry = std::move(entry),
            .kind = facts.kind,
            .construct = std::move(construct),
            .slots = slots,
            .default_width = facts.default_width,
            .data_mode = facts.data_mode};
}

}  // namespace

const std::vector<WidgetKindDescriptor>& widget_kinds() {
    // Generating the settings schemas is the costly part; a function-local static is built once,
    // under the language's own guard when threads ask at the same time.
    static const std::vector<WidgetKindDescriptor> kinds = build_widget_kinds();
    return kinds;
}

std::vector<WidgetKindDescriptor> build_widget_kinds() {
    std::vector<WidgetKindDescriptor> kinds;
    kinds.push_back(
        describe({"value", "widget_value", "Value widget title and aggregation", 1, 1, 1.0F, 1},
                 wc::default_value_settings(), wc::construct_value_widget, single_channel_slots()));
    // The numbers are minimum channels, maximum channels, default width and data mode: a table may
    // hold 0 to 8 channels and starts at width 2.0 with data mode 1.
    kinds.push_back(
        describe({"table", "widget_table",
                  "Table title, column labels, aggregations, performance direction and sorting", 0,
                  8, 2.0F, 1},
                 wc::default_table_settings(), wc::construct_table_widget, table_channel_slots()));
    kinds.push_back(describe({"histogram", "widget_histogram",
                              "Histogram display, weighting, buckets and bounds", 1, 1, 2.0F, 1},
                             wc::default_histogram_settings(), wc::construct_histogram_widget,
                             single_channel_slots()));
    kinds.push_back(describe(
        {"scatter", "widget_scatter", "Scatter display, X axis, Y axes, grid and point styling", 2,
         5, 2.0F, 0},
        wc::default_scatter_settings(), wc::construct_scatter_widget, scatter_channel_slots()));
    // Uses the same single slot as value and histogram, but with a minimum of 0, so it also stands
    // without a channel.
    kinds.push_back(describe(
        {"track_map", "widget_track_map",
         "Track map display, coloring, bounds, imagery and following", 0, 1, 2.0F, 2},
        wc::default_track_map_settings(), wc::construct_track_map_widget, single_channel_slots()));
    kinds.push_back(describe(
        {"stint", "widget_stint",
         "Stint display, colors, axes and per-lap values of a whole-outing view", 1, 8, 2.0F, 1},
        wc::default_stint_settings(), wc::construct_stint_widget, stint_channel_slots()));
    kinds.push_back(
        describe({"events", "widget_events",
                  "Telemetry event scope, source and value/type/text/unit filters", 0, 0, 1.0F, 0},
                 wc::default_events_settings(), wc::construct_events_widget, no_channel_slots()));
    return kinds;
}

// The result points into the given vector and is good only while that vector lives unchanged; an
// unknown name gives null.
const WidgetKindDescriptor* find_widget_kind(const std::vector<WidgetKindDescriptor>& kinds,
                                             std::string_view kind) {
    for (const auto& entry : kinds) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// Entries are copied in list order. Starting from an array rather than a null value makes an empty
// list answer with an empty "kinds" array.
Json widget_kinds_answer(const std::vector<WidgetKindDescriptor>& kinds) {
    Json entries = Json::array();
    for (const auto& entry : kinds)
        entries.push_back(entry.catalog_entry);
    return {{"kinds", std::move(entries)}};
}

}  // namespace kelvanor::desk
