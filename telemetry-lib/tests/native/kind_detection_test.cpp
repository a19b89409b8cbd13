/*
 * Checks that a telemetry file is recognised by its extension, by its content, or by a predicate
 * that the caller passes in.
 */
#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/kind_detection.hpp"

namespace kelvanor::telemetry {
namespace {

using native_test::TempPath;

TEST(KindDetection, LowercaseExtension) {
    EXPECT_EQ(lowercase_extension("/a/Outing.CSV"), "csv");
    EXPECT_EQ(lowercase_extension("/a.b/noext"), "");
    EXPECT_EQ(lowercase_extension("x.tar.GZ"), "gz");
    EXPECT_EQ(lowercase_extension(".hidden"), "");
    // The two bytes of the accented letter stay as they are while the ASCII T becomes t; the lone
    // 0xFF below is not UTF-8 and yields an empty extension.
    EXPECT_EQ(lowercase_extension("a.\xC3\x89T"), "\xC3\x89t");
    EXPECT_EQ(lowercase_extension("a.\xFF"), "");
}

TEST(KindDetection, ByExtensionAndByContent) {
    // Nothing needs to exist under /none: the extension alone decides, whatever its case.
    for (const char* path : {"/none/Outing.CSV", "/none/a.ibt", "/none/a.vbo", "/none/a.kln",
                             "/none/a.xkln", "/none/a.akln", "/none/a.xls", "/none/a.DuckDB"}) {
        EXPECT_TRUE(is_telemetry_file(path)) << path;
    }
    for (const char* path : {"/none/a.txt", "/none/a.xlsx", "/none/noext"}) {
        EXPECT_FALSE(is_telemetry_file(path)) << path;
    }
    TempPath native("saved.bin");
    native.write(native_test::kln_file_bytes({'K', 'L', 'N', '2'}));
    EXPECT_TRUE(is_telemetry_file(native.path()));
    TempPath other("other.xlsx");
    other.write(native_test::Bytes(40, 'x'));
    EXPECT_FALSE(is_telemetry_file(other.path()));
    // The file refused above passes once the predicate accepts it.
    EXPECT_TRUE(is_telemetry_file(other.path(), [](const std::filesystem::path&) { return true; }));
}

}  // namespace
}  // namespace kelvanor::telemetry
