#pragma once

// The nine settings features, one per kind of object with settings of its
// own (plot axes, plot traces and seven kinds of widget). Each lists its
// objects from the published workspace settings document (`inspect`) and
// changes the supplied settings of one object (`configure`), revision-checked
// and validated, as a staged change with its inverse for undo and redo.

#include <memory>
#include <string_view>
#include <vector>

#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// What a target's settings record supplies, in JSON terms: the record read
// from JSON and written back whole (all members, in order), its limits, its
// schema and its default record.
struct SettingsChange;

struct SettingsTarget {
    std::string_view id;
    std::string_view description;
    bool capture = false;
    std::expected<Json, std::string> (*normalize)(const Json& settings) = nullptr;
    std::expected<void, ApplicationError> (*validate)(const Json& normalized) = nullptr;
    SchemaType (*schema)() = nullptr;
    Json (*defaults)() = nullptr;
    // A recorded change read whole, its two settings by the target's record where they stand.
    std::expected<SettingsChange, std::string> (*read_change)(Json recorded) = nullptr;
};

// The nine targets in their published order.
const std::vector<SettingsTarget>& settings_targets();

// The staged change of one object's settings: target, before, after and the
// names of the settings that changed, in the order they were supplied.
struct SettingsChange {
    Uuid target;
    Json before;
    Json after;
    std::vector<std::string> fields;
};

// {"target", "before", "after", "fields"}.
Json to_json(const SettingsChange& change);

// The object's configuration object in the published document, or `not_found`
// "Object settings are unavailable or the object no longer exists.".
std::expected<const Json*, ApplicationError> locate_object_settings(const Json& document,
                                                                    std::string_view target,
                                                                    const Uuid& object);

class SettingsFeature : public FeatureHandler {
  public:
    explicit SettingsFeature(const SettingsTarget& target) : target_(target) {}

    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    Outcome read_operation(std::string_view operation, const Json& document,
                           Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    // Replays a recorded change while every listed setting still holds the
    // value the change expects.
    ChangeOutcome recover_publication(const Json& document, RecoveryRecord record) const override;

  private:
    const SettingsTarget& target_;
};

// One feature per target.
std::vector<std::shared_ptr<FeatureHandler>> make_settings_features();

}  // namespace kelvanor::application
