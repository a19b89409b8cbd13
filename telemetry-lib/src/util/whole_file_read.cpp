/*
 * Loads a file into a string, reading a regular file of known size in blocks of 1 MiB through
 * run_parallel. read_whole_file sizes the buffer by what fstat reports; read_blocks fills it and
 * tells whether that size still held. If it did not, or if the file was reported as empty,
 * read_to_end starts over at offset 0 and grows the string until a read comes short. Failures come
 * back as errno values.
 */
#include "util/whole_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t block_bytes = std::size_t{1} << 20;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads size bytes at offset; the number read (fewer at the end of the file),
// or -1 with errno set.
ssize_t read_at(int fd, char* into, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        // pread takes its offset as an argument and leaves the descriptor's position alone, so
        // several threads can read through the same fd.
        const ssize_t got =
            ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

std::expected<std::string, int> read_to_end(int fd) {
    std::string text;
    std::size_t size = 0;
    while (true) {
        // Makes room for a whole block before each read; size counts the bytes really read, and
        // the last resize cuts off the rest.
        text.resize(size + block_bytes);
        const ssize_t got = read_at(fd, text.data() + size, block_bytes, static_cast<off_t>(size));
        if (got < 0) {
            return std::unexpected(errno);
        }
        size += static_cast<std::size_t>(got);
        // read_at comes short only at the end of the file. A file of exactly 2 MiB therefore needs
        // a third read, which gets 0 bytes.
        if (static_cast<std::size_t>(got) < block_bytes) {
            text.resize(size);
            return text;
        }
    }
}

// The blocks of a file of `size` bytes, read side by side; false when one
// came short or the file has grown, so that the size no longer holds.
std::expected<bool, int> read_blocks(int fd, char* into, std::size_t size) {
    // Rounded up: 2.5 MiB make three blocks, the last one 0.5 MiB long.
    const std::size_t blocks = (size + block_bytes - 1) / block_bytes;
    std::atomic<int> error{0};
    std::atomic<bool> short_read{false};
    run_parallel(blocks, [&](std::size_t b) {
        const std::size_t offset = b * block_bytes;
        const std::size_t length = std::min(block_bytes, size - offset);
        const ssize_t got = read_at(fd, into + offset, length, static_cast<off_t>(offset));
        if (got < 0) {
            // errno belongs to the thread that made the call, so it is copied here for the calling
            // thread. When several blocks fail, the value stored last is reported.
            error = errno;
        } else if (static_cast<std::size_t>(got) != length) {
            short_read = true;
        }
    });
    if (error != 0) {
        return std::unexpected(error.load());
    }
    // Shrinking shows as a short block, but growth does not; one byte found past the expected end
    // reveals it.
    char probe = 0;
    const ssize_t beyond = read_at(fd, &probe, 1, static_cast<off_t>(size));
    if (beyond < 0) {
        return std::unexpected(errno);
    }
    return !short_read && beyond == 0;
}

}  // namespace

std::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::unexpected(errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        // The result takes its copy of errno before file's destructor calls close, which could
        // change it.
        return std::unexpected(errno);
    }
    if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
        return read_to_end(file.get());
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    std::string text;
    // The callback below has to return a length, so the outcome of the read leaves through this
    // variable.
    std::expected<bool, int> whole = true;
    // The buffer is not cleared first: every byte is read over.
    text.resize_and_overwrite(size, [&](char* into, std::size_t) {
        whole = read_blocks(file.get(), into, size);
        return size;
    });
    if (!whole) {
        return std::unexpected(whole.error());
    }
    return *whole ? std::move(text) : read_to_end(file.get());
}

}  // namespace kelvanor::telemetry
