#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::mcp {

// One built-in skill: its name and its Markdown document (front matter first).
struct SkillDocument {
    std::string_view name;
    std::string_view text;
};

// The eight skills, in the order of every list built from them; the first is
// the base skill that the role and authoring workflows carry before their own.
const std::array<SkillDocument, 8>& skill_texts();

// The reference documents served beside the skills.
std::string_view sdk_readme_text();
std::string_view sdk_definitions_text();
std::string_view cli_reference_text();

// The rest of the first line that begins with "description: " (a carriage
// return before the line feed is no part of the line), or "Kelvanor workflow".
std::string skill_description(std::string_view document);

// The text of a workflow prompt: the version header, then the CLI document
// alone or the base document (followed by the named skill's for the six role
// and authoring skills), then the closing paragraph. Empty for any name that
// is not exactly one of the eight.
std::optional<std::string> compose_workflow_text(std::string_view name);

}  // namespace kelvanor::mcp
