#pragma once
// The "detector_events" feature: `query` asks what one event detector configured on a page
// would find over a time window of one outing, optionally against a reference lap, without
// enabling the detector or touching the outing's own events. The query reads one published
// snapshot: it checks the workspace revision, the window and filters, finds the detector on
// the page, prepares its script against the script library and the page's effective script
// settings, and hands the evaluation to the isolated analysis worker. Its answer is the
// analysis job that will hold the page of events, with the capture context of what it reads.
// Nothing in the workspace changes.

#include <memory>

#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::desk::root {

inline constexpr std::size_t detector_selection_limit = 262'144;
inline constexpr std::uint64_t detector_query_max_events = 128;
inline constexpr std::size_t detector_query_max_filters = 16;

// A query checked against the published snapshot, with the evaluation's description
// (`DetectorSelection`) as the worker reads it.
struct PreparedDetectorQuery {
    application::records::root_commands::Query query;
    application::Json selection;
};

// Every check before the worker is involved, in order; the first failure is the answer.
std::expected<PreparedDetectorQuery, application::ApplicationError> prepare_detector_query(
    application::Json arguments, const application::PublishedSnapshot& snapshot);

struct DetectorQueryServices {
    std::shared_ptr<application::TelemetrySources> sources;
    std::shared_ptr<const application::AnalysisSubmitter> submitter;
};

// The whole query: preparation, then the admission of the target outing (and of the reference
// outing when it is another one) and the submission of the evaluation.
application::Task<application::Outcome> query_detector_events(DetectorQueryServices services,
                                                              application::Uuid client,
                                                              application::Json arguments,
                                                              application::SnapshotRef snapshot);

application::FeatureDescriptor describe_detector_queries_feature();

class DetectorQueriesFeature : public application::FeatureHandler {
  public:
    explicit DetectorQueriesFeature(DetectorQueryServices services)
        : services_(std::move(services)) {}

    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    // Every published read: the page configuration is not a read of this feature.
    application::Outcome read(const application::Json& document,
                              application::Json arguments) const override;
    // Every mutation entry point: queries change nothing.
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    application::Task<application::Outcome> run_background(
        std::string operation, application::Json arguments, application::Uuid client,
        application::SnapshotRef snapshot) const override;

  private:
    DetectorQueryServices services_;
};

}  // namespace kelvanor::desk::root
