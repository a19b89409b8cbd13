/*
 * Checks which relative paths are accepted as library scripts, and how script files are read,
 * hashed and named relative to the library root. Resolving is tried first with plain strings that
 * need no files, then with real directories and symbolic links. The reading checks put files of
 * chosen sizes and names into a LibraryFolder and compare the results, down to the exact error
 * texts.
 */
#include "kelvanor-application/scripts/library_paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "library_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::LibraryFolder;

TEST(LibraryPaths, PathsResolveOnlyWhenEveryPieceIsAllowed) {
    LibraryFolder library;
    struct Case {
        std::string path;
        bool resolves;
    };
    // A device name counts up to the first dot of a piece, so "aux.x.luau" is refused while
    // "console.luau" passes. Reserved directory names are matched without regard to case and only
    // for directories: "Examples/a.luau" fails, "examples.luau" resolves. The last path is 4092
    // letters plus the five characters of ".luau", 4097 in all, and is refused for its length.
    const Case cases[] = {
        {"lib/util.luau", true},
        {"lib\\util.luau", false},
        {"/lib/util.luau", false},
        {"lib//util.luau", false},
        {"lib/", false},
        {"./a.luau", false},
        {"Examples/a.luau", false},
        {"TRASH/a.luau", false},
        {"x/.Kelvanor-State/a.luau", false},
        {"examples.luau", true},
        {"a.LUA", true},
        {"b.Luau", true},
        {"types.d.luau", false},
        {"types.D.LUA", false},
        {"notes.txt", false},
        {"a.luau.bak", false},
        {"con.luau", false},
        {"lpt9.lua", false},
        {"aux.x.luau", false},
        {"dir/nul/a.luau", false},
        {"com0.luau", true},
        {"console.luau", true},
        {"my script .luau", true},
        {"dir./a.luau", false},
        {"dir /a.luau", false},
        {"a?.luau", false},
        {"", false},
        {std::string(4097 - 5, 'a') + ".luau", false},
    };
    for (const Case& c : cases) {
        auto resolved = resolve_library_script_path(library.root, c.path);
        EXPECT_EQ(resolved.has_value(), c.resolves) << c.path;
        if (resolved) {
            EXPECT_EQ(*resolved, library.root / c.path);
        } else if (resolved.error().code == ErrorCode::invalid_arguments) {
            EXPECT_EQ(resolved.error().message,
                      "Use a script path relative to the library, without links or reserved "
                      "directories.");
        }
    }
}

TEST(LibraryPaths, LinksInsideTheLibraryOrAsItsRootAreRefused) {
    LibraryFolder library;
    std::filesystem::create_directories(library.root / "real");
    std::filesystem::create_directory_symlink(library.root / "real", library.root / "linked");
    // Nothing was written into "real", so this also shows that a script need not exist for its
    // path to resolve.
    EXPECT_TRUE(resolve_library_script_path(library.root, "real/a.luau"));
    EXPECT_FALSE(resolve_library_script_path(library.root, "linked/a.luau"));
    EXPECT_FALSE(resolve_library_script_path(library.root / "linked", "a.luau"));
    // A library that does not exist yet refuses nothing.
    EXPECT_TRUE(resolve_library_script_path(library.root / "later", "a.luau"));
}

TEST(LibraryPaths, ScriptsAreReadUpToTheSourceLimit) {
    LibraryFolder library;
    // One file sits exactly on the limit and one a single byte above it, which pins the limit as
    // inclusive.
    library.write("exact.luau", std::string(script_source_limit_bytes, 'x'));
    library.write("over.luau", std::string(script_source_limit_bytes + 1, 'x'));
    auto exact = read_script_file(library.root / "exact.luau");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), script_source_limit_bytes);
    auto over = read_script_file(library.root / "over.luau");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "Script exceeds the 4 MiB source limit.");
    EXPECT_EQ(sha256_hex(testing::bytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(LibraryPaths, ExactReadsNeedTheDisksOwnNamesAndRelativePathsStayInside) {
    LibraryFolder library;
    library.write("lib/a.luau", "return 1");
    EXPECT_TRUE(read_library_script_exact(library.root, "lib/a.luau"));
    // On a disk that ignores case this file would open, so the read has to compare the names
    // stored on disk; on a case-sensitive disk it is simply not found.
    EXPECT_FALSE(read_library_script_exact(library.root, "Lib/A.luau"));
    EXPECT_EQ(library_relative_path(library.root, library.root / "lib" / "a.luau").value(),
              "lib/a.luau");
    // The root itself is inside the library and gives an empty relative path, not an error.
    EXPECT_EQ(library_relative_path(library.root, library.root).value(), "");
    auto outside = library_relative_path(library.root, "/etc/passwd");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message, "Path is outside the script library.");
}

}  // namespace
}  // namespace kelvanor::application
