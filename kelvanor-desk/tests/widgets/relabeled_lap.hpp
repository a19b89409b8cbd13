/*
 * Wraps an existing lap and answers with a chosen type, an optional other duration and sectors
 * marked complete, while the remaining queries go to the wrapped lap unchanged. The overrides are
 * fixed at construction and the wrapped lap is held as const, so nothing here alters the
 * recording. Samples, positions and channel values are therefore the real ones. Tests get such a
 * lap from `relabeled`, as a shared pointer that fits wherever a `LapView` is taken.
 */
#pragma once
// A real lap shown as another kind of lap: the recordings in the shared test data hold out- and
// in-laps only, so tests of what regular laps do take their samples and call them regular (or
// give them another time). Sectors of a relabeled lap count as complete.

#include <memory>
#include <optional>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk::test {

using namespace telemetry;

// An override reaches just the methods that apply it. A new virtual method of `LapView` needs its
// own forwarder here, or the wrapper falls back on whatever the base class does.
class RelabeledLap : public LapView {
  public:
    // The lap must not be null, since the methods follow the pointer without a check. Leaving out
    // the duration keeps the wrapped lap's own.
    RelabeledLap(std::shared_ptr<const LapView> lap, LapType type,
                 std::optional<double> duration = std::nullopt)
        : inner(std::move(lap)), type_(type), duration_(duration) {}

    LapType lap_type() const override { return type_; }
    // A given 0 counts as a duration, because `value_or` looks at presence and not at the value.
    // The wrapped lap is asked in either case, as the argument is evaluated first. Sample times
    // don't scale with the override: a 95 s lap given 80 reports 80, yet `time_at` still answers
    // from the 95 s recording.
    double duration() const override { return duration_.value_or(inner->duration()); }
    // The span is a copy, so the new status stays out of the wrapped lap. Its other fields are
    // kept, and a sector the wrapped lap lacks stays empty instead of being made up.
    std::optional<LapSectorSpan> sector(std::size_t index) const override {
        auto span = inner->sector(index);
        if (span)
            span->status = SectorStatus::Complete;
        return span;
    }
    // Built from `sector` and not forwarded, as the wrapped lap's own list would carry the
    // recorded statuses. Entry i is sector i, gaps included: with three sectors and the second
    // missing, the result is complete, empty, complete.
    std::vector<std::optional<LapSectorSpan>> sectors() const override {
        std::vector<std::optional<LapSectorSpan>> out;
        for (std::size_t i = 0; i < track_sector_count(); ++i)
            out.push_back(sector(i));
        return out;
    }
    LapHandle share() const override { return inner->share(); }
    std::optional<double> distance_span() const override { return inner->distance_span(); }
    TrackHandle track() const override { return inner->track(); }
    // Positions pass through untouched in both directions, so a position taken from the wrapped
    // lap means the same place here, and the other way round.
    std::optional<double> position_at(LapAxis axis, double value) const override {
        return inner->position_at(axis, value);
    }
    bool contains(double position) const override { return inner->contains(position); }
    SamplePositions sample_positions(LapAxis axis, double from, double to) const override {
        return inner->sample_positions(axis, from, to);
    }
    SamplePositions all_sample_positions() const override { return inner->all_sample_positions(); }
    std::optional<FileLocation> locate(double position) const override {
        return inner->locate(position);
    }
    double length() const override { return inner->length(); }
    std::optional<double> time_at(double position) const override {
        return inner->time_at(position);
    }
    std::optional<double> distance_at(double position) const override {
        return inner->distance_at(position);
    }
    std::optional<double> track_distance_at(double position) const override {
        return inner->track_distance_at(position);
    }
    std::optional<LapSectorSpan> sector_at(double position) const override {
        return inner->sector_at(position);
    }
    bool has_channel(const ChannelName& name) const override { return inner->has_channel(name); }
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const override {
        return inner->channel_unit(name);
    }
    std::vector<ChannelCatalogEntry> channels() const override { return inner->channels(); }
    bool has_labeled_channel(OptionalRole role) const override {
        return inner->has_labeled_channel(role);
    }
    std::optional<CanonicalUnit> labeled_channel_unit(OptionalRole role) const override {
        return inner->labeled_channel_unit(role);
    }
    std::vector<std::string> attached_names() const override { return inner->attached_names(); }
    std::optional<std::string> source_name() const override { return inner->source_name(); }
    bool source_flag() const override { return inner->source_flag(); }
    TelemetrySource source_kind() const override { return inner->source_kind(); }
    Metadata properties() const override { return inner->properties(); }
    // The neighbouring samples are still those around the recorded lap, whatever type or duration
    // it is given.
    std::optional<FileSample> previous_sample() const override { return inner->previous_sample(); }
    std::optional<FileSample> next_sample() const override { return inner->next_sample(); }
    std::optional<double> previous_sample_distance() const override {
        return inner->previous_sample_distance();
    }
    std::optional<double> next_sample_distance() const override {
        return inner->next_sample_distance();
    }
    std::optional<double> previous_sample_time() const override {
        return inner->previous_sample_time();
    }
    std::optional<double> next_sample_time() const override { return inner->next_sample_time(); }
    std::optional<DateTime> start_datetime() const override { return inner->start_datetime(); }
    std::optional<Point> geo_position_at(double position) const override {
        return inner->geo_position_at(position);
    }
    std::optional<Vec2> track_frame_position_at(double position) const override {
        return inner->track_frame_position_at(position);
    }
    std::optional<double> speed_at(double position) const override {
        return inner->speed_at(position);
    }
    std::optional<double> heading_at(double position) const override {
        return inner->heading_at(position);
    }
    std::optional<SampleValue> channel_value_at(double position,
                                                const ChannelName& name) const override {
        return inner->channel_value_at(position, name);
    }
    std::optional<SampleValue> labeled_channel_value_at(double position,
                                                        OptionalRole role) const override {
        return inner->labeled_channel_value_at(position, role);
    }
    std::optional<AxisValue> axis_value_at(LapAxis axis, double position) const override {
        return inner->axis_value_at(axis, position);
    }
    std::optional<AxisValue> exact_axis_value_at(LapAxis axis, double position) const override {
        return inner->exact_axis_value_at(axis, position);
    }
    std::optional<VideoAt> attachment_at(double position) const override {
        return inner->attachment_at(position);
    }
    // Also the length of the list that `sectors` builds.
    std::size_t track_sector_count() const override { return inner->track_sector_count(); }
    bool is_timed() const override { return inner->is_timed(); }
    // Positions, mask and filter go on as given, so the columns hold the same values as for the
    // wrapped lap.
    std::vector<LapChannelColumn> channel_columns_at(
        const SamplePositions& positions, const std::vector<bool>& mask,
        const LapChannelFilter& filter) const override {
        return inner->channel_columns_at(positions, mask, filter);
    }

  private:
    // Shared ownership keeps the recording alive as long as the wrapper, and one lap can sit under
    // several wrappers with different types.
    std::shared_ptr<const LapView> inner;
    LapType type_;
    // Empty means the wrapped lap's duration.
    std::optional<double> duration_;
};

// Can be applied to its own result: the outer type wins, and a duration set inside shows through
// unless another is given. A lap relabeled with 80 and then relabeled again without a duration
// still reports 80.
inline std::shared_ptr<const LapView> relabeled(std::shared_ptr<const LapView> lap, LapType type,
                                                std::optional<double> duration = std::nullopt) {
    return std::make_shared<RelabeledLap>(std::move(lap), type, duration);
}

}  // namespace kelvanor::desk::test
