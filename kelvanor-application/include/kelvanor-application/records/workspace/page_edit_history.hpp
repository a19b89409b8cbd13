#pragma once

// Undo and redo of the workspace's page actions: the edits an action made, the
// way back, and applying a recorded list to the current pages.

#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/workspace/page_edits.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"

namespace kelvanor::application::records::workspace {

// A select edit when the active page differs; per page in its order before, a
// rename edit when the name differs and then a configure edit holding only the
// differing settings; a reorder edit when the order of identities differs.
std::vector<PageEdit> build_page_edits(const WorkspaceState& before, const WorkspaceState& after);

// Every edit with `before` and `after` exchanged, `target` kept, in reverse order.
std::vector<PageEdit> reverse_page_edits(const std::vector<PageEdit>& edits);

// What a history entry keeps: the edits as built, the way back, and the size,
// the byte lengths of both lists written as compact JSON text.
struct PageEditEntry {
    std::vector<PageEdit> forward;
    std::vector<PageEdit> backward;
    std::size_t size_bytes = 0;
};
PageEditEntry record_page_edits(std::vector<PageEdit> edits);

// No widths, or three that are finite, above zero and at most 4096 rem.
bool valid_column_widths(const std::optional<std::array<float, 3>>& widths);

// At most 256 bytes, not blank, no control characters (below 32, 127 to 159).
bool is_valid_page_name(std::string_view name);

// Why an edit list is applied: its first commit, or an undo or redo of a
// recorded one. Each tells a page that no longer matches in its own words.
enum class PageEditPurpose {
    commit,    // "A page changed or is being edited. Inspect it before retrying."
    recovery,  // "The affected page changed after this assistant action. Its recovery was not
               // applied."
};

// Checks every edit against the current pages before anything changes, then
// gives the pages with each edit's `after` applied; the first edit that no
// longer matches ends it with a conflict and nothing is applied.
std::expected<WorkspaceState, ApplicationError> apply_page_edits(
    const WorkspaceState& current, const std::vector<PageEdit>& edits,
    PageEditPurpose purpose = PageEditPurpose::recovery);

}  // namespace kelvanor::application::records::workspace
