#pragma once
// The top level of a workspace document, checked before anything in it is read or applied: its
// format and its version; then the document as a whole. A document written by a newer program is
// refused as a whole (it may hold what this one cannot keep), so that nothing of it is applied or
// written over.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

inline constexpr std::uint64_t workspace_document_version = 1;

struct WorkspaceFileError {
    enum class Kind { not_workspace, needs_newer_version, damaged, unreadable };
    Kind kind = Kind::not_workspace;
    std::string message;

    static WorkspaceFileError not_workspace();
    static WorkspaceFileError needs_newer_version();
    // The reader's error text after the common opening.
    static WorkspaceFileError damaged(std::string_view reader_error);
};

// Refuses a value that is not an object of the workspace format with a version written as a
// non-negative integer (no fraction, no exponent, no text), and a version above this program's.
std::expected<void, WorkspaceFileError> check_workspace_file(const application::Json& document);

// The top level's check, then the document read as its record, its pages included: a member
// that does not read (the first in the stored order) or a missing `name` is damage.
std::expected<void, WorkspaceFileError> accept_workspace_document(
    const application::Json& document);
// The same for a document parsed from `text`: the damage then names its line and column.
std::expected<void, WorkspaceFileError> accept_workspace_document(
    const application::Json& document, std::optional<std::string_view> text);

// The bytes of a workspace file as a checked document, written back as this program's version.
// Bytes that are not one JSON value are not a workspace.
std::expected<application::Json, WorkspaceFileError> parse_workspace_document(
    std::string_view bytes);

// Reads and parses `<folder>/<id>.kws`; a file that cannot be read gives the system's text.
std::expected<application::Json, WorkspaceFileError> read_workspace_file(
    const std::filesystem::path& folder, std::string_view id);

}  // namespace kelvanor::desk
