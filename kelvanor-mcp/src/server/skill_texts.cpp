/*
 * Keeps the embedded workflow documents in a table and composes the text of a workflow from them.
 * The first table entry doubles as the shared base that is placed before the other workflows,
 * except the command-line one, which stands alone. A workflow's one-line description is read out
 * of its document.
 */
#include "kelvanor-mcp/server/skill_texts.hpp"

#include "kelvanor-mcp/server/server_identity.hpp"

namespace kelvanor::mcp {
namespace documents {
// Embedded from the files under documents/ at build time.
extern const std::string_view kelvanor_md;
extern const std::string_view kelvanor_math_channels_md;
extern const std::string_view kelvanor_event_scripts_md;
extern const std::string_view kelvanor_engineer_md;
extern const std::string_view kelvanor_driver_md;
extern const std::string_view kelvanor_coach_md;
extern const std::string_view kelvanor_present_analysis_md;
extern const std::string_view kelvanor_cli_md;
extern const std::string_view README_md;
extern const std::string_view kelvanor_d_luau;
extern const std::string_view commands_md;
}  // namespace documents

namespace {

// Used both for the table entry and for the branch in `compose_workflow_text`, so the special case
// follows the entry if the name changes.
constexpr std::string_view cli_skill_name = "kelvanor-cli";
constexpr std::string_view description_prefix = "description: ";
constexpr std::string_view fallback_description = "Kelvanor workflow";

constexpr std::string_view cli_closing =
    "\n\nThe complete command reference is available as MCP resource "
    "kelvanor://cli/commands.md. If no task was supplied, ask what the user wants to do.\n";
constexpr std::string_view general_closing =
    "\n\nThe callback SDK references are available as MCP resources kelvanor://sdk/README.md "
    "and kelvanor://sdk/kelvanor.d.luau. Discover tools and inspect context before using this "
    "workflow. If no task was supplied, ask what the user wants to do; loading a workflow "
    "alone does not authorize workspace changes.\n";

}  // namespace

// Order matters: `compose_workflow_text` takes the first entry as the base text, so the general
// document must stay in front. The size is part of the return type and has to change with the
// number of entries.
const std::array<SkillDocument, 8>& skill_texts() {
    // Filled on the first call, so the views are not copied during the unordered start-up of
    // separate source files. The one array is returned each time, which lets callers compare
    // entries by address.
    static const std::array<SkillDocument, 8> table = {{
        {"kelvanor", documents::kelvanor_md},
        {"kelvanor-math-channels", documents::kelvanor_math_channels_md},
        {"kelvanor-event-scripts", documents::kelvanor_event_scripts_md},
        {"kelvanor-engineer", documents::kelvanor_engineer_md},
        {"kelvanor-driver", documents::kelvanor_driver_md},
        {"kelvanor-coach", documents::kelvanor_coach_md},
        {"kelvanor-present-analysis", documents::kelvanor_present_analysis_md},
        {cli_skill_name, documents::kelvanor_cli_md},
    }};
    return table;
}

std::string_view sdk_readme_text() {
    return documents::README_md;
}
std::string_view sdk_definitions_text() {
    return documents::kelvanor_d_luau;
}
std::string_view cli_reference_text() {
    return documents::commands_md;
}

// Returns the rest of the first line that starts with the prefix, wherever it stands in the
// document: "description: Lap review\r\n" gives "Lap review". An indented line does not match, and
// without a match the fallback text is returned.
std::string skill_description(std::string_view document) {
    while (!document.empty()) {
        const auto end = document.find('\n');
        std::string_view line = document.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(description_prefix)) {
            return std::string(line.substr(description_prefix.size()));
        }
        // Must come before the removal below: `npos + 1` wraps to 0, so nothing would be removed
        // and the loop would never end.
        if (end == std::string_view::npos) {
            break;
        }
        document.remove_prefix(end + 1);
    }
    return std::string(fallback_description);
}

// Returns nullopt for a name that is not in the table; names must match exactly, including case.
std::optional<std::string> compose_workflow_text(std::string_view name) {
    const auto& table = skill_texts();
    const SkillDocument* skill = nullptr;
    for (const auto& entry : table) {
        if (entry.name == name) {
            skill = &entry;
        }
    }
    if (skill == nullptr) {
        return std::nullopt;
    }
    const std::string header = "Kelvanor workflow version " + std::string(skills_version) + ".\n\n";
    const std::string_view base = table.front().text;
    std::string text;
    if (skill->name == cli_skill_name) {
        text.reserve(header.size() + skill->text.size() + cli_closing.size());
        text.append(header).append(skill->text).append(cli_closing);
    } else if (skill == &table.front()) {
        // The general workflow is itself the base, so it is appended once; the branch below would
        // repeat the whole document.
        text.reserve(header.size() + base.size() + general_closing.size());
        text.append(header).append(base).append(general_closing);
    } else {
        // The 2 counts the "\n\n" between the documents, so the reservation equals the final
        // length and the appends need no regrowth.
        text.reserve(header.size() + base.size() + 2 + skill->text.size() + general_closing.size());
        text.append(header).append(base).append("\n\n").append(skill->text).append(general_closing);
    }
    return text;
}

}  // namespace kelvanor::mcp
