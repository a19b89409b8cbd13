#pragma once
// The workspace document as one record: its reader, its writer and its schema come from the one
// declaration. Keys in order: `format`, `version`, `name`, `layout`, `settings`, `x_axis`,
// `track` (left out when none; null reads as none), `outings` (left out when empty) and `laps`;
// every member but the first three may be absent and takes its default, unknown keys are
// skipped. The top level's own checks (format, version, name) come first, in
// check_workspace_file; the pages of `layout` are read by the views that show them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-desk-model/state/workspace_settings.hpp"

namespace kelvanor::desk {

enum class XAxis { track_distance, laptime, distance };
const application::UnitEnumSpec& unit_enum_spec(XAxis);

struct WorkspaceDocumentRecord {
    std::string format{};
    std::uint32_t version = 1;
    std::string name{};
    // The saved pages with the active one. Null (left out when written, never read): the
    // built-in layout of a new workspace.
    Json layout = nullptr;
    WorkspaceSettings settings{};
    XAxis x_axis = XAxis::track_distance;
    std::optional<application::records::workspace_document::WorkspaceTrack> track{};
    std::vector<application::records::workspace_document::WorkspaceOuting> outings{};
    application::records::workspace_document::WorkspaceLaps laps{};
    static const application::RecordSpec<WorkspaceDocumentRecord>& spec();
};

// Reads a document whose top level check_workspace_file has accepted, the script settings of
// earlier versions brought to the current form first; the error is the reader's message.
std::expected<WorkspaceDocumentRecord, std::string> read_workspace_document_record(
    const Json& document);

// Whether read_workspace_document_record reads the document, found without copying its pages:
// the other members are read from a copy without them, the pages where they lie. False says
// nothing of why (a key given twice is left to the whole read too): the whole read gives the
// reader's message.
bool workspace_document_reads(const Json& document);

}  // namespace kelvanor::desk
