/*
 * Runs a worker program as a child process, trades length-prefixed JSON frames with it over pipes,
 * and prepares the sources, queries and folders that tests use. A request is built by
 * request_body, wrapped by frame and written by write_all; receive collects output in buffer_
 * until a whole frame is there. Replies are matched to requests by order alone, so a reply left
 * unread is handed to the next request. A recorded source has to be admitted first, as query_of
 * needs the boundary this returns.
 */
#include "worker_process.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::worker::testing {
namespace {

// The most bytes of a record one fragment carries: a record of 150,000 bytes goes out as 65,536,
// 65,536 and 18,928.
constexpr std::size_t fragment_bytes = 65'536;

// A pipe may take only part of the bytes, so the loop drops what was written and goes on with the
// rest. An interrupted write is tried again.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the worker has gone; the test sees it in the replies
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

Json fragment_message(const Uuid& source, std::uint64_t ordinal, std::uint64_t revision,
                      const std::vector<std::uint8_t>& record, std::size_t offset) {
    // The offset must not lie beyond the record's end, or the unsigned subtraction would wrap. For
    // an empty record at offset 0 the length is 0.
    const std::size_t length = std::min(fragment_bytes, record.size() - offset);
    Json message = Json::object();
    message["kind"] = "fragment";
    message["source"] = source.to_string();
    message["ordinal"] = ordinal;
    message["decision"] = "accepted";
    message["native_revision"] = revision;
    message["offset"] = offset;
    // The size of the whole record, repeated in each fragment, not the size of this piece.
    message["total"] = record.size();
    message["bytes"] =
        Json(std::vector<std::uint8_t>(record.begin() + offset, record.begin() + offset + length));
    return message;
}

}  // namespace

WorkerProcess::WorkerProcess(std::vector<std::string> arguments, bool capture_standard_error,
                             std::string program) {
    // The program's own path goes first, as the child's argument zero.
    arguments.insert(arguments.begin(), program);
    platform::ContainmentOptions containment;
    containment.contain = platform::containment_enabled_by_default();
    containment.capture_standard_error = capture_standard_error;
    auto child = platform::spawn_contained_process(program, arguments, containment);
    if (!child) {
        // A failed start is recorded without stopping the test. The descriptors stay at -1, so
        // receive returns nothing at once instead of waiting.
        ADD_FAILURE() << "the worker did not start: " << child.error().message;
        return;
    }
    child_ = std::move(*child);
    // The pipe ends are taken out of child_ so that each can be closed on its own, as close_input
    // does to end the worker's input.
    input_ = child_.release_stdin();
    output_ = child_.release_stdout();
    if (capture_standard_error) {
        error_ = child_.release_stderr();
    }
}

// Takes what is waiting now and returns the whole text gathered since the start, not just the new
// part. The zero timeout keeps it from blocking while the worker still runs. Without capture
// error_ is -1 and the text is empty.
std::string WorkerProcess::standard_error() {
    char buffer[4096];
    while (error_ >= 0) {
        pollfd ready{.fd = error_, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 0) <= 0) {
            break;
        }
        const ssize_t got = ::read(error_, buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        error_text_.append(buffer, static_cast<std::size_t>(got));
    }
    return error_text_;
}

void WorkerProcess::send_bytes(const std::string& bytes) {
    write_all(input_, bytes);
}

void WorkerProcess::send(std::string_view operation, const Json& context, std::string_view source) {
    send_bytes(frame(request_body(operation, context, source)));
}

