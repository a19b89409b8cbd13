#pragma once
// The index of the workspace store (`index.json` beside the workspace documents): the workspaces
// in list order by id and name, and the id of the one that was open last.
//
// The index is read as `{"active": ..., "workspaces": [...]}` or as the pair `[active,
// workspaces]`, both keys optional; each entry as `{"id": ..., "name": ...}` or as the pair `[id,
// name]`. Unknown keys are skipped. A key given twice, an entry without its id or name,
// `workspaces` given as null, or anything after the value but white space makes the whole index
// unreadable. The index is written indented by two spaces, without a newline after the closing
// brace.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::desk {

struct WorkspaceEntry {
    std::string id;
    std::string name;
    static const application::RecordSpec<WorkspaceEntry>& spec();
    friend bool operator==(const WorkspaceEntry&, const WorkspaceEntry&) = default;
};

struct WorkspaceIndex {
    std::optional<std::string> active{};
    std::vector<WorkspaceEntry> workspaces{};
    static const application::RecordSpec<WorkspaceIndex>& spec();
    friend bool operator==(const WorkspaceIndex&, const WorkspaceIndex&) = default;
};

// 1 to 64 bytes, each an ASCII letter, an ASCII digit or "-": an id that names a file safely.
bool is_valid_workspace_id(std::string_view id);
// A random (version 4) UUID as 32 lowercase hexadecimal digits.
std::string new_workspace_id();

std::expected<WorkspaceIndex, std::string> read_workspace_index(std::string_view bytes);
std::string write_workspace_index(const WorkspaceIndex& index);

}  // namespace kelvanor::desk
