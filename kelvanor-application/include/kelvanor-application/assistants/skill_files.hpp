#pragma once

// The skill documents that teach an assistant to work with the program, and
// the reference files some of them carry, as the plugin folders of the
// assistant clients receive them. The texts are compiled in from the same
// files the MCP server serves, byte for byte.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::application {

// The version of this program, which the skills and every plugin manifest carry.
inline constexpr std::string_view program_version = "1.4.0";

struct SkillDocument {
    std::string_view name;  // also the folder name `skills/<name>/`
    std::string_view text;  // Markdown, front matter first
};

struct ReferenceFile {
    std::string name;
    std::string bytes;
};

// The eight skills in their fixed order: the main skill first, the
// command-line skill last.
const std::array<SkillDocument, 8>& skill_documents();

// The reference files of one skill, in order: the scripting guide and the
// definitions file for the two scripting skills (the same bytes for both), the
// command-line reference and a generated "install.json" naming the
// command-line program beside `application` for the command-line skill, none
// for any other name.
std::vector<ReferenceFile> skill_reference_files(std::string_view skill_name,
                                                 const std::filesystem::path& application);

}  // namespace kelvanor::application
