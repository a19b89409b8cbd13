#pragma once
// The application settings as the assistant side sees them: the published area "app_settings"
// (revision, settings, keyboard shortcuts) and the feature "app_settings" with its published
// read "inspect". The staged changes (font size, unit set, vehicle geometry) are prepared
// against the revision this area publishes.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"

namespace kelvanor::desk {

inline constexpr const char* app_settings_pending_message = "Settings publication is pending.";
inline constexpr const char* app_settings_newer_message =
    "Newer general settings await publication.";
inline constexpr const char* app_settings_unknown_operation_message =
    "Unknown general settings operation.";
inline constexpr const char* font_size_changed_message =
    "Font size changed after this action; recovery was not applied.";

struct FontArguments {
    std::uint64_t expected_revision = 0;
    FontSizeVariant font_size = FontSizeVariant::Medium;
    static const application::RecordSpec<FontArguments>& spec();
};

// The area as the UI thread copies it for publication; written away from that thread.
struct AppSettingsCapture {
    std::uint64_t revision = 0;
    AppSettings settings;
};
AppSettingsCapture capture_app_settings(const kui::App& app);

// The published value: {"revision", "settings", "keyboard_shortcuts"}; the shortcut table is
// the key-override store's (an object of sorted names to arrays of key texts).
application::Json publish_app_settings(const AppSettingsCapture& capture,
                                       const application::Json& keyboard_shortcuts);

// (revision, settings) of a published value.
std::expected<std::pair<std::uint64_t, AppSettings>, application::ApplicationError>
read_published_app_settings(const application::Json& published);

// A font size change prepared against the published settings revision.
struct FontSizeChange {
    std::uint64_t revision = 0;
    FontSizeVariant before = FontSizeVariant::Medium;  // the size current when it was prepared
    FontSizeVariant font_size = FontSizeVariant::Medium;
    // The workspace's layout revision the change (or its undo or redo) was prepared against.
    std::optional<std::uint64_t> workspace_revision{};
};

// The font change re-lays out every open window in one commit: beyond this many, the assistant
// asks the person to close some first.
inline constexpr std::size_t font_change_window_limit = 8;

// "set_font_size" against the published value: the arguments decode, and both the revision they
// expect and the request's own (when it carries one) are the published one (else the shared
// revision conflict).
std::expected<FontSizeChange, application::ApplicationError> prepare_font_size_change(
    application::Json arguments, const application::Json& published,
    std::optional<std::uint64_t> request_revision = std::nullopt);

// Undo or redo of a font size change, from its recorded edit: refused when the current size is
// no longer the edit's "before"; no revision is compared.
std::expected<FontSizeChange, application::ApplicationError> prepare_font_size_recovery(
    application::Json recorded, const application::Json& published);

// UI thread: the revision conflict when the settings moved since the preparation.
std::optional<application::ApplicationError> font_size_revision_refusal(
    const FontSizeChange& change, const kui::App& app);
// UI thread: refuses when the settings moved since the preparation; whether the size changed.
std::expected<bool, application::ApplicationError> commit_font_size_change(
    const FontSizeChange& change, kui::App& app);

class AppSettingsFeature final : public application::FeatureHandler {
  public:
    explicit AppSettingsFeature(std::shared_ptr<std::atomic<std::uint64_t>> revision)
        : revision_(std::move(revision)) {}
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override {
        return std::string(app_settings_area);
    }
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;
    // Stages "set_font_size": the change rides along as a FontSizeChange.
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    // Undo or redo of "set_font_size", within the same workspace bound as the change.
    application::ChangeOutcome recover_from_snapshot(
        const application::PublishedSnapshot& snapshot,
        application::RecoveryRecord record) const override;

  private:
    std::shared_ptr<std::atomic<std::uint64_t>> revision_;
};

}  // namespace kelvanor::desk
