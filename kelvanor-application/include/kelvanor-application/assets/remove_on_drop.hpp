#pragma once

// A temporary file that is deleted when its holder goes: whatever path an
// operation ends by (an answer, an error, a cancelled job), nothing it staged
// stays behind. A file that is already gone, or cannot be deleted, is left to
// the system's temporary-file cleanup; the failure is not reported.

#include <filesystem>

namespace kelvanor::application {

class RemoveOnDrop {
  public:
    explicit RemoveOnDrop(std::filesystem::path path) : path_(std::move(path)) {}
    RemoveOnDrop(const RemoveOnDrop&) = delete;
    RemoveOnDrop& operator=(const RemoveOnDrop&) = delete;
    ~RemoveOnDrop();

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kelvanor::application
