#include "kelvanor-desk/orsolt_cloud/cloud_import_files.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kelvanor::desk {
namespace {

FileDescriptor described(std::string name) {
    return {.client_file_id = "id-" + name,
            .file_name = std::move(name),
            .content_type = "video/mp4",
            .size_bytes = 5,
            .sha256 = "00"};
}

// The items after the data file's pair each path with the description in the same place, as
// many as the shorter list has; the data file's item stays first and untouched.
TEST(ImportItemsForLaps, PairsPathsWithTheirDescriptionsAfterTheDataFilesItem) {
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> paths;
        std::vector<std::string> descriptions;
        std::vector<std::string> expected;  // the paired paths, in order
    };
    const Case cases[] = {
        {"a path left over is dropped",
         {"a.mp4", "b.mp4", "c.mp4"},
         {"a", "b"},
         {"a.mp4", "b.mp4"}},
        {"a description left over is dropped", {"a.mp4"}, {"a", "b"}, {"a.mp4"}},
        {"no videos add nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FileDescriptor> descriptors;
        for (const std::string& d : c.descriptions)
            descriptors.push_back(described(d));
        const UploadItem data{.path = "run.vbo",
                              .descriptor = described("run"),
                              .completion_key = "data-key",
                              .display_name = "Run 5"};
        std::vector<UploadItem> items{data};
        import_items_for_laps(c.paths, descriptors, items);

        ASSERT_EQ(items.size(), c.expected.size() + 1);
        EXPECT_EQ(items[0].path, data.path);
        EXPECT_EQ(items[0].completion_key, "data-key");
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const UploadItem& item = items[i + 1];
            EXPECT_EQ(item.path, c.expected[i]);
            EXPECT_EQ(item.descriptor.client_file_id, descriptors[i].client_file_id);
            EXPECT_EQ(item.display_name, std::nullopt) << "only the data file is named";
        }
    }
}

TEST(ImportItemsForLaps, EveryItemIsCompletedUnderAFreshVersion4Key) {
    std::vector<UploadItem> items;
    import_items_for_laps({"a.mp4", "b.mp4", "c.mp4"}, {described("a"), described("b")}, items);
    import_items_for_laps({"a.mp4"}, {described("a")}, items);
    ASSERT_EQ(items.size(), 3U);
    std::set<std::string> keys;
    for (const UploadItem& item : items) {
        EXPECT_TRUE(std::regex_match(
            item.completion_key,
            std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << item.completion_key;
        keys.insert(item.completion_key);
    }
    EXPECT_EQ(keys.size(), items.size()) << "the same file paired again gets a new key too";
}

}  // namespace
}  // namespace kelvanor::desk
