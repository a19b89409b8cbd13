/*
 * Checks the plugin file lists that assistant_plugin_files builds in memory for the two clients:
 * their paths and order, the launcher text, and the version shared by the manifests and the
 * package record. Most bundle tests get their list from bundle, which fixes both launch paths, and
 * pick files out with find. The rest cover the refusal of relative paths, the skill documents with
 * their reference files, and the exact path of the package record.
 */
#include "kelvanor-application/assistants/plugin_bundle.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "kelvanor-application/assistants/skill_files.hpp"

namespace kelvanor::application {
namespace {

// Both paths are absolute, as the launchers require, and they reappear word for word in the
// expected .mcp.json. The tests create neither file.
const std::filesystem::path server = "/opt/Kelvanor/current/kelvanor_mcp";
const std::filesystem::path program = "/opt/Kelvanor/current/kelvanor_desk";

// A failed build is recorded with its message and becomes an empty list, because an ASSERT cannot
// leave a function that returns a value.
std::vector<PluginFile> bundle(PluginClient client, Json capabilities = Json::array()) {
    auto files = assistant_plugin_files(client, server, program, std::move(capabilities));
    EXPECT_TRUE(files.has_value()) << (files ? "" : files.error().message);
    return files ? std::move(*files) : std::vector<PluginFile>{};
}

// Matches the whole path, including case, and gives null when there is no such file. The pointer
// leads into the caller's vector and is good only while that vector lives unchanged.
const PluginFile* find(const std::vector<PluginFile>& files, std::string_view path) {
    for (const PluginFile& file : files) {
        if (file.path == path)
            return &file;
    }
    return nullptr;
}

TEST(PluginBundle, EachClientGetsItsFilesInTheirOrder) {
    const auto claude = bundle(PluginClient::Claude);
    const auto codex = bundle(PluginClient::ChatGpt);
    // The totals pin the indexes used below: with 20 files, indexes 18 and 19 are the last two of
    // the ChatGPT list.
    EXPECT_EQ(claude.size(), 18u);
    EXPECT_EQ(codex.size(), 20u);
    EXPECT_EQ(claude.front().path, "skills/kelvanor/SKILL.md");
    EXPECT_EQ(claude[8].path, "skills/kelvanor-math-channels/references/README.md");
    EXPECT_TRUE(find(claude, ".claude-plugin/plugin.json"));
    EXPECT_FALSE(find(claude, ".codex-plugin/plugin.json"));
    EXPECT_TRUE(find(codex, ".codex-plugin/plugin.json"));
    EXPECT_EQ(codex[18].path, "plugin.json");
    EXPECT_EQ(codex[19].path, "mcp.json");
    EXPECT_EQ(claude[14].path, ".claude-plugin/plugin.json");
    EXPECT_EQ(claude[15].path, ".mcp.json");
    // bundle passes an empty capability array unless told otherwise, and that array is written as
    // the two characters [].
    EXPECT_EQ(find(claude, "skills/kelvanor/references/capabilities.json")->contents, "[]");
    EXPECT_EQ(find(claude, ".mcp.json")->contents,
              "{\n  \"mcpServers\": {\n    \"kelvanor\": {\n      \"command\": "
              "\"/opt/Kelvanor/current/kelvanor_mcp\",\n      \"args\": [\n        "
              "\"--application\",\n        \"/opt/Kelvanor/current/kelvanor_desk\"\n      ]\n    "
              "}\n  }\n}");
    // The scripting skills carry byte-identical references.
    EXPECT_EQ(find(claude, "skills/kelvanor-math-channels/references/README.md")->contents,
              find(claude, "skills/kelvanor-event-scripts/references/README.md")->contents);
}

TEST(PluginBundle, EveryManifestCarriesThePackageVersionOfTheWholeBundle) {
    for (const PluginClient client : {PluginClient::Claude, PluginClient::ChatGpt}) {
        const auto files = bundle(client);
        const Json package = Json::parse(find(files, "kelvanor-package.json")->contents);
        const std::string version = package["package_version"];
        // The whole string has to match: 1.4.0, a plus sign and exactly 32 lowercase hex digits. A
        // suffix of 31 digits or one capital letter fails.
        EXPECT_TRUE(std::regex_match(version, std::regex(R"(1\.4\.0\+[0-9a-f]{32})"))) << version;
        EXPECT_EQ(package["client"], plugin_client_name(client));
        EXPECT_EQ(package["skills"].size(), 8u);
        // A sorted object would start with client, so this shows that keys stay in the order they
        // were written.
        EXPECT_EQ(package.items().begin().key(), "skill_version");
        int manifests = 0;
        for (const PluginFile& file : files) {
            // The suffix takes in the manifests in client folders as well as the top-level
            // plugin.json, but not kelvanor-package.json. The count after the loop keeps the test
            // from passing when no manifest matched.
            if (file.path.ends_with("plugin.json")) {
                EXPECT_EQ(Json::parse(file.contents)["version"], version) << file.path;
                ++manifests;
            }
        }
        EXPECT_EQ(manifests, client == PluginClient::Claude ? 1 : 2);
    }
}

TEST(PluginBundle, EqualInputsGiveEqualBytesAndAnyChangeANewVersion) {
    const auto version = [](const std::vector<PluginFile>& files) {
        return Json::parse(find(files, "kelvanor-package.json")->contents)["package_version"];
    };
    const auto first = bundle(PluginClient::Claude);
    const auto again = bundle(PluginClient::Claude);
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].contents, again[i].contents) << first[i].path;
    }
    // From here on, each bundle differs from the first in a single input: the capabilities, the
    // client, then the server path. Any one of them has to change the version.
    EXPECT_NE(version(first), version(bundle(PluginClient::Claude, Json::array({"x"}))));
    EXPECT_NE(version(first), version(bundle(PluginClient::ChatGpt)));
    auto moved = assistant_plugin_files(PluginClient::Claude, "/elsewhere/kelvanor_mcp", program,
                                        Json::array());
    ASSERT_TRUE(moved);
    EXPECT_NE(version(first), version(*moved));
}

