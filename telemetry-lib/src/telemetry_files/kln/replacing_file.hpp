#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>

namespace kelvanor::telemetry::kln {

// A new version of a file, written to a temporary file in the target's folder
// and renamed over the target only when it is complete. Until then, and on any
// failure, an existing file at the target stays as it was; an abandoned
// temporary file is deleted.
class ReplacingFile {
  public:
    // Error: the operating system's message.
    static std::expected<ReplacingFile, std::string> create(const std::filesystem::path& target);
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    std::FILE* stream() const { return stream_; }
    // Flushes to disk and renames over the target.
    std::expected<void, std::string> commit();

  private:
    ReplacingFile(std::FILE* stream, std::filesystem::path temporary, std::filesystem::path target)
        : stream_(stream), temporary_(std::move(temporary)), target_(std::move(target)) {}
    void abandon();

    std::FILE* stream_ = nullptr;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
};

// Writes all bytes as the new content of the file at target.
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& target,
                                                       const void* data, std::size_t size);

}  // namespace kelvanor::telemetry::kln
