#include "kelvanor-mcp/transport/input_pump.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "kelvanor-mcp/transport/client_messages.hpp"

namespace kelvanor::mcp {
namespace {

constexpr std::size_t read_size = 65'536;

}  // namespace

InputPump::InputPump(int fd, BoundedTransport& transport, InputEvents events)
    : fd_(fd),
      transport_(transport),
      events_(std::move(events)),
      limits_(LimitedInput::Clock::now()) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
}

InputPump::~InputPump() {
    stop();
    for (int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void InputPump::start(BlockingPool& pool) {
    transport_.shared()->set_close_listener([fd = wake_[1]] {
        const char byte = 1;
        [[maybe_unused]] auto ignored = ::write(fd, &byte, 1);  // a full pipe already wakes
    });
    auto finished = std::make_shared<std::promise<void>>();
    finished_ = finished->get_future();
    pool.post([this, finished] {
        run();
        finished->set_value();
    });
}

void InputPump::stop() {
    if (finished_.valid()) {
        const char byte = 1;
        [[maybe_unused]] auto ignored = ::write(wake_[1], &byte, 1);
        finished_.get();
    }
}

// Waits for input or the wake-up; false for the wake-up, an error or the end.
// The buffer keeps its size between reads, so a read never pays for clearing
// it again; `chunk` views what the read returned (nothing at the end).
bool InputPump::read_chunk(std::string& buffer, std::string_view& chunk) {
    pollfd ready[2] = {{.fd = fd_, .events = POLLIN, .revents = 0},
                       {.fd = wake_[0], .events = POLLIN, .revents = 0}};
    while (true) {
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (ready[1].revents != 0 || !transport_.shared()->is_open()) {
            return false;
        }
        buffer.resize(read_size);
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        chunk = std::string_view(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        return got >= 0;
    }
}

void InputPump::run() {
    std::string buffer;
    std::string_view chunk;
    bool reading = true;
    while (reading && read_chunk(buffer, chunk)) {
        // A read over a limit is withdrawn whole, complete messages in it
        // included, and ends the input.
        if (limits_.take_read(chunk, LimitedInput::Clock::now())) {
            break;
        }
        if (chunk.empty()) {
            if (!pending_.empty()) {
                finish_line({});
            }
            break;
        }
        std::string_view rest = chunk;
        while (reading) {
            const auto newline = rest.find('\n');
            if (newline == std::string_view::npos) {
                pending_.append(rest);  // never past 1 MiB: the limits saw this read
                break;
            }
            reading = finish_line(rest.substr(0, newline));
            rest.remove_prefix(newline + 1);
        }
    }
    events_.ended();
}

bool InputPump::finish_line(std::string_view last_piece) {
    std::string_view line = last_piece;
    if (!pending_.empty()) {
        pending_.append(last_piece);
        line = pending_;
    }
    const bool reading = handle_line(line);
    pending_.clear();
    return reading;
}

bool InputPump::handle_line(std::string_view line) {
    auto parsed = parse_client_line(line);
    switch (parsed.verdict) {
        case LineVerdict::skip:
            return true;
        case LineVerdict::invalid_request:
            return transport_.shared()->is_open() && transport_.write_invalid_request();
        case LineVerdict::message:
            return deliver(std::move(parsed.message));
    }
    return true;
}

bool InputPump::deliver(McpMessage message) {
    auto& shared = *transport_.shared();
    if (!shared.is_open()) {
        return false;
    }
    if (message.kind == MessageKind::request &&
        shared.admit_request(*message.id) != TransportShared::Admission::admitted) {
        // A ninth unanswered request, or an id still unanswered, is a client
        // that broke the rules: its session ends here, the request unanswered.
        shared.mark_closed();
        return false;
    }
    if (message.kind == MessageKind::notification &&
        message.method() == "notifications/cancelled") {
        if (auto id = RequestId::from_json(message.params().value("requestId", Json()))) {
            shared.finish_request(*id);
        }
    }
    events_.message(std::move(message));
    return true;
}

}  // namespace kelvanor::mcp
