#pragma once

// The feature `scripts_window`: where the user is in the Scripts window
// (`inspect`, from the view the window publishes), switching its library tab
// (`select_tab`) and opening a published script in its editor
// (`open_editor`). It never opens the window, leaves or replaces an editor,
// or changes text, and records nothing for undo; the window carries out the
// staged command on the UI thread after checking the same preconditions
// against its current state.
//
// Refusals: "Unknown Scripts navigation operation."; the reader's text; a
// stale revision, conflict "The object changed; inspect it before retrying.";
// no window, unavailable "Open Scripts in Kelvanor first. Creating a native
// window cannot meet the assistant UI budget." (required_action
// open_scripts_window); an editor showing, busy (250 ms) "Return to the script
// library in Kelvanor before assistant navigation. The open editor is
// preserved." (required_action return_to_script_library, unsaved_changes);
// invalid_arguments "Use a normalized library-relative path and its SHA-256
// script revision."; nothing published yet, busy (250 ms) "Scripts navigation
// publication is pending."; a newer window state not yet published, unless
// the read allows older, busy (250 ms) "Newer Scripts navigation awaits
// publication.".

#include <variant>

#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// What a staged navigation carries to the Scripts window.
using ScriptsNavigationCommand =
    std::variant<records::script_navigation::SelectTab, records::script_navigation::OpenEditor>;

std::expected<void, ApplicationError> check_navigation_preconditions(
    const records::script_navigation::View& view, std::uint64_t expected_revision);

// The request's command, checked against the published view.
ChangeOutcome prepare_scripts_navigation(const Json& view, MutationRequest request);

class ScriptsWindowFeature : public FeatureHandler {
  public:
    // `latest` is the newest navigation revision of the window; without one
    // every publication counts as the latest.
    explicit ScriptsWindowFeature(SharedLatestRevision latest = nullptr)
        : latest_(std::move(latest)) {}

    FeatureDescriptor descriptor() const override;
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;

  private:
    SharedLatestRevision latest_;
};

}  // namespace kelvanor::application
