/*
 * Builds the complete file list of an assistant plugin package in memory for one of two clients;
 * nothing is written to disk here. Skill texts and their references go in first, then the client's
 * manifest, the launcher, the capabilities and the package record, and ChatGpt gets two more files
 * at the package root. A version is then derived from a digest over the finished list and stamped
 * into the manifests and the record, so stamping has to stay the last step. A file added after it
 * would not count towards the version.
 */
#include "kelvanor-application/assistants/plugin_bundle.hpp"

#include <algorithm>

#include "kelvanor-application/assistants/plugin_json.hpp"
#include "kelvanor-application/assistants/skill_files.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

// The host of the schemas of the open plugin manifest format: a setting of this build.
constexpr std::string_view plugin_schema_host = "https://plugin-schemas.invalid";

// Parsed at run time, so a syntax slip here shows up as a thrown parse error and not when
// building. The version in the text never reaches a package: codex_manifest overwrites it and
// stamp overwrites it again.
constexpr std::string_view codex_manifest_template = R"({
  "name": "kelvanor",
  "version": "1.4.0",
  "description": "Local Kelvanor telemetry analysis, application control, and scripting workflows.",
  "author": {"name": "Kelvanor"},
  "skills": "./skills/",
  "interface": {
    "displayName": "Kelvanor",
    "shortDescription": "Analyze telemetry and work with Kelvanor.",
    "longDescription": "Connect to the local Kelvanor application, discover its capabilities, and use math-channel, event-script, engineering, driving, coaching, and presentation workflows. Analyze telemetry files offline with the kelvanor command-line tool.",
    "developerName": "Kelvanor",
    "category": "Productivity",
    "capabilities": ["Interactive", "Write"],
    "defaultPrompt": [
      "Compare my selected laps in Kelvanor.",
      "Create a math channel for brake release rate.",
      "Prepare a driver debrief from these laps."
    ]
  },
  "mcpServers": "./.mcp.json"
})";

// The plain program version set here is still part of what package_version hashes, so a new
// program version alone already changes the digest. stamp puts the full package version in its
// place afterwards.
Json claude_manifest() {
    Json manifest = Json::object();
    manifest["name"] = plugin_name;
    manifest["version"] = program_version;
    manifest["description"] = "Local Kelvanor telemetry analysis and scripting workflows.";
    manifest["author"] = Json{{"name", "Kelvanor"}};
    manifest["skills"] = "./skills/";
    manifest["mcpServers"] = "./.mcp.json";
    return manifest;
}

Json codex_manifest() {
    Json manifest = Json::parse(codex_manifest_template);
    manifest["version"] = program_version;
    return manifest;
}

// launcher_is_ours in plugin_folders.cpp checks these arguments by position, the flag first and
// the path second. A change of order or spelling here must be made there too, or a refresh stops
// recognising its own launchers.
Json launcher(const std::filesystem::path& mcp_executable,
              const std::filesystem::path& application) {
    return Json{{"command", mcp_executable.string()},
                {"args", Json::array({"--application", application.string()})}};
}

Json launcher_entry(const std::filesystem::path& mcp_executable,
                    const std::filesystem::path& application) {
    return Json{{"mcpServers", Json{{"kelvanor", launcher(mcp_executable, application)}}}};
}

// Leaves out "package_version", which stamp adds once the digest is known. marketplace_document
// later reads it back from this record.
Json package_record(PluginClient client) {
    Json skills = Json::array();
    for (const SkillDocument& skill : skill_documents()) {
        skills.push_back(skill.name);
    }
    return Json{{"skill_version", program_version},
                {"client", plugin_client_name(client)},
                {"skills", std::move(skills)}};
}

// The manifest is const, so operator[] cannot add a missing key: each key read here has to exist
// in the template.
Json codex_root_manifest(const Json& manifest) {
    Json root = Json::object();
    root["$schema"] = std::string(plugin_schema_host) + "/schemas/1.0.0/plugin.schema.json";
    for (const char* key : {"name", "version", "description", "author"}) {
        root[key] = manifest[key];
    }
    root["extensions"] = Json{{"com.openai", Json{{"interface", manifest["interface"]}}}};
    return root;
}

// Takes the command and arguments from launcher, so both launcher files of a ChatGpt package start
// the server in the same way.
Json codex_mcp_record(const std::filesystem::path& mcp_executable,
                      const std::filesystem::path& application) {
    const Json command = launcher(mcp_executable, application);
    Json server =
        Json{{"type", "stdio"}, {"command", command["command"]}, {"args", command["args"]}};
    return Json{{"$schema", std::string(plugin_schema_host) + "/schemas/1.0.0/mcp.schema.json"},
                {"mcpServers", Json{{"kelvanor", std::move(server)}}}};
}