// The buffer is looked at before the deadline and the descriptor, so a frame already read is
// returned even after close_output or with no time left. Bytes beyond the frame stay for the next
// call.
std::optional<Json> WorkerProcess::receive(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (buffer_.size() >= 4) {
            const std::uint32_t length = telemetry::little_endian::load_u32(
                reinterpret_cast<const std::uint8_t*>(buffer_.data()));
            // The length counts the body only: a body of 10 bytes needs 14 in the buffer.
            if (buffer_.size() >= 4 + std::size_t{length}) {
                auto value =
                    telemetry::json::read_json(std::string_view(buffer_).substr(4, length));
                // The frame is removed even when its body turns out not to be JSON, so the next
                // call starts at a frame boundary.
                buffer_.erase(0, 4 + std::size_t{length});
                if (!value) {
                    ADD_FAILURE() << "a reply is not JSON: " << value.error().text();
                    return std::nullopt;
                }
                return std::move(*value);
            }
        }
        // Worked out anew on each turn, so that many small reads share one deadline instead of
        // each getting the full wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            // Not yet a failure: the loop goes round and the deadline check above decides.
            continue;
        }
        char chunk[65'536];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            // At the end of the output an unfinished frame stays in buffer_, where rest_of_output
            // finds it.
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

// Begins with what receive left in the buffer and reads until the worker's output ends. An output
// still open at the deadline is a test failure, though the bytes so far are returned.
std::string WorkerProcess::rest_of_output(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (output_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "the worker's output did not end";
            break;
        }
        char chunk[65'536];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    // Leaves the buffer empty, so the same bytes are not returned twice.
    return std::exchange(buffer_, {});
}

Json WorkerProcess::request(std::string_view operation, const Json& context,
                            std::string_view source, std::chrono::milliseconds wait) {
    send(operation, context, source);
    auto reply = receive(wait);
    if (!reply) {
        ADD_FAILURE() << "no reply to " << operation;
        return Json::object();
    }
    return std::move(*reply);
}

Json WorkerProcess::value_of(std::string_view operation, const Json& context) {
    Json reply = request(operation, context);
    // A missing error key counts as a failure too. That catches the empty object which request
    // returns when no reply came.
    if (!reply.contains("error") || !reply["error"].is_null()) {
        ADD_FAILURE() << operation << " failed: " << telemetry::json::write_json(reply);
        return nullptr;
    }
    return reply["value"];
}

void WorkerProcess::close_input() {
    if (input_ >= 0) {
        ::close(input_);
        // The reset makes a second call harmless; the number could by then belong to another open
        // file.
        input_ = -1;
    }
}

void WorkerProcess::close_output() {
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

void WorkerProcess::kill() {
    child_.kill();
}

int WorkerProcess::exit_status(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // When the state cannot be asked, the process is taken as exited and wait below settles it.
    while (!child_.has_exited().value_or(true)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        ::usleep(5'000);
    }
    const int status = child_.wait().value_or(-1);
    // A worker ended by a signal has no exit code, so it gives -1 just as a timeout does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string frame(const std::string& body) {
    // The length is in bytes, low byte first: a body of 258 bytes starts with 02 01 00 00.
    const auto length =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body.size()));
    return std::string(length.begin(), length.end()) + body;
}

std::string request_body(std::string_view operation, const Json& context, std::string_view source) {
    Json request = Json::object();
    request["operation"] = operation;
    request["source"] = source;
    request["context"] = context;
    return telemetry::json::write_json(request);
}

AdmittedBoundary admit_recorded_file(WorkerProcess& worker, const Uuid& source,
                                     const telemetry::StorageHandle& storage) {
    auto snapshot = telemetry::RecordedSnapshot::capture(storage, source.bytes);
    if (!snapshot) {
        ADD_FAILURE() << "the file cannot be captured: " << snapshot.error();
        return {};
    }
    Json begin = Json::object();
    begin["kind"] = "begin";
    begin["source"] = source.to_string();
    begin["header"] = snapshot->header_json();
    begin["through"] = 0;
    // Each message waits for its reply before the next is sent, so the worker sees begin first and
    // the fragments in order, and no unread replies pile up.
    worker.value_of("__input", begin);
    const std::uint64_t revision = snapshot->header().revision;
    std::uint64_t ordinal = 0;
    while (true) {
        auto chunk = snapshot->next_chunk();
        // Two endings meet here: a failed read, which the expectation reports, and an empty
        // result, which is the normal end of the records.
        if (!chunk || !*chunk) {
            EXPECT_TRUE(chunk.has_value()) << chunk.error();
            break;
        }
        // Ordinals start at 1, so the last one is also the number of records returned as through.
        ++ordinal;
        // The test for offset 0 lets an empty record send one fragment of no bytes. A record of
        // exactly 65,536 bytes also sends one, as the next offset is no longer below its size.
        for (std::size_t offset = 0; offset == 0 || offset < (*chunk)->size();
             offset += fragment_bytes) {
            worker.value_of("__input",
                            fragment_message(source, ordinal, revision, **chunk, offset));
        }
    }
    return {ordinal, revision};
}

Json query_of(const Uuid& source, const AdmittedBoundary& boundary, Json kind) {
    Json query = Json::object();
    query["source"] = source.to_string();
    query["through"] = boundary.through;
    query["native_revision"] = boundary.native_revision;
    for (auto& [key, value] : kind.items()) {
        // Written last, so a key in kind replaces a same-named one set above; a test can override
        // the boundary that way.
        query[key] = value;
    }
    return query;
}

Json with_trackless_context(Json query, const AdmittedBoundary& boundary) {
    query["analysis_context"] = {
        {"revision", 1}, {"native_revision", boundary.native_revision}, {"value", Json::object()}};
    return query;
}

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-worker-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, which is why the pattern is a
    // modifiable string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Resolved because the system's temporary folder may itself be a link, while replies carry
    // canonical paths.
    path = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
    std::error_code ignored;  // a folder already gone needs no removal
    // The form with an error code reports failures without throwing, which matters in a
    // destructor. Links inside the folder are removed without touching their targets.
    std::filesystem::remove_all(path, ignored);
}

// Only makes up a name and creates nothing. The random UUID gives each call a different path.
std::string TempFolder::staging() const {
    return (path / (".kelvanor-export-" + Uuid::random_v4().to_string() + ".partial")).string();
}

std::string testdata(const std::string& relative) {
    return std::string(KELVANOR_TESTDATA_DIR) + "/" + relative;
}

telemetry::StorageHandle open_testdata(const std::string& relative) {
    auto file = telemetry::open_telemetry_file(testdata(relative));
    if (!file) {
        ADD_FAILURE() << relative << " does not open: " << file.error().text();
        // There is no handle to return without an open file, so the whole test program stops here,
        // not just the current test.
        std::abort();
    }
    return file->storage();
}

}  // namespace kelvanor::worker::testing
