#pragma once
// The "layout_configuration" feature: `read_page` answers one page's saved configuration
// exactly as the published workspace holds it, in an envelope naming the page, the workspace
// revision and the snapshot it came from, with a SHA-256 over the configuration's compact JSON.
// With detail "summary" it answers the summarized configuration instead (sources replaced by
// revisions, the page's scripts listed with their status against the script library), which
// cannot be loaded again. A published read: one coherent snapshot, nothing changed.

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::desk::root {

// The full form is answered up to 512 KiB of configuration (exactly the limit is accepted); the
// summary reads configurations up to 64 MiB and answers up to 512 KiB in all.
inline constexpr std::size_t full_configuration_limit = 524'288;
inline constexpr std::size_t summarized_configuration_limit = 67'108'864;
inline constexpr std::size_t summary_answer_limit = 524'288;

application::FeatureDescriptor describe_layout_configuration_feature();

// The answer of `read_page` from the arguments, the published workspace document and the
// snapshot that holds it (its identity, the pages' saved records beside the document, and the
// script library for the summary).
application::Outcome read_page_configuration(application::Json arguments,
                                             const application::Json& workspace,
                                             const application::PublishedSnapshot& snapshot);

class LayoutConfigurationFeature : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    bool capability_flag() const override { return true; }
    application::Outcome read(const application::Json& document,
                              application::Json arguments) const override;
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;
};

}  // namespace kelvanor::desk::root
