#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"

namespace kelvanor::application {

FeatureDescriptor responsiveness_feature();

// {"retained_samples", "p50_us", "p95_us", "p99_us", "max_us"}: nearest-rank
// percentiles of the first min(count, 256) slots; null when there are none.
Json cpu_sample_summary(const std::array<std::atomic<std::uint64_t>, frame_sample_slots>& samples,
                        std::uint64_t count);

// The 36-key diagnostics record of the tracker.
Json responsiveness_diagnostics(const Responsiveness& tracker);

// Only an empty object is accepted as arguments.
Outcome inspect_responsiveness(const Responsiveness& tracker, const Json& arguments);

// The feature `responsiveness`, bound to the shared tracker.
class ResponsivenessFeature : public FeatureHandler {
  public:
    explicit ResponsivenessFeature(std::shared_ptr<const Responsiveness> tracker)
        : tracker_(std::move(tracker)) {}

    FeatureDescriptor descriptor() const override { return responsiveness_feature(); }
    Outcome read(const Json&, Json arguments) const override;
    Outcome read_operation(std::string_view, const Json&, Json arguments) const override;
    Outcome read_published(std::string_view, const Json&, const SnapshotRef&,
                           Json arguments) const override;

  private:
    std::shared_ptr<const Responsiveness> tracker_;
};

}  // namespace kelvanor::application
