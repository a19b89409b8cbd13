#include "kelvanor-desk-model/state/workspace_file_check.hpp"

#include <fstream>
#include <sstream>
#include "kelvanor-desk-model/state/workspace_document.hpp"

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/workspace_document_record.hpp"
#include "telemetry-lib/util/json_form.hpp"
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
    const auto name = document.find("name");
    if (name == document.end())
        return std::unexpected(
            WorkspaceFileError::damaged(telemetry::json::missing_field("name").message));
    if (!name->is_string())
        return std::unexpected(
            WorkspaceFileError::damaged(telemetry::json::invalid_type(*name, "a string").message));
    return {};
}

namespace {

// The pages are kept unread in the document until the window builds them; a file whose pages
// do not read is damaged as a whole, so that it is set aside before a save can write over the
// pages that did not open.
std::expected<void, std::string> read_layout_pages(const Json& document) {
    const auto layout = document.find("layout");
    if (layout == document.end() || layout->is_null())
        return {};  // written without a window that held pages
    using Layout = application::Record<application::records::pages::WorkspaceLayout>;
    if (auto read = application::read_value<Layout>(*layout); !read)
        return std::unexpected(std::move(read.error()));
    return {};
}

}  // namespace

std::expected<Json, WorkspaceFileError> parse_workspace_document(std::string_view bytes) {
    // A key given twice is the document reader's to refuse, as damage, in its own words.
    auto document = telemetry::json::read_json(
        bytes, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
    if (!document)
        return std::unexpected(WorkspaceFileError::not_workspace());
    if (auto checked = check_workspace_file(*document); !checked)
        return std::unexpected(std::move(checked.error()));
    if (auto read =
            application::read_value<application::Record<WorkspaceDocumentRecord>>(*document);
        !read)
        return std::unexpected(WorkspaceFileError::damaged(read.error()));
    if (auto pages = read_layout_pages(*document); !pages)
        return std::unexpected(WorkspaceFileError::damaged(pages.error()));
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
