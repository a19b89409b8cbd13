/*
 * Supplies the texts of the assistant skills and the reference files that go with them. The bundle
 * code walks skill_documents in order and passes each name to skill_reference_files, so the names
 * double as folder names in the package and as lookup keys here.
 */
#include "kelvanor-application/assistants/skill_files.hpp"

#include "kelvanor-application/assistants/plugin_json.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

namespace skill_texts {
// A const at namespace scope is private to its source file by default, so the definitions of these
// need extern linkage as well, or linking fails.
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
}  // namespace skill_texts

namespace {

// The command-line program an installation puts beside the desktop program.
constexpr std::string_view command_line_program = "kelvanor";

// For "/opt/app/current/desktop" the executable is "/opt/app/current/kelvanor". The record is
// hashed with the package, so installing elsewhere changes the package version.
std::string install_record(const std::filesystem::path& application) {
    Json record = Json::object();
    record["executable"] = (application.parent_path() / command_line_program).string();
    record["check"] = "kelvanor --version";
    return pretty_plugin_json(record);
}

}  // namespace

const std::array<SkillDocument, 8>& skill_documents() {
    // Filled on the first call, because an array at namespace scope could copy the views before
    // they are initialised. The size has to follow the list: a larger one would leave entries with
    // empty names.
    static const std::array<SkillDocument, 8> skills = {{
        {"kelvanor", skill_texts::kelvanor_md},
        {"kelvanor-math-channels", skill_texts::kelvanor_math_channels_md},
        {"kelvanor-event-scripts", skill_texts::kelvanor_event_scripts_md},
        {"kelvanor-engineer", skill_texts::kelvanor_engineer_md},
        {"kelvanor-driver", skill_texts::kelvanor_driver_md},
        {"kelvanor-coach", skill_texts::kelvanor_coach_md},
        {"kelvanor-present-analysis", skill_texts::kelvanor_present_analysis_md},
        {"kelvanor-cli", skill_texts::kelvanor_cli_md},
    }};
    return skills;
}

// Names are compared exactly, so a renamed skill must be changed here too or it silently loses its
// references. The other skills get an empty list.
std::vector<ReferenceFile> skill_reference_files(std::string_view skill_name,
                                                 const std::filesystem::path& application) {
    if (skill_name == "kelvanor-cli") {
        return {{"commands.md", std::string(skill_texts::commands_md)},
                {"install.json", install_record(application)}};
    }
    if (skill_name == "kelvanor-math-channels" || skill_name == "kelvanor-event-scripts") {
        return {{"README.md", std::string(skill_texts::README_md)},
                {"kelvanor.d.luau", std::string(skill_texts::kelvanor_d_luau)}};
    }
    return {};
}

}  // namespace kelvanor::application
