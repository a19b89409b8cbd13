#pragma once
// The names of workspaces: white space (Unicode's) collapsed to single spaces, at most 80
// characters, and unique in the list without regard to letter case (Unicode's full lower-case
// mapping, not only ASCII's), a taken name getting " 2", " 3" ... added.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/persistence/workspace_index.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t max_workspace_name_characters = 80;

// The words of the text joined by one space and cut to 80 characters; none when no word is left.
std::optional<std::string> normalize_workspace_name(std::string_view text);

// Whether an entry other than `except` has the name in any letter case.
bool workspace_name_taken(const std::vector<WorkspaceEntry>& entries, std::string_view name,
                          std::optional<std::string_view> except = std::nullopt);

// The normalized name ("Default" when none), numbered when taken; a numbered name is not cut again.
std::string unique_workspace_name(std::string_view name, const std::vector<WorkspaceEntry>& entries,
                                  std::optional<std::string_view> except = std::nullopt);

// The full lower-case mapping of the text, for comparing and ordering names.
std::string lower_case_name(std::string_view name);

}  // namespace kelvanor::desk
