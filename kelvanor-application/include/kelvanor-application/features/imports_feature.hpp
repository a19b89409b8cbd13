#pragma once

// The feature `imports`: the isolated inspection of a local telemetry file
// before it is imported (`inspect_file`): its source identity, SHA-256
// revision, paged channel choices, mappings, missing inputs and allowed units,
// computed by the analysis worker. It never loads, selects or changes
// anything. The desktop program appends its own `load_file` operation to this
// descriptor.
//
// Refusals, in this order: "The analysis worker is unavailable." (unavailable)
// for a feature given no submitter, as in a run without the worker; "Unknown
// import operation." (not_found); the decoder's text; "Choose an absolute
// local telemetry file path." for a path that is not absolute, longer than
// 32768 bytes, holds a control character, starts with a network or device
// prefix or has no telemetry file extension; "Channel pages contain 1..512
// choices; offset is at most 65536."; "Use the file's SHA-256 revision when
// reading another channel page."; then the analysis service's own refusal.

#include <memory>

#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

inline constexpr std::uint64_t inspect_page_limit = 512;
inline constexpr std::uint64_t inspect_offset_limit = 65'536;

// Success or the first refusal of the path, page and revision checks.
std::expected<void, ApplicationError> check_inspect_file(const records::imports::InspectFile& call);

class ImportsFeature : public FeatureHandler {
  public:
    explicit ImportsFeature(std::shared_ptr<const AnalysisSubmitter> submitter)
        : submitter_(std::move(submitter)) {}

    FeatureDescriptor descriptor() const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;
    // Imports publish nothing and change nothing here: an inspection runs as a job, and the load
    // itself is the workspace's. These answers say so instead of the generic ones.
    Outcome read_operation(std::string_view operation, const Json& document,
                           Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;

  private:
    std::shared_ptr<const AnalysisSubmitter> submitter_;
};

}  // namespace kelvanor::application
