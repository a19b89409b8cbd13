#pragma once
// What a piece of work on the download runtime sees of the worker it runs on: the place to start
// its transfers, which that worker then drives without blocking, beside all its others.

#include <curl/curl.h>

#include <functional>

namespace kelvanor::desk {

// One transfer a worker drives: the caller's easy handle, which the caller keeps until `done`;
// `should_stop`, asked at every step (a cancel, a device silent for too long); and `done`, which
// gets libcurl's result (CURLE_ABORTED_BY_CALLBACK once stopped) on the same worker, once.
struct DownloadTransfer {
    CURL* easy = nullptr;
    std::function<bool()> should_stop;
    std::function<void(CURLcode)> done;
};

// The worker a piece of work runs on, for the work to start its transfers there. Only valid
// during the call that hands it over.
class DownloadWorker {
  public:
    virtual ~DownloadWorker() = default;
    virtual void add(DownloadTransfer transfer) = 0;
};

}  // namespace kelvanor::desk
