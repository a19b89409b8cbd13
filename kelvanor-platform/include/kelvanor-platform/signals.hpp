#pragma once

namespace kelvanor::platform {

// Every program ignores SIGPIPE: a peer that closes its end must show up as a
// write error on that stream, not end the whole process.
void ignore_sigpipe();

}  // namespace kelvanor::platform
