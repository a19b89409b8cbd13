/*
 * Checks the path from a file name to a request to the desktop: the file becomes a URI, the URI
 * goes into a request, and the request becomes the argument list of a ShowItems call. The tests
 * look at the URI and the arguments directly, and call the functions that would start a program
 * only where they must fail, so no file manager opens during a run.
 */
#include "kelvanor-platform/show_in_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>

namespace kelvanor::platform {
namespace {

TEST(ShowInFolderTest, FileUrisEncodeEverythingThatCouldEndTheQuotedText) {
    struct Case {
        const char* path;
        const char* uri;
    };
    // Encoding works on bytes, so Ü, two bytes in UTF-8, becomes %C3%9C. The slashes stay as they
    // are.
    const Case cases[] = {
        {"/home/user/laps.csv", "file:///home/user/laps.csv"},
        {"/tmp/a b/it's.csv", "file:///tmp/a%20b/it%27s.csv"},
        {"/tmp/x\\y'],'z", "file:///tmp/x%5Cy%27%5D%2C%27z"},
        {"/tmp/Ü.csv", "file:///tmp/%C3%9C.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
}

TEST(ShowInFolderTest, AnExistingFileBuildsTheShowItemsCall) {
    char folder[] = "/tmp/kelvanor-show-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path file = std::filesystem::path(folder) / "export one.csv";
    std::ofstream(file) << "x";
    // The extra "." must vanish from the URI, which is compared below with that of the plain path.
    const auto request = show_items_request(std::filesystem::path(folder) / "." / "export one.csv");
    ASSERT_TRUE(request) << request.error().message;
    ASSERT_EQ(request->uris.size(), 1U);
    EXPECT_EQ(request->uris[0], file_uri(file));
    const auto arguments = show_items_arguments(*request);
    // The size is asserted first because the fixed positions below would otherwise read past the
    // end.
    ASSERT_EQ(arguments.size(), 12U);
    EXPECT_EQ(arguments[5], "org.freedesktop.FileManager1");
    EXPECT_EQ(arguments[9], "org.freedesktop.FileManager1.ShowItems");
    // The URI stands between single quotes inside a list, so a raw quote in a file name would end
    // the text early. That is why file_uri turns it into %27.
    EXPECT_EQ(arguments[10], "['" + file_uri(file) + "']");
    EXPECT_EQ(arguments[11], "''");

    std::filesystem::remove(file);
    const auto missing = show_items_request(file);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_FALSE(show_in_folder(file)) << "a file deleted meanwhile asks nothing of the desktop";
    // The file is put back so that open_folder fails because of its kind and not because it is
    // missing.
    std::ofstream(file) << "x";
    EXPECT_FALSE(open_folder(file)) << "a file is not a folder to open";
    EXPECT_FALSE(open_folder(std::filesystem::path(folder) / "gone")) << "nor is a missing folder";
    std::filesystem::remove_all(folder);
}

TEST(ShowInFolderTest, AnOpenerInTheCurrentFolderIsNeverStartedThroughAnEmptyPathEntry) {
    char root[] = "/tmp/kelvanor-show-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    const std::filesystem::path folder(root);
    const std::filesystem::path marker = folder / "started";
    // Both programs are planted, and each leaves the marker if it is ever run.
    for (const char* name : {"xdg-open", "gdbus"}) {
        std::ofstream(folder / name) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
        ::chmod((folder / name).c_str(), 0700);
    }
    const std::filesystem::path saved_folder = std::filesystem::current_path();
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    std::filesystem::current_path(folder);
    ::setenv("PATH", ":.:relative", 1);
    const auto opened = open_folder(folder);
    // The file must exist, or show_in_folder would fail for that reason before looking for a
    // program.
    std::ofstream(folder / "file.csv") << "x";
    const auto shown = show_in_folder(folder / "file.csv");
    ::setenv("PATH", saved.c_str(), 1);
    std::filesystem::current_path(saved_folder);

    EXPECT_FALSE(opened) << "no opener on an absolute folder of the search path";
    EXPECT_FALSE(shown);
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::platform
