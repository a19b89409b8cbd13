#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvanor::desk::testing {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder " << pattern << ": " << std::strerror(errno);
        std::abort();
    }
    // The folder the test sees lies inside one of its own, so that what the program keeps
    // beside a folder (the workspace store beside the persistence folder) is the test's own too.
    root_ = pattern;
    path_ = root_ / "t";
    std::filesystem::create_directory(path_);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;  // what cannot be removed stays for the system to clean
    std::filesystem::remove_all(root_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::filesystem::path& value)
    : name_(name) {
    if (const char* old = std::getenv(name))
        old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (old_)
        ::setenv(name_, old_->c_str(), 1);
    else
        ::unsetenv(name_);
}

}  // namespace kelvanor::desk::testing
