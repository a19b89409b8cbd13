/*
 * Tests the way from a script path to script text against a real folder on disk: paths are first
 * resolved inside the library, required modules are then gathered into a bundle, and a single
 * script is loaded against an expected hash. Each test fills a temporary library of its own and
 * passes its root to the function under test. Path refusals and load failures come back as errors,
 * while a bundle leaves out a module it cannot take and carries on with the next.
 */
#include "kelvanor-application/features/script_resolution.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

// A script library on disk, removed with the fixture.
struct Library {
    // Each test keeps its Library as one local and hands on just the root, because the destructor
    // of a copy would delete the same folder.
    std::filesystem::path root = testing::make_temporary_folder("kelvanor-library-");
    ~Library() { std::filesystem::remove_all(root); }

    void write(const std::string& path, const std::string& text) const {
        const auto file = root / path;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the bytes as given. The size limits and the SHA-256 checks below count
        // on the file holding exactly this text.
        std::ofstream(file, std::ios::binary) << text;
    }
};

std::vector<std::string> module_paths(const script_modules::ScriptModules& modules) {
    std::vector<std::string> paths;
    // The paths come out in the order in which sources() yields them, which the tests below
    // compare as well.
    for (const auto& [path, text] : modules.sources()) {
        paths.push_back(path);
    }
    return paths;
}

TEST(ScriptResolutionTest, LibraryPathsStayInsideTheLibraryAndNameScripts) {
    Library library;
    library.write("math/speed.luau", "return 1");
    std::filesystem::create_directories(library.root / "real");
    // The link leads to a folder inside the same library and is refused all the same: a link as a
    // path component is enough, wherever it points.
    std::filesystem::create_symlink(library.root / "real", library.root / "linked");
    struct Case {
        const char* path;
        bool accepted;
    };
    // math/Speed.LUA is accepted although no such file was written, so resolving a path does not
    // ask whether the script exists, and the extension may be in capitals. A reserved directory is
    // likewise refused in another case, as Examples/a.luau shows.
    for (const Case& c : {Case{"math/speed.luau", true}, Case{"math/Speed.LUA", true},
                          Case{"../outside.luau", false}, Case{"math\\speed.luau", false},
                          Case{"math//speed.luau", false}, Case{"trash/old.luau", false},
                          Case{"Examples/a.luau", false}, Case{"con.luau", false},
                          Case{"math/types.d.luau", false}, Case{"math/notes.txt", false},
                          Case{"linked/a.luau", false}, Case{"a?.luau", false}, Case{"", false}}) {
        auto resolved = resolve_library_script_path(library.root, c.path);
        EXPECT_EQ(resolved.has_value(), c.accepted) << c.path;
        if (!c.accepted && !resolved) {
            EXPECT_EQ(resolved.error().message,
                      "Use a script path relative to the library, without links or reserved "
                      "directories.");
        }
    }
}

TEST(ScriptResolutionTest, BundlesGatherRequiredModulesOnceAndEndCycles) {
    Library library;
    // The modules form a cycle: main requires a, a requires b, and b requires both a and main
    // again. The gathering ends because a module already taken is not taken twice, and main stays
    // out of the sources since its text comes from the caller.
    library.write("lib/a.luau", "local b = require('./b')\nreturn {}");
    library.write("lib/b.luau",
                  "local a = require('./a')\nlocal m = require('../main')\nreturn {}");
    library.write("main.luau", "-- not read: the caller's text is the main script");

    const auto bundle =
        build_script_modules(std::string("main.luau"), "local a = require('@lib/a')", library.root);
    EXPECT_EQ(module_paths(bundle), (std::vector<std::string>{"lib/a.luau", "lib/b.luau"}));
    ASSERT_NE(bundle.main(), nullptr);
    EXPECT_EQ(*bundle.main(), "main.luau");

    const auto none = build_script_modules(std::string("main.luau"), "return 1", library.root);
    EXPECT_TRUE(none.sources().empty());
    EXPECT_EQ(none.main(), nullptr) << "a bundle without modules names no main script";
}

TEST(ScriptResolutionTest, BundlesStopAt256ModulesTakenInRequireOrder) {
    Library library;
    std::string main;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        // Three digits with leading zeros make the order of names equal to the order of the
        // require lines. With 300 modules numbered from 0 and room for 256, the last one taken is
        // m255.
        std::snprintf(name, sizeof name, "m%03d", i);
        library.write(std::string("mods/") + name + ".luau", "return 1");
        main += std::string("local _ = require('./mods/") + name + "')\n";
    }
    const auto bundle = build_script_modules(std::string("main.luau"), main, library.root);
    const auto paths = module_paths(bundle);
    ASSERT_EQ(paths.size(), bundle_module_limit);
    EXPECT_EQ(paths.front(), "mods/m000.luau");
    EXPECT_EQ(paths.back(), "mods/m255.luau");
}

TEST(ScriptResolutionTest, ModulesPastTheSourceLimitOrWithRefusedPathsAreLeftOut) {
    Library library;
    // One byte over the limit on its own, so this module can't fit even in an empty bundle.
    library.write("big.luau", std::string(bundle_source_limit + 1, '-'));
    library.write("full.luau", std::string(bundle_source_limit, '-'));
    library.write("small.luau", "return 2");

    // The empty path and the oversized module are both passed over, and small.luau after them is
    // still taken, so neither ends the gathering.
    const auto over = build_script_modules(
        std::string("main.luau"),
        "local a = require('')\nlocal b = require('./big')\nlocal c = require('./small')",
        library.root);
    EXPECT_EQ(module_paths(over), (std::vector<std::string>{"small.luau"}));

    // The limit is inclusive: a module of exactly 4 MiB fits, and nothing fits beside it.
    const auto full = build_script_modules(
        std::nullopt, "local a = require('./full')\nlocal b = require('./small')", library.root);
    EXPECT_EQ(module_paths(full), (std::vector<std::string>{"full.luau"}));
    // This bundle does have a module, so the null main comes from the caller giving no main path.
    EXPECT_EQ(full.main(), nullptr);
}

TEST(ScriptResolutionTest, LoadingChecksTheRevisionByteForByte) {
    Library library;
    const std::string text = "return 42";
    library.write("math/answer.luau", text);
    const std::string revision = telemetry::to_hex(telemetry::sha256(text));

    auto loaded = load_library_script(library.root, "math/answer.luau", revision);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(loaded->source, text);

    // The same digest in capitals counts as another revision: the comparison is of the text, not
    // of the hash value it spells.
    std::string upper = revision;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    auto changed = load_library_script(library.root, "math/answer.luau", upper);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().code, ErrorCode::conflict);
    EXPECT_EQ(changed.error().message,
              "The script source changed. Read and validate it before retrying.");

    // The path is well formed and something exists there, but it is a directory. Loading reports
    // it as absent from the library, in the same words whether or not a revision was given.
    std::filesystem::create_directories(library.root / "folder.luau");
    EXPECT_EQ(load_library_script(library.root, "folder.luau", std::nullopt).error().message,
              "Script 'folder.luau' is not in the library.");
}

}  // namespace
}  // namespace kelvanor::application
