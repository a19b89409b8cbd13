#pragma once
// The assistant's feature `live`: `inspect` answers from the published health document without
// touching the UI thread; `set_following` and `disconnect` are checked against that document
// on the service side and committed here on the UI thread against the live state, every fact
// the check used checked again. `connect` is staged by the service side as well and prepared
// here in stages before its commit (connect_preparation.hpp).

#include <memory>

#include "kelvanor-application/features/live_controls.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr const char* live_pending_message = "Live health publication is pending.";
inline constexpr const char* live_newer_message =
    "A newer live health observation awaits publication.";

class LiveFeature : public application::FeatureHandler {
  public:
    // `observations` is the health's observation counter (the document's revision).
    explicit LiveFeature(application::SharedLatestRevision observations)
        : observations_(std::move(observations)) {}

    application::FeatureDescriptor descriptor() const override;
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;

  private:
    application::SharedLatestRevision observations_;
};

// The area "live" published from the health, and its first publication.
void add_live_publication(kui::App& app, PublicationScheduler& scheduler);

// The follow control check: the control revision, the limits, the connection, its following
// since preparation, its eligibility, the other following connections settled and no video
// playing. The connection's outing, or the refusal.
std::expected<kui::Entity<LoadedOuting>, application::ApplicationError> check_follow_control(
    const kui::App& app, const application::FollowPlan& plan);

// The UI side of the controls: a resume of a connection that was not following and a connect
// are staged (the follow and connect preparations); every other control commits at once.
UiCommitStep commit_live_control(const application::UiCommitRequest& request, kui::App& app);
void add_live_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk::live_telemetry
