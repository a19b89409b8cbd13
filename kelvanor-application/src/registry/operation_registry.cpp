/*
 * Keeps feature handlers and their descriptors in two maps under the same id, and renders the
 * descriptors as one JSON list. A refused registration leaves both maps as they were, and an
 * accepted one fills both. The list is built once, on the first request, so a feature registered
 * after that does not appear in it.
 */
#include "kelvanor-application/registry/operation_registry.hpp"

#include <set>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

ApplicationError unknown_feature(std::string_view id) {
    return ApplicationError::make(ErrorCode::not_found, "Unknown feature " + std::string(id));
}

}  // namespace

std::expected<void, ApplicationError> OperationRegistry::register_feature(
    std::shared_ptr<FeatureHandler> handler) {
    FeatureDescriptor descriptor = handler->descriptor();
    for (auto& operation : descriptor.operations) {
        if (operation.execution == ExecutionClass::bounded_ui_commit) {
            // Edits the local copy that is stored below, so the added sentences show in the
            // capabilities list while the handler's own descriptor stays as it was.
            operation.description += command_job_sentences;
        }
    }
    // Both duplicate checks come before either map is touched, so a refusal leaves no
    // half-registered feature.
    if (handlers_.contains(descriptor.id)) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Duplicate feature id"));
    }
    std::set<std::string_view> names;
    for (const auto& operation : descriptor.operations) {
        if (!names.insert(operation.name).second) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, "Duplicate operation id"));
        }
    }
    // Copied out because the descriptor itself is moved into its map below.
    const std::string id = descriptor.id;
    handlers_.emplace(id, std::move(handler));
    descriptors_.emplace(id, std::move(descriptor));
    return {};
}

std::expected<std::shared_ptr<FeatureHandler>, ApplicationError> OperationRegistry::feature_handler(
    std::string_view id) const {
    const auto found = handlers_.find(id);
    if (found == handlers_.end()) {
        return std::unexpected(unknown_feature(id));
    }
    return found->second;
}

std::expected<const FeatureDescriptor*, ApplicationError> OperationRegistry::feature_descriptor(
    std::string_view id) const {
    const auto found = descriptors_.find(id);
    if (found == descriptors_.end()) {
        return std::unexpected(unknown_feature(id));
    }
    // Points into the map, so it is valid only while the registry and this entry exist.
    return &found->second;
}

const std::expected<std::string, ApplicationError>& OperationRegistry::capabilities_json() const {
    std::call_once(capabilities_once_, [this] {
        std::string out = "[";
        for (const auto& [id, descriptor] : descriptors_) {
            // Size 1 means just the opening bracket, so the first entry gets no comma.
            if (out.size() > 1) {
                out += ',';
            }
            telemetry::json::append_json(out, to_json(descriptor));
            if (out.size() > capabilities_limit) {
                break;  // the outcome is already decided
            }
        }
        out += ']';
        capabilities_ = keep_within_limit(std::move(out), capabilities_limit);
    });
    return capabilities_;
}

}  // namespace kelvanor::application
