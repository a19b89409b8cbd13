#pragma once
// A folder whose listing breaks off with an error, in the test program that links this in: the
// listing hands out the folder's first entries and then fails, as a failing disk or a network
// share does partway through a folder.

#include <cstddef>
#include <filesystem>

namespace kelvanor::application::testing {

// While it lives, every listing of `folder` fails with EIO once it has handed out
// `entries_first` entries besides "." and "..".
class BrokenListing {
  public:
    BrokenListing(const std::filesystem::path& folder, std::size_t entries_first);
    ~BrokenListing();
    BrokenListing(const BrokenListing&) = delete;
    BrokenListing& operator=(const BrokenListing&) = delete;
};

}  // namespace kelvanor::application::testing
