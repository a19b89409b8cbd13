#include "kelvanor-platform/owner_only_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor::platform {
namespace {

class OwnerOnlyFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvanor-folder-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr) << "no temporary folder " << pattern << ": "
                                 << std::strerror(errno);
        root_ = made;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;

  private:
    // The folder variables as the test found them, put back when it ends
    // however it ends, so that no other test sees what this one set.
    class SavedVariable {
      public:
        explicit SavedVariable(const char* name) : name_(name) {
            if (const char* value = std::getenv(name)) {
                value_ = value;
            }
        }
        ~SavedVariable() {
            if (value_) {
                ::setenv(name_, value_->c_str(), 1);
            } else {
                ::unsetenv(name_);
            }
        }
        SavedVariable(const SavedVariable&) = delete;
        SavedVariable& operator=(const SavedVariable&) = delete;

      private:
        const char* name_;
        std::optional<std::string> value_;
    };
    SavedVariable runtime_{"XDG_RUNTIME_DIR"};
    SavedVariable temporary_{"TMPDIR"};
};

TEST_F(OwnerOnlyFolderTest, CreatesMissingFolderClosedToOthers) {
    const auto folder = root_ / "endpoints";
    ASSERT_TRUE(ensure_owner_only_folder(folder).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second call accepts the folder it made.
    EXPECT_TRUE(ensure_owner_only_folder(folder).has_value());
}

// A new folder is only ever one this call made: nothing already there under its name is taken.
TEST_F(OwnerOnlyFolderTest, ANewFolderIsNeverOneThatWasAlreadyThere) {
    const auto folder = root_ / "staging";
    ASSERT_TRUE(create_owner_only_folder(folder).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto file = root_ / "file";
    ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
    for (const auto& taken : {folder, file, root_ / "missing" / "staging"}) {
        EXPECT_FALSE(create_owner_only_folder(taken).has_value()) << taken;
    }
}

TEST_F(OwnerOnlyFolderTest, RefusesFoldersOthersCouldReach) {
    const auto open_folder = root_ / "open";
    ASSERT_EQ(::mkdir(open_folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open_folder.c_str(), 0750), 0);
    EXPECT_FALSE(ensure_owner_only_folder(open_folder).has_value());

    const auto target = root_ / "target";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const auto link = root_ / "link";
    std::filesystem::create_directory_symlink(target, link);
    EXPECT_FALSE(ensure_owner_only_folder(link).has_value());

    const auto file = root_ / "file";
    ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
    EXPECT_FALSE(ensure_owner_only_folder(file).has_value());
}

TEST_F(OwnerOnlyFolderTest, ClientLookupNeverCreatesTheFolder) {
    const auto runtime = root_ / "runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", root_.c_str(), 1);
    auto missing = existing_endpoint_folder();
    const bool runtime_made = std::filesystem::exists(runtime / "kelvanor");
    auto created = endpoint_folder();
    auto found = existing_endpoint_folder();
    EXPECT_FALSE(missing.has_value());
    EXPECT_FALSE(runtime_made);
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, runtime / "kelvanor");
}

// Two sessions of one user: one whose runtime folder is too long falls back to the
// temporary folder; a client of the other, whose server has not yet made its runtime
// folder, must not find the first one's program there.
TEST_F(OwnerOnlyFolderTest, AClientWaitsForItsOwnRuntimeFolderRatherThanAnotherSessions) {
    ::setenv("TMPDIR", root_.c_str(), 1);
    const auto other = root_ / ("kelvanor-" + std::to_string(::geteuid()));
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    const auto runtime = root_ / "runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    auto before_server = existing_endpoint_folder();
    EXPECT_FALSE(before_server.has_value());
    ASSERT_TRUE(endpoint_folder().has_value());
    auto after_server = existing_endpoint_folder();
    ASSERT_TRUE(after_server.has_value());
    EXPECT_EQ(*after_server, runtime / "kelvanor");
}

TEST_F(OwnerOnlyFolderTest, EndpointFolderFallsBackWhenRuntimeFolderIsUnsafe) {
    const auto runtime = root_ / "runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((runtime / "kelvanor").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((runtime / "kelvanor").c_str(), 0777), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", root_.c_str(), 1);
    auto folder = endpoint_folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, root_ / ("kelvanor-" + std::to_string(::geteuid())));
}

// A folder too long for a socket named by the endpoint is passed over for a
// shorter one, as the server and its clients both decide.
TEST_F(OwnerOnlyFolderTest, AFolderTooLongForTheSocketPathGivesWayToAShorterOne) {
    constexpr std::size_t name_bytes = 56;  // an installation endpoint's name
    const auto deep = root_ / std::string(60, 'r');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    const std::string own = "kelvanor-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::filesystem::path runtime;
        std::filesystem::path temporary;
        std::filesystem::path expected;  // empty: refused
    };
    const Case cases[] = {
        {"a runtime folder that fits", root_, deep, root_ / "kelvanor"},
        {"a long runtime folder: the temporary one", deep, root_, root_ / own},
        {"both long: the one in /tmp", deep, deep, std::filesystem::path("/tmp") / own},
    };
    for (const Case& c : cases) {
        ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        ::setenv("TMPDIR", c.temporary.c_str(), 1);
        auto created = endpoint_folder(name_bytes);
        auto found = existing_endpoint_folder(name_bytes);
        ASSERT_TRUE(created.has_value()) << c.name << ": " << created.error().message;
        EXPECT_EQ(*created, c.expected) << c.name;
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, c.expected) << c.name;
        EXPECT_LE(created->native().size() + 1 + name_bytes, 107u) << c.name;
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    // Not even /tmp holds a name this long.
    auto none = endpoint_folder(200);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().code, ENAMETOOLONG);
}

}  // namespace
}  // namespace kelvanor::platform
