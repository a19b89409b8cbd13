#include "kelvanor-desk/video/video_export_plan.hpp"

#include <cmath>

#include "telemetry-lib/laps/lap_clipping.hpp"

namespace kelvanor::desk {

namespace {

// One sample's place in the recorded videos: none for a sample without video, else the clip
// (an index into the attached files, none when the clip is not given) and microseconds into it.
struct RecordedAt {
    std::optional<std::uint64_t> clip;
    double position_us = 0.0;
};

// Runs of samples that play one clip without a jump of over a second become one segment each;
// the joined video plays the segments one after another.
class SegmentWalk {
  public:
    explicit SegmentWalk(std::vector<std::string> files) : files_(std::move(files)) {}

    void visit(const std::optional<RecordedAt>& at) {
        if (!at) {
            plan_.sample_times.push_back(std::nullopt);
            return;
        }
        std::string source = at->clip && *at->clip < files_.size() ? files_[*at->clip] : "";
        const double t = at->position_us / 1e6;
        if (open_ && (open_->source != source || std::abs(previous_time_ - t) > 1.0)) {
            close_run();
        }
        if (!open_)
            open_ = Run{std::move(source), at->position_us};
        plan_.sample_times.push_back(at->position_us - open_->start_us + carried_us_);
        previous_time_ = t;
    }

    VideoExportPlan finish() {
        close_run();
        return std::move(plan_);
    }

  private:
    struct Run {
        std::string source;
        double start_us = 0.0;
    };

    void close_run() {
        if (!open_)
            return;
        plan_.segments.push_back(
            media::VideoSegment{open_->source, open_->start_us / 1e6, previous_time_});
        carried_us_ += previous_time_ * 1e6 - open_->start_us;
        open_.reset();
    }

    std::vector<std::string> files_;
    VideoExportPlan plan_;
    std::optional<Run> open_;
    double previous_time_ = 0.0;  // seconds into the clip of the previous sample with video
    double carried_us_ = 0.0;     // the joined length of the closed segments
};

std::optional<RecordedAt> recorded_at(const telemetry::VideoAt& at) {
    return RecordedAt{at.file, at.time};
}

}  // namespace

VideoExportPlan plan_video_segments(const telemetry::LapView& view) {
    SegmentWalk walk(view.attached_names());
    const telemetry::SamplePositions samples = view.all_sample_positions();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double sample = samples.at(i);
        if (!view.locate(sample))
            break;
        const std::optional<telemetry::VideoAt> at = view.attachment_at(sample);
        walk.visit(at ? recorded_at(*at) : std::nullopt);
    }
    return walk.finish();
}

std::optional<VideoExportPlan> plan_video_segments_from_positions(
    const telemetry::TelemetryFile& file) {
    if (!file.has_video_positions())
        return std::nullopt;
    const std::optional<telemetry::VideoPositions> positions = file.video_positions();
    if (!positions)
        return std::nullopt;  // dropped in between
    SegmentWalk walk(file.attached_names());
    for (const std::optional<telemetry::VideoPosition>& at : *positions)
        walk.visit(at ? std::optional(RecordedAt{at->file, at->time}) : std::nullopt);
    return walk.finish();
}

std::expected<telemetry::FileHandle, std::string> clip_with_video_positions(
    const telemetry::LapView& view, std::string name,
    std::vector<std::optional<double>> sample_times) {
    telemetry::VideoPositions positions;
    positions.reserve(sample_times.size());
    for (const std::optional<double>& us : sample_times)
        positions.push_back(us ? std::optional(telemetry::VideoPosition{std::nullopt, *us})
                               : std::nullopt);
    sample_times.clear();
    return telemetry::clip_to_file(view, std::move(name), {}, std::move(positions));
}

}  // namespace kelvanor::desk
