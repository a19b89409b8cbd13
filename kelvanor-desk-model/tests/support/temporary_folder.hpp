#pragma once
// A fresh folder under the system's temporary folder (inside one of its own), removed with
// everything in it at the end of the test.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::desk::testing {

class TemporaryFolder {
  public:
    // A short prefix keeps the paths of sockets made inside it within the system's limit.
    explicit TemporaryFolder(std::string_view prefix = "kelvanor-desk-test-");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path path_;
};

// An environment variable set for one test and given back its old value (or unset) after it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::filesystem::path& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace kelvanor::desk::testing
