#pragma once
// A small HTTP/1.1 server on the loopback address for the updater's tests: each path answers
// whole, cut short (its full length announced, half of it sent), or never.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::desk::testing {

enum class Reply { whole, truncated, silent };

struct Route {
    int status = 200;
    std::string body;
    Reply reply = Reply::whole;
};

class LocalHttpServer {
  public:
    LocalHttpServer();
    ~LocalHttpServer();

    void add(const std::string& path, Route route);
    std::string base_address() const;  // "http://127.0.0.1:<port>"
    int requests() const { return requests_; }

  private:
    void serve();
    void answer(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<int> held_;  // silent connections, closed at the end
    std::thread thread_;
};

}  // namespace kelvanor::desk::testing
