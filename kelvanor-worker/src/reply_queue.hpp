#pragma once

// The replies of the worker's loop, one frame per request in request order.
// While the sender streams input, replies to input frames whose next frame is
// already waiting whole are held and go out together with the following
// ones: one write and one wake-up of the reader for a run of frames instead of
// one each. The bytes on the pipe are the same frames in the same order, and
// a reply waits at most for the input frames already in the input buffer.

#include <string>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-worker/analysis_result.hpp"

namespace kelvanor::worker {

class ReplyQueue {
  public:
    explicit ReplyQueue(application::IpcStream& output);

    // Encodes the reply behind the held ones; an envelope over the limit is
    // replaced once by the limit error. False when it cannot be encoded.
    bool add(const AnalysisResult& result);
    // Whether held replies have grown enough to go out anyway.
    bool full() const;
    // Writes the held replies within the reply time limit. False when the
    // output failed or the reader took too long.
    application::Task<bool> flush();

  private:
    application::IpcStream& output_;
    std::string held_;
};

}  // namespace kelvanor::worker
