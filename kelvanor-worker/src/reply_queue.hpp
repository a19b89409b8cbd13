#pragma once

// The replies of the worker's loop, one frame per request in request order,
// each written and flushed before the next request is served. Every reply
// must be written and flushed within the reply time limit; once one is not,
// nothing more is written.

#include <string>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-worker/analysis_result.hpp"

namespace kelvanor::worker {

class ReplyQueue {
  public:
    explicit ReplyQueue(application::IpcStream& output);

    // Encodes the reply; an envelope over the limit is replaced once by the
    // limit error. False when it cannot be encoded.
    bool add(const AnalysisResult& result);
    // Writes the encoded reply within the reply time limit. False when the
    // output failed or the write took too long, with this reply or an
    // earlier one.
    application::Task<bool> flush();

  private:
    application::IpcStream& output_;
    std::string encoded_;
    // A write failed or was cut off: what it left on the output stays as it is.
    bool failed_ = false;
};

}  // namespace kelvanor::worker
