#pragma once

// The feature `settings_navigation`: whether the Settings dialog is open, for
// which page and on which tab (`inspect`), and opening it on a tab or closing
// it (`open`, `close`). It changes no preference and records nothing for
// undo; the desktop program carries out the staged navigation target (the
// tab, or "close") on the UI thread after checking the admission again.
//
// Refusals: "Unknown settings navigation operation."; the reader's text; a
// stale revision, conflict "The object changed; inspect it before retrying.";
// another modal dialog open, busy (250 ms) "Finish the other open dialog
// before navigating Settings."; nothing published yet, busy (250 ms)
// "Settings navigation publication is pending."; a newer native state not yet
// published, unless the read allows older, busy (250 ms) "Newer Settings
// navigation awaits publication.".

#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// What a staged navigation carries to the UI side: a tab to show, or none to close.
struct SettingsNavigationTarget {
    std::optional<records::settings_navigation::Tab> tab;
};

std::expected<void, ApplicationError> check_settings_navigation_admission(
    const records::settings_navigation::View& view, std::uint64_t expected_revision);

class SettingsNavigationFeature : public FeatureHandler {
  public:
    // `latest` is the newest native navigation revision; without one every
    // publication counts as the latest.
    explicit SettingsNavigationFeature(SharedLatestRevision latest = nullptr)
        : latest_(std::move(latest)) {}

    FeatureDescriptor descriptor() const override;
    // `inspect`: the published View with its revision, the latest revision
    // and its freshness.
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;

  private:
    SharedLatestRevision latest_;
};

}  // namespace kelvanor::application
