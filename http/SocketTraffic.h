#pragma once

#include <cstdint>
#include <vector>

// The sockets a client has open, and the bytes the kernel has sent and received on them so
// far, header and TLS bytes included: what the idle clock watches. Used on the client's thread.
class SocketTraffic {
public:
    void opened(int fd);
    void closed(int fd);

    // Bytes received plus bytes sent over all open sockets; it changes when any byte moves.
    [[nodiscard]] std::uint64_t total() const;

private:
    std::vector<int> sockets_;
};
