#include "http/SocketTraffic.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

void SocketTraffic::opened(int fd) {
    sockets_.push_back(fd);
}

void SocketTraffic::closed(int fd) {
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
}

std::uint64_t SocketTraffic::total() const {
    std::uint64_t sum = 0;
    for (int fd : sockets_) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
            sum += info.tcpi_bytes_received + info.tcpi_bytes_acked;
    }
    return sum;
}
