/*
 * Checks how a program name is resolved through PATH, using throwaway folders under /tmp filled
 * with fake tools. PATH and the current folder belong to the whole process, so each test saves
 * what it changes, runs its lookups and puts the old values back before it ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::platform {
namespace {

TEST(ProgramSearchTest, TakesTheFirstExecutableFileOfThatNameOnThePath) {
    char root[] = "/tmp/kelvanor-search-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    const std::filesystem::path folder(root);
    // The folders go on PATH in this order. The first two hold decoys, and the last holds a second
    // valid tool that must lose to the one before it.
    for (const char* name : {"plain", "folder", "program", "later"}) {
        std::filesystem::create_directories(folder / name);
    }
    std::ofstream(folder / "plain" / "tool") << "not executable";
    // A directory usually carries execute bits too, so a check of permissions alone would wrongly
    // accept this one.
    std::filesystem::create_directories(folder / "folder" / "tool");
    std::ofstream(folder / "program" / "tool") << "#!/bin/sh\n";
    ::chmod((folder / "program" / "tool").c_str(), 0700);
    std::ofstream(folder / "later" / "tool") << "#!/bin/sh\n";
    ::chmod((folder / "later" / "tool").c_str(), 0700);

    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const std::string search = (folder / "plain").string() + ":" + (folder / "folder").string() +
                               ":" + (folder / "program").string() + ":" +
                               (folder / "later").string();
    ::setenv("PATH", search.c_str(), 1);
    const auto found = find_program_on_search_path("tool");
    const auto missing = find_program_on_search_path("no-such-tool");
    ::setenv("PATH", saved.c_str(), 1);

    EXPECT_EQ(found, folder / "program" / "tool");
    EXPECT_EQ(missing, std::nullopt);
    // A name that is already an absolute path comes back unchanged instead of being joined to a
    // PATH folder.
    EXPECT_EQ(find_program_on_search_path("/opt/x/tool"), std::filesystem::path("/opt/x/tool"));
    EXPECT_EQ(executable_file_name("ffmpeg"), "ffmpeg");
    std::filesystem::remove_all(folder);
}

TEST(ProgramSearchTest, EmptyAndRelativePathEntriesNeverNameTheCurrentFolder) {
    char root[] = "/tmp/kelvanor-search-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    const std::filesystem::path folder(root);
    std::filesystem::create_directories(folder / "bin");
    // An executable tool sits both in the current folder and in its bin, so honouring any relative
    // entry would find one and fail the case.
    for (const auto& placed : {folder / "tool", folder / "bin" / "tool"}) {
        std::ofstream(placed) << "#!/bin/sh\n";
        ::chmod(placed.c_str(), 0700);
    }
    const std::filesystem::path saved_folder = std::filesystem::current_path();
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    std::filesystem::current_path(folder);
    struct Case {
        const char* search;
        bool found;
    };
    const Case cases[] = {{"", false},    {":", false},      {".", false},
                          {"bin", false}, {"./bin:", false}, {"::bin", false}};
    for (const Case& c : cases) {
        ::setenv("PATH", c.search, 1);
        EXPECT_EQ(find_program_on_search_path("tool").has_value(), c.found) << c.search;
    }
    ::setenv("PATH", (":" + (folder / "bin").string()).c_str(), 1);
    // The leading empty entry must be skipped without ending the search. Had it meant the current
    // folder, the result would be folder / "tool".
    EXPECT_EQ(find_program_on_search_path("tool"), folder / "bin" / "tool");
    ::setenv("PATH", saved.c_str(), 1);
    // Step out before the folder is deleted, or later tests would run in a current folder that no
    // longer exists.
    std::filesystem::current_path(saved_folder);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::platform
