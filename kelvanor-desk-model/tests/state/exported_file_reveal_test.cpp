#include "kelvanor-desk-model/state/exported_file_reveal.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

TEST(ExportedFileReveal, AFileDeletedMeanwhileShowsNothingAndLeavesTheFolderAsItWas) {
    char folder[] = "/tmp/kelvanor-reveal-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path kept = std::filesystem::path(folder) / "kept.csv";
    std::ofstream(kept) << "x";
    kui::TestApp t;
    reveal_exported_file(std::filesystem::path(folder) / "gone.csv", t.app());
    t.run_until_parked();
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "gone.csv"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::desk
