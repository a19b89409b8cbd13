// A maps proxy on loopback for walking the satellite maps by hand: it serves the copyright of
// every viewport and tiles in a checkerboard of two greens, so that a tile drawn out of its place
// shows. It prints its address, to give to `kelvanor_desk --maps-proxy-url`, and serves until it
// is stopped. Not shipped: it is test support only.

#include "track_editor/loopback_proxy.hpp"

#include <QColor>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

int tile_parity(const std::string& request) {
    const std::string prefix = "/v1/satellite/tile/";
    const std::size_t at = request.find(prefix);
    unsigned zoom = 0, x = 0, y = 0;
    if (at == std::string::npos ||
        std::sscanf(request.c_str() + at + prefix.size(), "%u/%u/%u", &zoom, &x, &y) != 3)
        return 0;
    return static_cast<int>((x + y) % 2);
}

}  // namespace

int main() {
    using kelvanor::desk::testing::LoopbackProxy;
    const std::string light = kelvanor::desk::testing::png_tile(QColor(90, 150, 70));
    const std::string dark = kelvanor::desk::testing::png_tile(QColor(40, 90, 40));
    LoopbackProxy proxy([&](const std::string& request) {
        std::string line = request.substr(0, request.find("\r\n"));
        std::cerr << line << std::endl;
        if (request.find("/v1/satellite/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":"Loopback imagery"})"};
        return LoopbackProxy::Reply{
            .status = 200,
            .headers = {"Content-Type: image/png", "Cache-Control: max-age=600"},
            .body = tile_parity(request) == 0 ? light : dark};
    });
    std::cout << proxy.url() << std::endl;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
