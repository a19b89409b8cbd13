#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <zlib.h>

namespace kelvanor::telemetry::kln {

// A sync or full flush ends a DEFLATE stream's block with an empty stored
// block, whose length bytes 00 00 FF FF end on a byte edge. The writer
// compresses every block from a fresh state and ends it so, which lets a
// reader cut the stream there and inflate the segments in parallel. The
// pattern can also stand in compressed data, so a cut is only a candidate:
// SegmentInflater checks each segment it inflates.

// The offsets just after each 00 00 FF FF in the stream, before its end.
std::vector<std::size_t> flush_point_candidates(std::span<const std::uint8_t> stream);

// Inflates segments of a stream each from a fresh state, so that a
// back-reference to the bytes before a segment fails it. A segment is taken
// only when it ends exactly where the whole stream's inflate stands at a block
// boundary on a byte edge (for the last, at the stream's end): the segments
// then give the whole stream's bytes. One per thread.
class SegmentInflater {
  public:
    SegmentInflater();
    ~SegmentInflater();
    SegmentInflater(const SegmentInflater&) = delete;
    SegmentInflater& operator=(const SegmentInflater&) = delete;

    // Inflates `in` into at most `room` bytes at out: their number, or
    // nothing unless the segment takes every byte of `in` and stands then at
    // a block boundary on a byte edge (last: has ended the stream).
    std::optional<std::size_t> inflate(std::span<const std::uint8_t> in, std::uint8_t* out,
                                       std::size_t room, bool last);

  private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace kelvanor::telemetry::kln
