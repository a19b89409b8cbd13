#pragma once

// The feature `track_library`: browsing the user's local library of .ktrck
// track files (`list`, paged, with a catalog revision) and inspecting one
// track file (`inspect_file`) without loading it or touching the active track.
// Both check their arguments here and run as isolated analysis jobs in the
// worker's track library operation, answering at once with the job handle.
//
// Refusals: not_found "Unknown track-library operation."; the reader's text;
// "Request 1..128 tracks per page and reuse the catalog revision for later
// pages."; "Use the returned SHA-256 revision."; "Choose an absolute local
// .ktrck path." (also for network shares and device paths); then the
// analysis service's own refusal.

#include <filesystem>
#include <memory>

#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

inline constexpr std::uint64_t track_page_limit = 128;
inline constexpr std::uint64_t track_offset_limit = 2048;

std::expected<void, ApplicationError> check_track_list(const records::track_library::List& call);
std::expected<void, ApplicationError> check_track_inspection(
    const records::track_library::InspectFile& call);

class TrackLibraryFeature : public FeatureHandler {
  public:
    // Registered only when the library folder is known (track_library_folder).
    TrackLibraryFeature(std::filesystem::path library,
                        std::shared_ptr<const AnalysisSubmitter> submitter)
        : library_(std::move(library)), submitter_(std::move(submitter)) {}

    FeatureDescriptor descriptor() const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    std::filesystem::path library_;
    std::shared_ptr<const AnalysisSubmitter> submitter_;
};

}  // namespace kelvanor::application