// The order of the list feeds the digest, so swapping these two passes or reordering the skills
// gives a new package version even when no text has changed.
void append_skills(std::vector<PluginFile>& files, const std::filesystem::path& application) {
    for (const SkillDocument& skill : skill_documents()) {
        files.push_back(
            {"skills/" + std::string(skill.name) + "/SKILL.md", std::string(skill.text)});
    }
    for (const SkillDocument& skill : skill_documents()) {
        for (ReferenceFile& reference : skill_reference_files(skill.name, application)) {
            files.push_back({"skills/" + std::string(skill.name) + "/references/" + reference.name,
                             std::move(reference.bytes)});
        }
    }
}

// Writes the length as eight bytes, lowest first, whatever the machine's own byte order, so the
// same files give the same digest everywhere. A length of 300 becomes 44, 1 and six zeros.
void feed_length(telemetry::Sha256& hash, std::uint64_t length) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    hash.update(std::span<const std::uint8_t>(bytes, 8));
}

// The program version, "+" and the first 32 digits of the digest over every
// file's path and contents, each preceded by its length.
std::string package_version(const std::vector<PluginFile>& files) {
    telemetry::Sha256 hash;
    for (const PluginFile& file : files) {
        // Works on a copy, so the separators are unified for the digest while the path in the list
        // stays as it was.
        std::string path = file.path;
        std::replace(path.begin(), path.end(), '\\', '/');
        // The lengths mark where each part ends. Without them, path "ab" with contents "c" would
        // feed the same bytes as path "a" with contents "bc".
        feed_length(hash, path.size());
        hash.update(std::string_view(path));
        feed_length(hash, file.contents.size());
        hash.update(std::string_view(file.contents));
    }
    return std::string(program_version) + "+" + telemetry::to_hex(hash.digest()).substr(0, 32);
}

std::string_view last_component(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Matches manifests by their last component, so a ChatGpt package has both
// ".codex-plugin/plugin.json" and the root "plugin.json" stamped with one version. The record gets
// a separate key and keeps its "skill_version".
void stamp(std::vector<PluginFile>& files, const std::string& version) {
    for (PluginFile& file : files) {
        if (last_component(file.path) == "plugin.json") {
            Json manifest = Json::parse(file.contents);
            manifest["version"] = version;
            file.contents = pretty_plugin_json(manifest);
        } else if (file.path == package_record_path) {
            Json record = Json::parse(file.contents);
            record["package_version"] = version;
            file.contents = pretty_plugin_json(record);
        }
    }
}

}  // namespace

std::string_view plugin_client_name(PluginClient client) {
    return client == PluginClient::Claude ? "claude" : "chatgpt";
}

// Paths in the result are relative to the package folder and use forward slashes. The two
// executables must be absolute, because a relative path would depend on the working directory of
// whichever process uses the launcher.
std::expected<std::vector<PluginFile>, ApplicationError> assistant_plugin_files(
    PluginClient client, const std::filesystem::path& mcp_executable,
    const std::filesystem::path& application, Json capabilities) {
    if (!mcp_executable.is_absolute() || !application.is_absolute()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Client launchers require absolute executable paths."));
    }
    std::vector<PluginFile> files;
    append_skills(files, application);
    // Built for both clients although only ChatGpt uses it: once for its own manifest and again as
    // the source of the root manifest.
    const Json manifest = codex_manifest();
    if (client == PluginClient::Claude) {
        files.push_back({".claude-plugin/plugin.json", pretty_plugin_json(claude_manifest())});
    } else {
        files.push_back({".codex-plugin/plugin.json", pretty_plugin_json(manifest)});
    }
    files.push_back({".mcp.json", pretty_plugin_json(launcher_entry(mcp_executable, application))});
    files.push_back(
        {"skills/kelvanor/references/capabilities.json", pretty_plugin_json(capabilities)});
    files.push_back({std::string(package_record_path), pretty_plugin_json(package_record(client))});
    if (client == PluginClient::ChatGpt) {
        files.push_back({"plugin.json", pretty_plugin_json(codex_root_manifest(manifest))});
        files.push_back(
            {"mcp.json", pretty_plugin_json(codex_mcp_record(mcp_executable, application))});
    }
    // The argument is computed before stamp changes anything, so the digest covers the unstamped
    // contents. Hashing stamped files would make the version depend on itself.
    stamp(files, package_version(files));
    return files;
}

// True only for a path of exactly one component. The same name inside a subfolder does not match,
// and neither does an empty path.
bool is_package_manifest_path(const std::filesystem::path& path) {
    auto component = path.begin();
    return component != path.end() && *component == package_record_path &&
           std::next(component) == path.end();
}

}  // namespace kelvanor::application
