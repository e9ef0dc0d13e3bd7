#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

// The bytes the kernel has sent and received on the connection of the request in progress,
// header and TLS bytes included: what the idle clock watches. Other connections of the client
// (kept alive for later requests, perhaps being closed by their servers) do not count. Used on
// the client's thread and, when the client requests through a pool, on the pool's thread, which
// may close one of the client's connections while the client begins its next request. A request
// over a connection that another client of the pool opened is watched by what libcurl counts.
class SocketTraffic {
public:
    void opened(int fd);
    void closed(int fd);

    // A request begins: until its connection is known, the sockets opened from here on are its.
    void beginRequest();
    // The request's connection is established or reused: the socket bound to this local address
    // and port is the one it goes over.
    void requestUses(const char* localIp, long localPort);

    // Whether the request's sockets sent or received a byte since the last call.
    [[nodiscard]] bool moved();

private:
    struct LocalAddress {
        std::array<char, 46> ip{}; // as text, room for any IPv6 address
        long port = 0;             // 0: not known yet
    };
    // The local address a socket is bound to; port 0 while it is bound to none.
    [[nodiscard]] static LocalAddress localAddressOf(int fd);

    struct Socket {
        int fd;
        std::uint64_t bytes = 0; // received plus sent, as last seen
        bool ofRequest = true;
        LocalAddress local{};
    };
    std::mutex mutex_;
    std::vector<Socket> sockets_; // under mutex_
};
