#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// A distant network between loopback clients and servers: a TCP relay with a port per server
// that passes each direction's bytes on after a delay, paced to a bandwidth that every connection
// in that direction shares, as one line to a distant site would. A new connection's first bytes
// wait one more round trip, for the TCP handshake that loopback made at once. It models latency,
// bandwidth and queueing at the bottleneck, not packet loss or TCP's congestion control. Counts
// the bytes it carries. Runs on a thread of its own until destroyed.
class ShapedLink {
public:
    ShapedLink(const std::vector<int>& serverPorts, int delayMs, double bytesPerSecond);
    ShapedLink(const ShapedLink&) = delete;
    ShapedLink& operator=(const ShapedLink&) = delete;
    ~ShapedLink();

    // The loopback port that leads to serverPorts[server].
    [[nodiscard]] int port(std::size_t server) const { return ports_[server]; }
    // Bytes carried in both directions so far, and towards the clients.
    [[nodiscard]] std::uint64_t bytesCarried() const { return carried_; }
    [[nodiscard]] std::uint64_t bytesDown() const { return down_; }

private:
    struct Relay;
    std::vector<int> ports_;
    std::atomic<std::uint64_t> carried_{0};
    std::atomic<std::uint64_t> down_{0};
    std::unique_ptr<Relay> relay_;
    std::thread thread_;
};
