#pragma once
// The "widgets" feature: `create` builds a widget of a registered kind from partial settings and
// channels into an existing widget row or a new one, `remove` takes a widget off its row (the
// row too when it was the row's only widget), `duplicate` places a copy with fresh identities
// right after it, the row's widths making room, and `kinds` lists the widget kinds. Each change
// is revision-checked against the published workspace and staged as the page before and after;
// the widget edit between them is the assistant's recovery entry.

#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"
#include "kelvanor-desk/page/structural/widget_edit.hpp"

namespace kelvanor::desk::structural {

// The page before and after, which the construction builds, and the edit that leads from one to
// the other, which the assistant's undo and redo replay.
struct WidgetChange {
    Uuid widget{};
    std::vector<Version> before{};  // the page
    std::vector<Version> after{};
    WidgetEdit edit{};
    // The script library a created widget's scripts were resolved in; none when it names none.
    LibraryScripts library{};
    friend bool operator==(const WidgetChange&, const WidgetChange&) = default;
};

class WidgetCommandsFeature : public structural::PageRecordFeature {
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
