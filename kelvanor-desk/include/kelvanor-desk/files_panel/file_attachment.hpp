#pragma once
// An assistant's `load_file` as a staged command: the file prepared by the call is read (by the
// program, or by the analysis worker when the call gave a file revision) while the foreground
// loop waits, and joins the files panel only at the commit. Every step and the commit first run
// the file attachment check against the revisions the call was prepared at and the context the
// first step saw; a refused or cancelled attachment adds nothing.

#include <expected>
#include <memory>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"

namespace kelvanor::desk {

inline constexpr const char* missing_import_preparation_message = "Missing import preparation.";
// The worker's import ended without handing back an outing or a refusal (its loop stopped).
inline constexpr const char* import_closed_without_result_message =
    "Import preparation closed without a result.";

// The staged command's constructor: the request must carry the prepared import (a
// `LoadFileCommand`), else unavailable "Missing import preparation.".
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
prepare_file_attachment(const application::UiCommitRequest& request);

}  // namespace kelvanor::desk