TEST(PluginBundle, LaunchersNeedAbsolutePaths) {
    // Each pair has one relative path, first the server and then the program, so both arguments
    // are shown to be checked.
    for (const auto& [mcp, application] :
         {std::pair<std::filesystem::path, std::filesystem::path>{"kelvanor_mcp", program},
          {server, "bin/kelvanor_desk"}}) {
        auto files = assistant_plugin_files(PluginClient::Claude, mcp, application, Json::array());
        ASSERT_FALSE(files);
        EXPECT_EQ(files.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(files.error().message, "Client launchers require absolute executable paths.");
    }
}

TEST(SkillFiles, ReferencesFollowTheSkillAndNameTheCommandLineProgram) {
    EXPECT_EQ(skill_documents().front().name, "kelvanor");
    EXPECT_EQ(skill_documents().back().name, "kelvanor-cli");
    // A known skill without references and a name in the wrong case both give an empty list rather
    // than an error.
    EXPECT_TRUE(skill_reference_files("kelvanor", program).empty());
    EXPECT_TRUE(skill_reference_files("Kelvanor-cli", program).empty());
    const auto cli = skill_reference_files("kelvanor-cli", program);
    ASSERT_EQ(cli.size(), 2u);
    EXPECT_EQ(cli[1].name, "install.json");
    // The command line program is taken from the folder of the given program:
    // .../current/kelvanor_desk leads to .../current/kelvanor.
    EXPECT_EQ(cli[1].bytes,
              "{\n  \"executable\": \"/opt/Kelvanor/current/kelvanor\",\n  "
              "\"check\": \"kelvanor --version\"\n}");
    for (const SkillDocument& skill : skill_documents()) {
        EXPECT_TRUE(skill.text.starts_with("---")) << skill.name;
        // The closing newline matters: without it, a search for "name: kelvanor" would also be
        // satisfied by "name: kelvanor-cli".
        EXPECT_NE(skill.text.find("name: " + std::string(skill.name) + "\n"), std::string::npos)
            << skill.name;
    }
}

TEST(PluginBundle, OnlyThePackageRecordItselfIsThePackageManifest) {
    EXPECT_TRUE(is_package_manifest_path("kelvanor-package.json"));
    // A deeper path, a longer path, another case and an empty path are all turned down, so neither
    // a suffix nor a prefix match would do.
    EXPECT_FALSE(is_package_manifest_path("skills/kelvanor-package.json"));
    EXPECT_FALSE(is_package_manifest_path("kelvanor-package.json/x"));
    EXPECT_FALSE(is_package_manifest_path("Kelvanor-package.json"));
    EXPECT_FALSE(is_package_manifest_path(""));
}

}  // namespace
}  // namespace kelvanor::application
