#pragma once
// The assistant's switch between the metric and imperial display units: the feature
// `unit_system` with its one operation `set`. The unit system changes only through a staged
// change prepared against the `app_settings` revision the caller inspected, and such a change
// can be recovered (switched back) while nobody has changed the unit system since.
//
// The staging itself (replacing plot and widget caches before the visible switch, and the
// commit) is the settings state's; this adapter decodes, checks revisions and hands over.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/util/unit_set.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace kelvanor::desk::settings_units {

using application::ApplicationError;
using application::Json;

struct Arguments {
    std::uint64_t expected_revision = 0;
    UnitSet unit_set = UnitSet::Metric;
    static const application::RecordSpec<Arguments>& spec();
};

// A recorded change of the unit system.
struct Edit {
    UnitSet before = UnitSet::Metric;
    UnitSet after = UnitSet::Metric;
    static const application::RecordSpec<Edit>& spec();
    friend bool operator==(const Edit&, const Edit&) = default;
};

// What a preparation is asked: the feature and operation texts (not read here), the arguments
// and the revision the request carries.
struct PreparationRequest {
    std::string feature;
    std::string operation;
    Json arguments;
    std::uint64_t revision = 0;
};

// A recovery: the request and the recorded reverse edit of the action it undoes.
struct RecoveryRequest {
    PreparationRequest request;
    Json recorded_edit;
};

// The published `app_settings` as far as units go.
struct AppSettingsView {
    std::uint64_t revision = 0;
    UnitSet unit_set = UnitSet::Metric;
};

struct StagedUnitChange {
    PreparationRequest request;
    Edit forward;
    Edit reverse;
};

// What the settings state provides for the change.
class UnitSystemStaging {
  public:
    virtual ~UnitSystemStaging() = default;
    // Fails with busy 250 ms "Settings publication is pending." while no revision is published.
    virtual std::expected<AppSettingsView, ApplicationError> describe_app_settings_publication(
        const application::PublishedSnapshot& states) const = 0;
    // Reads the workspace publication and may refuse (busy or limit_exceeded); otherwise binds
    // the commit to the request's revision and the workspace revision.
    virtual std::expected<StagedUnitChange, ApplicationError> stage(
        const application::PublishedSnapshot& states, PreparationRequest request, Edit forward,
        Edit reverse) const = 0;
};

inline constexpr const char* unit_system_feature_id = "unit_system";
inline constexpr const char* unit_system_area = "app_settings";
inline constexpr const char* unit_system_changed_message =
    "The unit system changed after this action.";
inline constexpr const char* unit_system_mutation_refusal =
    "A coherent layout and preferences snapshot is required.";
inline constexpr std::uint64_t unit_system_retry_after_ms = 250;

// The adapter holds nothing: every answer comes from its inputs.
class UnitSystemFeature final : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return unit_system_area; }
    // The published value, unchanged; the arguments are not read.
    application::Outcome read(const Json& document, Json arguments) const override;
    // Every change outside the staged path is refused.
    application::ChangeOutcome mutate_publication(
        const Json& document, application::MutationRequest request) const override;

    // "set" staged against the published settings, and its recovery: the preparation rides along
    // to the UI thread's commit.
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;

    std::expected<StagedUnitChange, ApplicationError> prepare(
        const application::PublishedSnapshot& states, const UnitSystemStaging& staging,
        PreparationRequest request) const;
    std::expected<StagedUnitChange, ApplicationError> prepare_recovery(
        const application::PublishedSnapshot& states, const UnitSystemStaging& staging,
        RecoveryRequest request) const;
};

}  // namespace kelvanor::desk::settings_units
