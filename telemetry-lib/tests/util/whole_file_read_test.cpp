/*
 * Writes files into a folder made for each test and checks that read_whole_file returns their
 * exact bytes, or an errno value when it cannot read.
 */
#include "util/whole_file_read.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using kelvanor::telemetry::read_whole_file;

class WholeFileRead : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time from removing each
        // other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("kelvanor-whole-file-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the bytes are flushed
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(WholeFileRead, GivesEveryByteOfFilesOfAnySize) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20, (std::size_t{5} << 20) + 3}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The product alone repeats every 256 bytes; the shifted term changes every 4096, so
            // swapped or repeated blocks show.
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 12));
        }
        const auto read = read_whole_file(write("f" + std::to_string(size), bytes));
        ASSERT_TRUE(read.has_value()) << size;
        EXPECT_TRUE(*read == bytes) << size;
    }
}

TEST_F(WholeFileRead, ReadsFilesWhoseSizeIsNotKnownToTheirEnd) {
    // Files under /proc report a size of 0, so the reader cannot rely on the size it is told.
    const auto read = read_whole_file("/proc/self/status");
    ASSERT_TRUE(read.has_value());
    EXPECT_NE(read->find("VmRSS:"), std::string::npos);
}

TEST_F(WholeFileRead, ReportsWhyAFileCannotBeRead) {
    const auto missing = read_whole_file(folder_ / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ENOENT);
    const auto folder = read_whole_file(folder_);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), EISDIR);
}

}  // namespace
