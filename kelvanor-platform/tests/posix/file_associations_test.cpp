#include "kelvanor-platform/file_associations.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DataHome {
    DataHome() {
        char pattern[] = "/tmp/kelvanor-xdg-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = made;
    }
    ~DataHome() { fs::remove_all(path); }
    fs::path path;
};

TEST(FileAssociations, OwnTypesTakeTheDefaultForeignOnesAndOtherProgramsDefaultsStay) {
    DataHome home;
    fs::create_directories(home.path / "applications");
    std::ofstream(home.path / "applications/mimeapps.list")
        << "[Default "
           "Applications]\napplication/x-kelvanor-klo=other.desktop\ntext/plain=gedit.desktop\n";
    ASSERT_TRUE(register_file_associations("/opt/kel vanor/kelvanor_desk", home.path));
    const std::string package = read(home.path / "mime/packages/kelvanor.xml");
    EXPECT_NE(package.find("<glob pattern=\"*.ibt\"/>"), std::string::npos);
    EXPECT_NE(package.find("<comment>Kelvanor Telemetry File</comment>"), std::string::npos);
    const std::string entry = read(home.path / "applications/kelvanor.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/kel vanor/kelvanor_desk\" %u"), std::string::npos);
    EXPECT_NE(entry.find("x-scheme-handler/kelvanor;"), std::string::npos);
    const std::string defaults = read(home.path / "applications/mimeapps.list");
    EXPECT_NE(defaults.find("application/x-kelvanor-kln=kelvanor.desktop"), std::string::npos);
    EXPECT_EQ(defaults.find("application/x-kelvanor-ibt=kelvanor.desktop"), std::string::npos);
    EXPECT_NE(defaults.find("application/x-kelvanor-klo=other.desktop"), std::string::npos);
    EXPECT_EQ(defaults.find("application/x-kelvanor-klo=kelvanor.desktop"), std::string::npos);
    // Registering again changes nothing.
    ASSERT_TRUE(register_file_associations("/opt/kel vanor/kelvanor_desk", home.path));
    EXPECT_EQ(read(home.path / "applications/mimeapps.list"), defaults);

    ASSERT_TRUE(unregister_file_associations(home.path));
    EXPECT_FALSE(fs::exists(home.path / "applications/kelvanor.desktop"));
    EXPECT_FALSE(fs::exists(home.path / "mime/packages/kelvanor.xml"));
    const std::string after = read(home.path / "applications/mimeapps.list");
    EXPECT_EQ(after.find("kelvanor.desktop"), std::string::npos);
    EXPECT_NE(after.find("text/plain=gedit.desktop"), std::string::npos);
}

TEST(FileAssociations, TheSkipVariableLeavesEverythingAlone) {
    DataHome home;
    ::setenv("KELVANOR_SKIP_FILE_ASSOCIATIONS", "", 1);
    ASSERT_TRUE(register_file_associations("/usr/bin/kelvanor_desk", home.path));
    ::unsetenv("KELVANOR_SKIP_FILE_ASSOCIATIONS");
    EXPECT_FALSE(fs::exists(home.path / "applications"));
}

}  // namespace
}  // namespace kelvanor::platform
