#pragma once

#include <cstddef>

namespace kelvanor::telemetry::kln {

// Where a payload cursor's bytes come from when they are produced while they
// are read, so that a large payload is never held whole: the cursor asks for
// the bytes it is about to read and says which bytes it has done with.
class PayloadSource {
  public:
    virtual ~PayloadSource() = default;

    // Makes the payload bytes [0, end) readable; false when they cannot be
    // produced (the read then fails).
    virtual bool make_readable(std::size_t end) = 0;

    // No byte before `offset` will be read again; their memory may go.
    virtual void release_before(std::size_t offset) = 0;
};

}  // namespace kelvanor::telemetry::kln
