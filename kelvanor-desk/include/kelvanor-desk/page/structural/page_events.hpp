#pragma once
// The "page_events" feature: a page's event detectors and the event markers drawn over its plots.
// `inspect` shows the detectors (identity, library reference, embedded copy, arguments, enabled
// state) and the marker settings; `configure_markers`, `add_detector` (a library event script
// bound at its exact revision), `configure_detector` (enabled, or a new bound script),
// `remove_detector` and `reorder_detectors` change them, revision-checked and staged as the page
// before and after (the assistant's undo record), noting whether the page's detectors must restart.

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"
#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

struct PageEventsEdit {
    Version before{};
    Version after{};
    bool invalidate_detectors = false;
    // The script library a detector's script was bound in; none when the change bound no
    // script, and for a change replayed from its record, which carries its scripts whole.
    LibraryScripts library{};
    // The page's configuration as the publication the change was read from carried it; none
    // for a change replayed from its record.
    std::shared_ptr<const PageForm> configuration{};
    friend bool operator==(const PageEventsEdit&, const PageEventsEdit&) = default;

    PageEventsEdit inverse() const {
        return {.before = after, .after = before, .invalidate_detectors = invalidate_detectors};
    }
};

// What `inspect` reports of each detector's script, in detector order: {"detector", "script",
// "status" ("available", "invalid", "unavailable" or "embedded"), "script_revision",
// "embedded_revision"}. `library` is the published script library, null when none is published.
Json describe_detector_scripts(const Json& events, const Json& library);

Json page_events_edit_to_json(const PageEventsEdit& edit);
std::expected<PageEventsEdit, ApplicationError> decode_page_events_edit(Json value);

class PageEventsFeature : public structural::PageRecordFeature {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    application::Outcome read_published(std::string_view operation, const Json& document,
                                        const application::SnapshotRef& snapshot,
                                        Json arguments) const override;
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const Json& document, application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk::structural
