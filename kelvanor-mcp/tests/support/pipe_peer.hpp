#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-mcp/transport/mcp_message.hpp"

namespace kelvanor::mcp::testing {

// A pipe whose ends the test holds; both ends are closed when it goes.
struct Pipe {
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    // Hands the end over to someone who closes it.
    int release_read();
    int release_write();
    void close_write();

    int read_fd = -1;
    int write_fd = -1;
};

// Writes all bytes to the descriptor.
void write_all(int fd, const std::string& bytes);

// Reads newline-terminated lines from a descriptor.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    // The next line, or none at the deadline or at the end of the stream.
    std::optional<std::string> next(std::chrono::milliseconds wait = std::chrono::seconds(10));
    std::optional<Json> next_json(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Every line until the end of the stream (or the wait).
    std::vector<std::string> rest(std::chrono::milliseconds wait = std::chrono::seconds(10));

  private:
    int fd_;
    std::string buffer_;
};

}  // namespace kelvanor::mcp::testing
