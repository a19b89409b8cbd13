#pragma once
// The live connect control as the control runner sees it: a prepared connection that is handed
// over once, and a pending command number (0 for none). A pending command goes first; the
// prepared connection follows; afterwards nothing is pending.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

inline constexpr const char* missing_live_control_preparation = "Missing live control preparation.";

struct ConnectCommand {
    std::uint32_t number = 0;
};
struct ConnectHandover {
    application::Json connection;
};
using ConnectDispatch = std::variant<ConnectCommand, ConnectHandover>;

class ConnectControl {
  public:
    explicit ConnectControl(std::optional<application::Json> prepared)
        : prepared_(std::move(prepared)) {}

    void set_pending_command(std::uint32_t number) { pending_command_ = number; }

    // The prepared connection is still to be handed over, or a command is pending.
    bool has_pending_dispatch() const;

    // The pending command, else the prepared connection (marked taken); refused with "Missing
    // live control preparation." when the control was made without one and nothing is pending.
    std::expected<std::optional<ConnectDispatch>, std::string> take_dispatch();

  private:
    std::optional<application::Json> prepared_;
    bool prepared_taken_ = false;
    std::uint32_t pending_command_ = 0;
};

}  // namespace kelvanor::desk
