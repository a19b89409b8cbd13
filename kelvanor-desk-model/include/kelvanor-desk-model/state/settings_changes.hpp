#pragma once
// The assistant's staged changes of the display unit set and of the vehicle geometry. The
// service side checks the request against the published app_settings revision and records what
// it was prepared against (the value before, the value asked for, the settings revision and the
// published workspace revision); on the UI thread the commit checks that none of it moved and
// that only the main window is open with no live outing, then writes through the settings
// setters. Each change carries the edit that undoes it; a recovery is prepared only while the
// published value is still the one the change left.

#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/app_settings_edits.hpp"
#include "kelvanor-desk-model/state/unit_system_feature.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

inline constexpr const char* display_units_changed_message =
    "Display units changed during preparation.";
inline constexpr const char* unit_workspace_changed_message =
    "The workspace changed during unit preparation.";
inline constexpr const char* missing_unit_preparation_message = "Missing unit preparation.";
inline constexpr const char* missing_geometry_preparation_message =
    "Missing vehicle geometry preparation.";
inline constexpr const char* geometry_layout_changed_message =
    "Layout changed during vehicle geometry preparation.";
inline constexpr const char* geometry_changed_during_message =
    "Vehicle geometry changed during preparation.";
inline constexpr const char* geometry_lap_limit_message =
    "Vehicle geometry changes currently support eight selected laps.";
inline constexpr std::size_t geometry_lap_limit = 8;
inline constexpr const char* geometry_map_limit_message =
    "Vehicle geometry changes currently support eight map widgets.";
inline constexpr std::size_t geometry_map_widget_limit = 8;
inline constexpr const char* vehicle_geometry_feature_id = "vehicle_geometry";

struct UnitChangePreparation {
    std::uint64_t expected_revision = 0;
    std::uint64_t workspace_revision = 0;
    UnitSet before = UnitSet::Metric;
    UnitSet after = UnitSet::Metric;
};

struct GeometryChangePreparation {
    SatelliteViewSettings before{};
    SatelliteViewSettings after{};
    std::uint64_t expected_revision = 0;
    std::uint64_t workspace_revision = 0;
};

// UI thread: the workspace revision a change prepared against the published workspace compares
// with; none without the window's page list.
std::optional<std::uint64_t> layout_revision_now(kui::Window& window, kui::App& app);

// The revision of the published "workspace" document; busy while it is not published, and
// refused past the bound of a context change (context_capacity.hpp).
std::expected<std::uint64_t, application::ApplicationError> published_workspace_revision(
    const application::PublishedSnapshot& snapshot);

// The staging the unit_system feature asks of the settings state.
class AppUnitStaging final : public settings_units::UnitSystemStaging {
  public:
    std::expected<settings_units::AppSettingsView, application::ApplicationError>
    describe_app_settings_publication(const application::PublishedSnapshot& states) const override;
    std::expected<settings_units::StagedUnitChange, application::ApplicationError> stage(
        const application::PublishedSnapshot& states, settings_units::PreparationRequest request,
        settings_units::Edit forward, settings_units::Edit reverse) const override;
};

// The unit change staged for the commit: its preparation rides along, "forward" and "inverse"
// are the edits recovery hands back.
application::ChangeOutcome stage_unit_change(const application::PublishedSnapshot& snapshot,
                                             application::MutationRequest request);
application::ChangeOutcome stage_unit_recovery(const application::PublishedSnapshot& snapshot,
                                               application::RecoveryRecord record);

// UI thread: the settings revision, the unit set and the workspace are still the prepared ones.
std::expected<bool, application::ApplicationError> check_unit_preparation(
    const UnitChangePreparation& preparation, kui::Window& window, kui::App& app);
// UI thread: busy while other windows are open or live outings registered. A unit change checks
// it after its recorded context, so that a context that moved is told first.
std::expected<void, application::ApplicationError> check_unit_change_guard(const kui::App& app);
std::expected<bool, application::ApplicationError> commit_unit_change(
    const UnitChangePreparation& preparation, kui::Window& window, kui::App& app);

// Service side: the geometry change against the published settings, and its recovery.
std::expected<GeometryChangePreparation, application::ApplicationError> prepare_geometry_change(
    const application::PublishedSnapshot& snapshot, application::Json arguments,
    std::optional<std::uint64_t> request_revision);
std::expected<GeometryChangePreparation, application::ApplicationError> prepare_geometry_recovery(
    const application::PublishedSnapshot& snapshot, application::Json recorded);
// UI thread: (settings revision after the commit, whether the geometry changed).
std::expected<std::pair<std::uint64_t, bool>, application::ApplicationError> commit_geometry_change(
    const GeometryChangePreparation& preparation, kui::Window& window, kui::App& app);

// The feature "vehicle_geometry" with its operation "configure".
class VehicleGeometryFeature final : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override {
        return std::string(app_settings_area);
    }
    application::Outcome read(const application::Json& document,
                              application::Json arguments) const override;
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk
