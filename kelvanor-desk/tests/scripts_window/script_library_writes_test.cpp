// Creating a script from the scripts window names it as the library's own create does: the
// name keeps its letter case, ".luau" is added only to a name without a script extension, an
// empty name is "math-channel", and a taken name moves to the first free numbered one.
#include "kelvanor-desk/scripts_window/script_library_writes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScriptLibraryWrites, ACreatedScriptIsNamedAsTheLibraryNamesIt) {
    testing::TemporaryFolder folder;
    const fs::path library = folder.path() / "library";
    const struct {
        const char* name;
        const char* created;
    } cases[] = {
        {"Speed", "Speed.luau"},   {"Speed.LUA", "Speed.LUA"},      {"brake.lua", "brake.lua"},
        {"", "math-channel.luau"}, {"", "math-channel-2.luau"},     {"a.b", "a.b.luau"},
        {"a.b", "a.b-2.luau"},     {"speed/kmh", "speed/kmh.luau"},
    };
    for (const auto& c : cases) {
        const auto created = create_library_script_text(library, c.name, "return {}\n");
        ASSERT_TRUE(created.has_value()) << c.name << ": " << created.error();
        EXPECT_EQ(created->path, c.created) << c.name;
        EXPECT_EQ(read_file(library / c.created), "return {}\n") << c.name;
    }
    const auto outside = create_library_script_text(library, "../away", "return {}\n");
    EXPECT_FALSE(outside.has_value());
    EXPECT_FALSE(fs::exists(folder.path() / "away.luau"));
}

}  // namespace
}  // namespace kelvanor::desk
