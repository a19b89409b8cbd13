#include "kelvanor-application/assistants/desktop_package.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>

#include "kelvanor-application/assistants/skill_files.hpp"
#include "kelvanor-application/json.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// Absolute, because relative paths are refused. No test creates this file, so a package can be
// built without it: the path just ends up as text in the manifest's arguments.
const fs::path application = "/opt/kelvanor/kelvanor_desk";

std::string read_file(const fs::path& path) {
    // Binary mode keeps the bytes exact for the comparison of two packages. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PackageEntry {
    std::string name;
    std::string bytes;
    std::uint16_t method = 0;
    std::uint32_t mode = 0;
};

// The archive as Claude Desktop reads it: every entry in order.
std::vector<PackageEntry> entries_of(const fs::path& package) {
    int failure = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &failure);
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // here and the null checks below lead to an empty list.
    EXPECT_NE(archive, nullptr) << failure;
    std::vector<PackageEntry> entries;
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        // The name is copied because libzip owns the text behind stat.name. The buffer gets the
        // uncompressed size up front, so zip_fread can fill it in place.
        PackageEntry entry{.name = stat.name, .bytes = std::string(stat.size, '\0')};
        entry.method = stat.comp_method;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        // The upper 16 bits carry the Unix mode: attributes of 0x81ED0000 give 0x81ED, which is
        // 0100755 in octal, a regular file that may be executed.
        entry.mode = attributes >> 16;
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        zip_fread(file, entry.bytes.data(), entry.bytes.size());
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    if (archive) {
        // Closes the archive without writing anything back.
        zip_discard(archive);
    }
    return entries;
}

TEST(DesktopPackage, HoldsTheManifestServerSkillsAndReadmeInOrder) {
    const fs::path folder = testing::make_temporary_folder("desktop-package");
    const fs::path server = folder / "kelvanor_mcp";
    // The unnamed stream closes at the end of the statement, so the 1000 bytes are on disk before
    // the package is built.
    std::ofstream(server, std::ios::binary) << std::string(1000, 'm');
    const auto package = prepare_desktop_package(folder / "out-a", server, application);
    ASSERT_TRUE(package) << package.error().message;
    EXPECT_EQ(*package, folder / "out-a" / "kelvanor.mcpb");
    for (const auto& left : fs::directory_iterator(folder / "out-a")) {
        EXPECT_EQ(left.path().filename(), "kelvanor.mcpb");
    }

    const auto entries = entries_of(*package);
    // One manifest, one server, eight skills and one README make 11. The fixed indexes below
    // depend on at least that many.
    ASSERT_GE(entries.size(), 11u);
    EXPECT_EQ(entries.front().name, "manifest.json");
    EXPECT_EQ(entries[1].name, "server/kelvanor-mcp.exe");
    EXPECT_EQ(entries[1].bytes, std::string(1000, 'm'));
    EXPECT_EQ(entries[1].mode, 0100755u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(entries[2 + i].name,
                  "skills/" + std::string(skill_documents()[i].name) + "/SKILL.md");
        EXPECT_EQ(entries[2 + i].bytes, skill_documents()[i].text);
    }
    EXPECT_EQ(entries.back().name, "README.md");
    EXPECT_EQ(entries.back().bytes.size(), 436u);
    for (const PackageEntry& entry : entries) {
        EXPECT_EQ(entry.method, ZIP_CM_STORE) << entry.name;
        if (entry.name != "server/kelvanor-mcp.exe") {
            EXPECT_EQ(entry.mode, 0100644u) << entry.name;
        }
        EXPECT_EQ(entry.name.find("capabilities"), std::string::npos);
    }
    const Json manifest = Json::parse(entries.front().bytes);
    EXPECT_EQ(manifest["server"]["mcp_config"]["args"],
              Json::array({"--application", application.string()}));
    EXPECT_EQ(manifest["server"]["mcp_config"]["command"], "${__dirname}/server/kelvanor-mcp.exe");
    EXPECT_EQ(manifest.begin().key(), "manifest_version");
    // These two checks use the raw text, since parsing would lose both the missing final newline
    // and the two-space indent.
    EXPECT_NE(entries.front().bytes.back(), '\n');
    EXPECT_NE(entries.front().bytes.find("\n  \"name\": \"kelvanor\""), std::string::npos);

    // The same inputs give the same bytes; a second run replaces the package.
    const auto again = prepare_desktop_package(folder / "out-b", server, application);
    ASSERT_TRUE(again);
    // The packages were built into different folders, so this also shows that the output path does
    // not leak into the bytes.
    EXPECT_EQ(read_file(*again), read_file(*package));
    ASSERT_TRUE(prepare_desktop_package(folder / "out-a", server, application));
    EXPECT_EQ(read_file(*package), read_file(*again));
    fs::remove_all(folder);
}

TEST(DesktopPackage, RefusesRelativePathsAndAnEmptyOrOversizedServer) {
    const fs::path folder = testing::make_temporary_folder("desktop-refusals");
    const fs::path out = folder / "out";
    const auto relative = prepare_desktop_package(out, "kelvanor_mcp", application);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().message, "Desktop setup requires absolute executable paths.");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(prepare_desktop_package(out, folder / "kelvanor_mcp", "kelvanor_desk"));

    const fs::path server = folder / "kelvanor_mcp";
    const std::string limit =
        "The bundled MCP executable is empty or exceeds the 64 MiB package limit.";
    std::ofstream(server, std::ios::binary).flush();
    EXPECT_EQ(prepare_desktop_package(out, server, application).error().message, limit);
    // Growing the file by resize avoids writing 64 MiB by hand. One byte over the limit is
    // refused, and the same file cut back to exactly the limit is accepted, so the bound is
    // inclusive.
    fs::resize_file(server, desktop_package_program_limit + 1);
    const auto oversized = prepare_desktop_package(out, server, application);
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error().code, ErrorCode::limit_exceeded);
    EXPECT_FALSE(fs::exists(out));
    fs::resize_file(server, desktop_package_program_limit);
    const auto exact = prepare_desktop_package(out, server, application);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(entries_of(*exact)[1].bytes.size(), desktop_package_program_limit);

    const auto missing = prepare_desktop_package(out, folder / "absent", application);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("Cannot prepare Claude Desktop package: "));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::application
