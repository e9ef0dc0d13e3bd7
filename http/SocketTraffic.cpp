/*
 * Tells whether a request's connection is alive by comparing kernel TCP byte counters with the
 * previous reading. Sockets enter and leave the list through opened and closed; beginRequest
 * unmarks them, requestUses narrows the marks to one, and moved polls the marked ones. One mutex
 * guards the list in all of these.
 */
#include "http/SocketTraffic.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t bytesMoved(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    // Sent bytes count once the peer acknowledges them, so data stuck in the send queue is no
    // movement.
    return info.tcpi_bytes_received + info.tcpi_bytes_acked;
}

} // namespace

SocketTraffic::LocalAddress SocketTraffic::localAddressOf(int fd) {
    LocalAddress local;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return local;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, local.ip.data(), local.ip.size());
        local.port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, local.ip.data(), local.ip.size());
        local.port = ntohs(v6.sin6_port);
    }
    return local;
}

void SocketTraffic::opened(int fd) {
    const std::lock_guard lock(mutex_);
    sockets_.push_back({fd});
}

void SocketTraffic::closed(int fd) {
    const std::lock_guard lock(mutex_);
    // Must run before the descriptor is closed, as its number may then go to a new socket.
    std::erase_if(sockets_, [fd](const Socket& socket) { return socket.fd == fd; });
}

void SocketTraffic::beginRequest() {
    const std::lock_guard lock(mutex_);
    for (Socket& socket : sockets_)
        socket.ofRequest = false;
}

void SocketTraffic::requestUses(const char* localIp, long localPort) {
    const std::lock_guard lock(mutex_);
    const auto used = std::find_if(sockets_.begin(), sockets_.end(), [&](Socket& socket) {
        if (socket.local.port == 0) // a connected socket's address stays: asked for once
            socket.local = localAddressOf(socket.fd);
        return socket.local.port == localPort && std::strcmp(socket.local.ip.data(), localIp) == 0;
    });
    // Without a match, the sockets opened since beginRequest stay marked.
    if (used == sockets_.end())
        return;
    for (Socket& socket : sockets_)
        socket.ofRequest = false;
    used->ofRequest = true;
    // A reused connection starts from its present count: after 5000 earlier bytes, only 5001 or
    // more is movement.
    used->bytes = bytesMoved(used->fd);
}

bool SocketTraffic::moved() {
    const std::lock_guard lock(mutex_);
    bool moved = false;
    for (Socket& socket : sockets_) {
        if (!socket.ofRequest)
            continue;
        const std::uint64_t bytes = bytesMoved(socket.fd);
        moved = moved || bytes > socket.bytes;
        // Refreshed even after movement was found, or these bytes would count again next time.
        socket.bytes = bytes;
    }
    return moved;
}
