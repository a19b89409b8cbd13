/*
 * Declares how the lap details preferences are read and written: a list of metrics and an optional
 * sort, each metric with a channel, label, aggregation and preferred direction. The specs are
 * built on first use and shared by later callers. default_lap_details_metrics builds a single
 * metric under the name that the metrics field promises for an absent list.
 */
#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::widgets {

using application::field;

namespace {

// Absent: none; written only when there is one.
constexpr FieldOptions omitted_when_none = {.defaulted = true, .omit = Omit::when_none};

}  // namespace

// The channel is the only field not marked as defaulted; label, aggregation and direction may be
// absent.
const RecordSpec<PersistedLapDetailsMetric>& PersistedLapDetailsMetric::spec() {
    using M = PersistedLapDetailsMetric;
    static const auto spec = declare_record<M>(
        {.name = "PersistedLapDetailsMetric",
         .identity = "kelvanor_desk::lap_details::PersistedLapDetailsMetric",
         .unknown_keys = UnknownKeys::skip},
        {field<&M::channel, Record<PersistedTelemetryPlotChannel>>("channel"),
         field<&M::name, kinds::Optional<kinds::Text>>(
             "name",
             {.defaulted = true, .omit = Omit::when_none, .description = "the column's label"}),
         field<&M::aggregation, SavedAggregationKind>(
             "aggregation", {.defaulted = true, .description = "absent: `max`"}),
         field<&M::better, kinds::Optional<UnitEnum<PerformanceDirection>>>("better",
                                                                            omitted_when_none)});
    return spec;
}

std::vector<PersistedLapDetailsMetric> default_lap_details_metrics() {
    // Parsed once and kept, since the channel is the same for every call; a failed read is kept as
    // well.
    static const auto speed = read_value<channels::Channel>(Json{{"Base", "Speed"}});
    PersistedLapDetailsMetric metric;
    // Without a parsed channel the metric still gets its label and direction, and its channel
    // stays as default construction left it.
    if (speed)
        metric.channel.channel = *speed;
    metric.channel.show_value = true;
    metric.name = "Tmax";
    metric.better = PerformanceDirection::higher;
    return {std::move(metric)};
}

// The layout of the sort itself comes from DetailSort::spec; while there is no sort, its key is
// left out.
const RecordSpec<LapDetailsPreferenceData>& LapDetailsPreferenceData::spec() {
    using P = LapDetailsPreferenceData;
    static const auto spec = declare_record<P>(
        {.name = "LapDetailsPreferenceData",
         .identity = "kelvanor_desk::lap_details::LapDetailsPreferenceData",
         .unknown_keys = UnknownKeys::skip},
        {field<&P::metrics, kinds::List<Record<PersistedLapDetailsMetric>>>(
             "metrics", {.defaulted = true, .description = "absent: one metric named \"Tmax\""}),
         field<&P::sort, kinds::Optional<Record<DetailSort>>>("sort", omitted_when_none)});
    return spec;
}

}  // namespace kelvanor::application::records::widgets
