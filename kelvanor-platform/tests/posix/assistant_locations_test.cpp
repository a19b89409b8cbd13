/*
 * Checks which program files assistant_executable_candidates returns, and in what order, for a
 * given PATH and HOME. Each test builds a temporary tree with Folder, points both variables at it
 * through Environment and compares the whole vector, so an extra, missing or misplaced entry
 * fails. Environment is declared after Folder and is therefore destroyed first: the variables are
 * put back before the tree is removed.
 */
#include "kelvanor-platform/assistant_locations.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        char pattern[] = "/tmp/kelvanor-path-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = made;
    }
    ~Folder() { fs::remove_all(path); }
    // With executable false the file has the right name but only the owner's read bit, so a probe
    // that checks mere existence would wrongly accept it.
    fs::path make_program(const std::string& folder, bool executable = true) const {
        fs::create_directories(path / folder);
        const fs::path program = path / folder / "claude";
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, executable ? fs::perms::owner_all : fs::perms::owner_read);
        return program;
    }
    fs::path path;
};

struct Environment {
    explicit Environment(const std::string& path_value, const std::string& home) {
        if (const char* old = std::getenv("PATH"))
            old_path = old;
        if (const char* old = std::getenv("HOME"))
            old_home = old;
        ::setenv("PATH", path_value.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
    }
    ~Environment() {
        ::setenv("PATH", old_path.c_str(), 1);
        ::setenv("HOME", old_home.c_str(), 1);
    }
    std::string old_path;
    std::string old_home;
};

TEST(AssistantLocations, OnlyAbsolutePathEntriesAreProbedAndARepeatInARowAppearsOnce) {
    Folder root;
    const fs::path a = root.make_program("a");
    root.make_program("not-executable", false);
    const fs::path local = root.make_program("home/.local/bin");
    fs::create_directories(root.path / "relative");
    std::ofstream(root.path / "relative/claude") << "";
    const std::string p = root.path.string();
    // PATH holds, in order: a relative entry, /a, an empty entry, /a/ again, a folder whose file
    // cannot be executed, and a missing folder. Only /a yields a result, once, although the
    // skipped empty entry stands between its two spellings. The second result comes from
    // .local/bin under HOME, which PATH does not name.
    Environment environment(
        "relative:" + p + "/a::" + p + "/a/:" + p + "/not-executable:" + p + "/missing",
        p + "/home");
    // From inside the folder, the relative entry would find a program.
    const fs::path before = fs::current_path();
    fs::current_path(root.path);
    EXPECT_EQ(assistant_executable_candidates("claude"), (std::vector<fs::path>{a, local}));
    fs::current_path(before);
}

// A folder named again after another keeps its place there: the order is PATH's own.
TEST(AssistantLocations, AFolderNamedAgainLaterIsProbedAgainThere) {
    Folder root;
    const fs::path a = root.make_program("a");
    const fs::path b = root.make_program("b");
    const std::string p = root.path.string();
    // A home that does not exist adds no candidate, so the result comes from PATH alone.
    Environment environment(p + "/a:" + p + "/b:" + p + "/a", "/nonexistent");
    EXPECT_EQ(assistant_executable_candidates("claude"), (std::vector<fs::path>{a, b, a}));
}

TEST(AssistantLocations, ALongPathYieldsEveryCandidateInItsOrder) {
    Folder root;
    std::string path;
    std::vector<fs::path> programs;
    for (int i = 0; i < 10; ++i) {
        programs.push_back(root.make_program("bin" + std::to_string(i)));
        // The colon goes only between entries; a leading one would add an empty entry.
        path += (i ? ":" : "") + (root.path / ("bin" + std::to_string(i))).string();
    }
    Environment environment(path, "/nonexistent");
    EXPECT_EQ(assistant_executable_candidates("claude"), programs);
}

}  // namespace
}  // namespace kelvanor::platform
