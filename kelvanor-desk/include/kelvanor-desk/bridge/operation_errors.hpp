#pragma once
// Where the program's operations turn a missing value or a foreign error into the shared error
// record (or, for the managed download job, into its failure text), and the two lookups of the
// detector queries in a page's configuration.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/sealed_input/sealed_input.hpp"
#include "kelvanor-application/uuid.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor::desk {

using application::ApplicationError;

inline constexpr std::uint64_t operation_retry_after_ms = 250;

// The requested detector on the page.
ApplicationError detector_not_configured();
// Window capture without the analysis worker, and before the capture service has started.
ApplicationError capture_worker_unavailable();
ApplicationError capture_service_starting();
// Live device metadata for a session no longer in the live device list.
ApplicationError live_session_gone();
// The managed download job's failure texts.
inline constexpr const char* invalid_download_folder_text =
    "The managed download directory is invalid.";
inline constexpr const char* no_track_definition_download_text =
    "No ready Track Definition download is available.";

// An error text met while a detector query prepared its inputs, and one from talking to an
// assistant client: the message is the text, unchanged.
ApplicationError detector_query_error(std::string_view text);
ApplicationError assistant_client_error(std::string_view text);

// A live context preparation's result, passed through except that `unavailable` while the live
// source's sealed input is still open (not yet incomplete or complete) reports `busy`: the
// boundary is about to be published and a retry will find it.
ApplicationError live_context_error(ApplicationError error,
                                    application::SealedInputStatus sealed_input);

// The first item of the configuration's "events" / "detectors" list whose "id" is a string
// equal to the id in its lower-case hyphenated form; else `detector_not_configured`.
std::expected<const application::Json*, ApplicationError> find_detector(
    const application::Json& configuration, const application::Uuid& id);
// The first entry under "scripts" whose "name" equals `name` byte for byte; none when the name
// or the list is absent or nothing matches.
const application::Json* find_script(const application::Json& configuration,
                                     const std::optional<std::string>& name);

// Bytes that are valid UTF-8 as text; anything else, or none, as none.
std::optional<std::string> text_from_bytes(std::optional<std::span<const std::uint8_t>> bytes);

}  // namespace kelvanor::desk
