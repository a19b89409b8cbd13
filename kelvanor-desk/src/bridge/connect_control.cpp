/*
 * Hands out the next connect step: a pending command first, then the prepared handover, which is
 * given once.
 */
#include "kelvanor-desk/bridge/connect_control.hpp"

namespace kelvanor::desk {

bool ConnectControl::has_pending_dispatch() const {
    return (prepared_ && !prepared_taken_) || pending_command_ != 0;
}

std::expected<std::optional<ConnectDispatch>, std::string> ConnectControl::take_dispatch() {
    // Zero means no command. Taking a command clears it and leaves the handover untouched, so with
    // both waiting, two calls return first one, then the other.
    if (pending_command_ != 0) {
        const std::uint32_t number = pending_command_;
        pending_command_ = 0;
        return ConnectDispatch{ConnectCommand{number}};
    }
    if (!prepared_)
        return std::unexpected(std::string(missing_live_control_preparation));
    if (prepared_taken_)
        return std::nullopt;
    prepared_taken_ = true;
    return ConnectDispatch{ConnectHandover{*prepared_}};
}

}  // namespace kelvanor::desk
