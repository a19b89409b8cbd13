#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// Appended to the description of every bounded_ui_commit operation.
inline constexpr std::string_view command_job_sentences =
    " If preparation needs more time, returns a command job instead of a revision. Wait with "
    "commands.wait_for_job; do not resubmit a pending command.";

// The capabilities document may use the response limit less room for its envelope.
inline constexpr std::size_t capabilities_limit = 8'388'352;

// Every feature once: its descriptor and its shared handler. Filled during
// start-up on one thread; read-only and lock-free afterwards.
class OperationRegistry {
  public:
    std::expected<void, ApplicationError> register_feature(std::shared_ptr<FeatureHandler> handler);

    std::expected<std::shared_ptr<FeatureHandler>, ApplicationError> feature_handler(
        std::string_view id) const;
    std::expected<const FeatureDescriptor*, ApplicationError> feature_descriptor(
        std::string_view id) const;

    // The encoded descriptor list, computed once; later calls give the stored
    // bytes or the stored error.
    const std::expected<std::string, ApplicationError>& capabilities_json() const;

  private:
    std::map<std::string, std::shared_ptr<FeatureHandler>, std::less<>> handlers_;
    std::map<std::string, FeatureDescriptor, std::less<>> descriptors_;
    mutable std::once_flag capabilities_once_;
    mutable std::expected<std::string, ApplicationError> capabilities_;
};

}  // namespace kelvanor::application
