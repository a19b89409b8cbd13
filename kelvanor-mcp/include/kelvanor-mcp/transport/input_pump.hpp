#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "kelvanor-mcp/transport/bounded_transport.hpp"
#include "kelvanor-mcp/transport/limited_input.hpp"
#include "kelvanor-mcp/transport/mcp_message.hpp"
#include "kelvanor-mcp/transport/mcp_runtime.hpp"

namespace kelvanor::mcp {

// What the receive side hands the service loop.
struct InputEvents {
    // A client message; a request among them has been admitted.
    std::function<void(McpMessage message)> message;
    // The end of input: end of stream, a read error, a broken request rule or
    // the transport closed. Called once, last.
    std::function<void()> ended;
};

// The receive side of the transport, on a thread of the blocking pool, which
// it keeps for as long as it reads: reads the descriptor in chunks, splits
// them into lines, checks each line against the input limits, answers
// malformed requests with "Invalid request", and applies the request rules: at
// most eight unanswered requests and no id twice, or the session ends without
// a reply, and a cancellation frees its request's place at once. A read that
// breaks an input limit ends the input without a reply, none of its messages
// delivered. It stops when the input ends or the transport is closed,
// whichever comes first.
class InputPump {
  public:
    InputPump(int fd, BoundedTransport& transport, InputEvents events);
    ~InputPump();
    InputPump(const InputPump&) = delete;
    InputPump& operator=(const InputPump&) = delete;

    void start(BlockingPool& pool);
    // Stops reading and waits until the reading has ended; the ended event has
    // been sent then.
    void stop();

  private:
    void run();
    bool read_chunk(std::string& buffer, std::string_view& chunk);
    // False when the input ends with this line.
    bool finish_line(std::string_view last_piece);
    bool handle_line(std::string_view line);
    bool deliver(McpMessage message);

    int fd_;
    BoundedTransport& transport_;
    InputEvents events_;
    LimitedInput limits_;
    std::string pending_;  // the unfinished line
    int wake_[2] = {-1, -1};
    std::future<void> finished_;
};

}  // namespace kelvanor::mcp
