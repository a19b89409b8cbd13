#include "telemetry_files/kln/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvanor::telemetry::kln {
namespace {

std::string os_message(int error) {
    return std::strerror(error ? error : EIO);
}

// New files get the usual permissions; a replaced file keeps its own.
mode_t permissions_for(const std::filesystem::path& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        return info.st_mode & 07777;
    }
    return 0644;
}

}  // namespace

std::expected<ReplacingFile, std::string> ReplacingFile::create(
    const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string pattern =
        (folder / ("." + target.filename().string() + ".kelvanor-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return std::unexpected(os_message(errno));
    }
    ::fchmod(fd, permissions_for(target));
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return std::unexpected(os_message(error));
    }
    return ReplacingFile(stream, pattern, target);
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)) {}

ReplacingFile::~ReplacingFile() {
    abandon();
}

void ReplacingFile::abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        ::unlink(temporary_.c_str());
    }
}

std::expected<void, std::string> ReplacingFile::commit() {
    if (stream_ == nullptr) {
        return std::unexpected(os_message(EBADF));
    }
    if (std::fflush(stream_) != 0 || ::fsync(::fileno(stream_)) != 0) {
        const int error = errno;
        abandon();
        return std::unexpected(os_message(error));
    }
    std::FILE* stream = std::exchange(stream_, nullptr);
    if (std::fclose(stream) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        return std::unexpected(os_message(error));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        return std::unexpected(os_message(error));
    }
    return {};
}

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& target,
                                                       const void* data, std::size_t size) {
    auto file = ReplacingFile::create(target);
    if (!file) {
        return std::unexpected(file.error());
    }
    if (size > 0 && std::fwrite(data, 1, size, file->stream()) != size) {
        return std::unexpected(os_message(errno));
    }
    return file->commit();
}

}  // namespace kelvanor::telemetry::kln
