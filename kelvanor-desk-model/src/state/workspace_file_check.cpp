#include "kelvanor-desk-model/state/workspace_file_check.hpp"

#include <fstream>
#include <sstream>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_document_record.hpp"
#include "kelvanor-desk-model/state/workspace_settings.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// A version as written: an integer of at least zero, never 1.0, 1e0, -1 or "1".
std::optional<std::uint64_t> written_version(const Json& version) {
    if (version.is_number_unsigned())
        return version.get<std::uint64_t>();
    if (version.is_number_integer() && version.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(version.get<std::int64_t>());
    return std::nullopt;
}

std::expected<std::string, std::string> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::unexpected(std::string("the file could not be read"));
    return std::move(bytes).str();
}

bool settings_brought_up_to_date(const Json& document) {
    const auto settings = document.find("settings");
    return settings != document.end() && with_current_script_settings(*settings) != *settings;
}

}  // namespace

WorkspaceFileError WorkspaceFileError::not_workspace() {
    return {.kind = Kind::not_workspace, .message = "This is not a Kelvanor workspace file."};
}

WorkspaceFileError WorkspaceFileError::needs_newer_version() {
    return {.kind = Kind::needs_newer_version,
            .message = "This workspace needs a newer version of Kelvanor."};
}

WorkspaceFileError WorkspaceFileError::damaged(std::string_view reader_error) {
    return {.kind = Kind::damaged,
            .message = "The workspace file is damaged: " + std::string(reader_error)};
}

std::expected<void, WorkspaceFileError> check_workspace_file(const Json& document) {
    if (!document.is_object())
        return std::unexpected(WorkspaceFileError::not_workspace());
    const auto format = document.find("format");
    if (format == document.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != workspace_format)
        return std::unexpected(WorkspaceFileError::not_workspace());
    const auto version = document.find("version");
    const auto number = version == document.end() ? std::nullopt : written_version(*version);
    if (!number)
        return std::unexpected(WorkspaceFileError::not_workspace());
    if (*number > workspace_document_version)
        return std::unexpected(WorkspaceFileError::needs_newer_version());
    return {};
}

std::expected<void, WorkspaceFileError> accept_workspace_document(const Json& document) {
    return accept_workspace_document(document, std::nullopt);
}

std::expected<void, WorkspaceFileError> accept_workspace_document(
    const Json& document, std::optional<std::string_view> text) {
    if (auto checked = check_workspace_file(document); !checked)
        return checked;
    // The pages are read with the rest: a file whose pages do not read is damaged as a whole,
    // so that it is set aside before a save can write over the pages that did not open.
    if (workspace_document_reads(document))
        return {};
    auto read = read_workspace_document_record(document);
    if (read)
        return {};
    // Read from the file's text, the fault names the line and column where it lies. Script
    // settings of an earlier form are brought to the current one before the value is read; the
    // text holds them as they were, so their document keeps the value's message alone.
    std::string message = std::move(read.error());
    if (text && !settings_brought_up_to_date(document))
        message = application::with_text_position<application::Record<WorkspaceDocumentRecord>>(
            std::move(message), *text);
    return std::unexpected(WorkspaceFileError::damaged(message));
}

std::expected<Json, WorkspaceFileError> parse_workspace_document(std::string_view bytes) {
    // A key given twice is the document reader's to refuse, as damage, in its own words.
    auto document = telemetry::json::read_json(
        bytes, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
    if (!document)
        return std::unexpected(WorkspaceFileError::not_workspace());
    if (auto accepted = accept_workspace_document(*document, bytes); !accepted)
        return std::unexpected(std::move(accepted.error()));
    (*document)["version"] = workspace_document_version;
    return std::move(*document);
}

std::expected<Json, WorkspaceFileError> read_workspace_file(const std::filesystem::path& folder,
                                                            std::string_view id) {
    auto bytes = read_bytes(workspace_file(folder, id));
    if (!bytes)
        return std::unexpected(WorkspaceFileError{.kind = WorkspaceFileError::Kind::unreadable,
                                                  .message = bytes.error()});
    return parse_workspace_document(*bytes);
}

}  // namespace kelvanor::desk
