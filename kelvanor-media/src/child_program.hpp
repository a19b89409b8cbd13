#pragma once

// Starting the external media programs: an argument list (never a shell),
// standard output on a pipe of ours, standard input closed off.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-platform/contained_process.hpp"

namespace kelvanor::media {

// `arguments` follow the program; a bare program name is looked up on the
// search path. Its standard error is discarded unless `keep_standard_error`
// leaves it on ours.
std::expected<platform::ChildProcess, platform::SpawnError> start_program(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    bool keep_standard_error = false);

// The start error in its structured form, for log records.
std::string describe_spawn_error(const platform::SpawnError& error);

// True when the wait succeeded and its status says the program exited with code 0.
bool exited_successfully(const std::expected<int, platform::OsError>& wait_status);

// Reads a descriptor line by line through an 8 KiB buffer; closes it at the end.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();
    // False at end of output or on a read error.
    bool next(std::string& line);
    void close();

  private:
    int fd_ = -1;
    std::string buffer_;
    bool ended_ = false;
};

// Text without the white space around it.
std::string_view trimmed(std::string_view text);

}  // namespace kelvanor::media
