#pragma once
// A local file as an upload offers it to the cloud: a fresh client file identifier, its name,
// a content type from its extension, its size and its SHA-256, read in one pass with throttled
// byte progress.

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* upload_cancelled_message = "The upload was cancelled.";

struct FileDescriptor {
    std::string client_file_id;
    std::string file_name;
    std::string content_type;
    std::uint64_t size_bytes = 0;
    std::string sha256;
};

struct ByteProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string label;
    std::uint16_t per_mille = 0;
};

// Turns byte counts into progress between two per-mille marks, at most one report per 50 ms
// but always the one that reaches the total.
class ByteProgressReporter {
  public:
    ByteProgressReporter(std::string label, std::function<void(ByteProgress)> send,
                         std::uint16_t start, std::uint16_t end)
        : label_(std::move(label)), send_(std::move(send)), start_(start), end_(end) {}
    // Held back within 50 ms of the previous report, unless it is the last one.
    void report(std::uint64_t done, std::uint64_t total, bool last = false);

  private:
    std::string label_;
    std::function<void(ByteProgress)> send_;
    std::uint16_t start_;
    std::uint16_t end_;
    std::optional<std::chrono::steady_clock::time_point> last_report_;
};

// "application/vnd.orsolt.kln" for "kln" and so on; "application/octet-stream" for the rest.
std::string upload_content_type(const std::filesystem::path& path);

std::expected<FileDescriptor, std::string> describe_upload_file(
    const std::string& label, const std::filesystem::path& path, const CancelFlag& cancel,
    std::uint16_t start, std::uint16_t end, std::function<void(ByteProgress)> send);

}  // namespace kelvanor::desk
