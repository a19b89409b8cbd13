#include "kelvanor-desk/video/video_selection_part.hpp"

#include "kelvanor-desk-model/lap_data/selection_parts.hpp"
#include "kelvanor-desk/video/video_membership.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;

class VideoSelectionPart final : public StagedSelectionPart {
  public:
    explicit VideoSelectionPart(PreparedVideoChange change) : change_(std::move(change)) {}

    std::expected<bool, ApplicationError> step(kui::App& app) override {
        return VideoMembership::commit_change(change_, app);
    }
    std::expected<void, ApplicationError> validate(const kui::App& app) const override {
        return VideoMembership::validate_change(change_, app);
    }
    void finish(kui::App& app) override { VideoMembership::finish_validated_change(change_, app); }
    bool take_apart_step() override {
        if (change_.empty())
            return false;
        VideoMembership::abandon_step(change_);
        return true;
    }

  private:
    PreparedVideoChange change_;
};

// The panel's part in every staged change while it exists: a change it cannot follow (over its
// limits, while it plays or is popped out) fails as a whole, before anything is applied.
std::expected<std::unique_ptr<StagedSelectionPart>, ApplicationError> make_part(
    std::shared_ptr<const std::vector<SelectedLapEntry>> planned, kui::App& app) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    if (panel == nullptr)
        return nullptr;
    auto prepared = VideoMembership::prepare_change(panel->entity, std::move(planned), app);
    if (!prepared)
        return std::unexpected(std::move(prepared.error()));
    return std::make_unique<VideoSelectionPart>(std::move(*prepared));
}

// Marks a program whose video panel takes part already, so a second panel install adds no part.
struct VideoSelectionPartAdded {};

}  // namespace

void add_video_selection_part(kui::App& app) {
    if (app.has_global<VideoSelectionPartAdded>())
        return;
    app.set_global(VideoSelectionPartAdded{});
    add_selection_part_maker(app, make_part);
}

}  // namespace kelvanor::desk
