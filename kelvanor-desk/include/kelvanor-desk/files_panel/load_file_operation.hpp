#pragma once
// The assistant's `load_file` operation, which the desktop program adds to the `imports`
// feature: a local telemetry file, named by its absolute path, is loaded into the files panel
// exactly as the Load Data dialog loads it. The command is checked against the published
// workspace revision, and answered once the outing is in the panel (or with the reader's error,
// when nothing was added).

#include <filesystem>

#include "kelvanor-application/features/imports_feature.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct LoadFileCommand {
    std::filesystem::path path;
};

class DeskImportsFeature : public application::ImportsFeature {
  public:
    using ImportsFeature::ImportsFeature;
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
};

// Registers the "imports" feature's commit.
void add_load_file_adapter(kui::App& app);

}  // namespace kelvanor::desk
