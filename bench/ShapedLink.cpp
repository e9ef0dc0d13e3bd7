/*
 * Relays TCP connections between loopback ports and the given servers, holding bytes back as a
 * line of limited rate and fixed delay would. One thread does all the relaying: it accepts a
 * client, opens the matching server connection, stamps whatever it reads with a delivery time and
 * sends it on when that time has come. All connections share one line per direction, so they slow
 * each other down. The constructor finishes the listeners before it starts the thread, and the
 * destructor joins the thread before it closes any socket.
 */
#include "ShapedLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    return address;
}

// Every socket must be non-blocking, since one blocked call would hold up all the other
// connections on the relay's thread.
int nonBlockingSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    // Nagle's algorithm would hold small writes back and add waits of its own to the delay being
    // modelled.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// What one direction of the line holds: chunks in flight, each delivered once its last byte has
// crossed the line and the delay has passed; an empty chunk passes the end of the stream on.
struct Chunk {
    Clock::time_point deliverAt;
    std::string bytes;
    bool end = false;
};

// Chunks leave strictly from the front, so bytes keep their order even when a later chunk has an
// earlier delivery time.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> inFlight;
    // Progress of a partial send; it returns to 0 when that chunk is popped.
    std::size_t written = 0; // of the first chunk
    bool fromEnded = false;
    bool firstBytes = true;
};

struct Connection {
    Direction up;   // client to server
    Direction down; // server to client
    // An error on either socket ends both directions, and bytes still in flight are dropped.
    bool broken = false;
};

} // namespace

struct ShapedLink::Relay {
    int epoll = -1;
    int wake = -1;
    std::atomic<bool> ending{false};
    std::vector<int> listeners;
    std::vector<int> serverPorts;
    // One way: a request and its answer together wait twice this long.
    Clock::duration delay;
    double bytesPerSecond;
    // When each direction of the line is free again, shared by all connections.
    Clock::time_point upFree{}, downFree{};
    std::list<Connection> connections;
    // References to the counters that ShapedLink passes in, so those must outlive the relay's
    // thread.
    std::atomic<std::uint64_t>& carried;
    std::atomic<std::uint64_t>& down;

    Relay(std::atomic<std::uint64_t>& both, std::atomic<std::uint64_t>& towardsClients)
        : carried(both), down(towardsClients) {}

    void run();
    void accept(std::size_t server);
    void read(Connection& connection, Direction& direction, Clock::time_point& lineFree, bool up);
    void deliver(Connection& connection, Direction& direction);
    void close(Connection& connection);
};

ShapedLink::ShapedLink(const std::vector<int>& serverPorts, int delayMs, double bytesPerSecond)
    : relay_(std::make_unique<Relay>(carried_, down_)) {
    relay_->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    relay_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    relay_->delay = std::chrono::milliseconds(delayMs);
    relay_->bytesPerSecond = bytesPerSecond;
    relay_->serverPorts = serverPorts;
    // Tags tell the epoll events apart: 0 is the wake-up, s + 1 the listener for server s, and all
    // bits set any connection's socket.
    epoll_event wakeEvent{EPOLLIN, {.u64 = 0}};
    ::epoll_ctl(relay_->epoll, EPOLL_CTL_ADD, relay_->wake, &wakeEvent);
    for (std::size_t s = 0; s < serverPorts.size(); ++s) {
        const int fd = nonBlockingSocket();
        // Port 0 lets the kernel pick a free port, which getsockname then reads back. ports_[s]
        // thus leads to serverPorts[s].
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 128) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("relay port");
        ports_.push_back(ntohs(address.sin_port));
        relay_->listeners.push_back(fd);
        epoll_event event{EPOLLIN, {.u64 = s + 1}};
        ::epoll_ctl(relay_->epoll, EPOLL_CTL_ADD, fd, &event);
    }
    // Started last, because the thread reads the listeners and settings without a lock.
    thread_ = std::thread([this] { relay_->run(); });
}

ShapedLink::~ShapedLink() {
    // The flag is set before the write, so the woken thread finds it set and leaves its loop. The
    // connections belong to that thread until the join.
    relay_->ending = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(relay_->wake, &one, sizeof one);
    thread_.join();
    for (Connection& connection : relay_->connections)
        relay_->close(connection);
    for (const int fd : relay_->listeners)
        ::close(fd);
    ::close(relay_->wake);
    ::close(relay_->epoll);
}

void ShapedLink::Relay::run() {
    std::vector<epoll_event> events(256);
    while (!ending) {
        // Wake for the next delivery due, at the latest after 50 ms.
        auto next = Clock::now() + std::chrono::milliseconds(50);
        for (const Connection& connection : connections)
            for (const Direction* direction : {&connection.up, &connection.down})
                if (!direction->inFlight.empty())
                    next = std::min(next, direction->inFlight.front().deliverAt);
        // Adding 999 µs rounds up to whole milliseconds: 0.2 ms becomes 1. Rounding down would
        // give 0 and spin until the chunk is due. A time already past gives a wait of 0.
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                next - Clock::now() + std::chrono::microseconds(999))
                                .count();
        const int ready = ::epoll_wait(epoll, events.data(), int(events.size()),
                                       int(std::max<long long>(0, waitMs)));
        for (int i = 0; i < ready; ++i) {
            const std::uint64_t tag = events[std::size_t(i)].data.u64;
            // The wake-up is not drained; the loop's condition sees the ending flag.
            if (tag == 0)
                continue;
            if (tag <= listeners.size()) {
                accept(tag - 1);
                continue;
            }
            // Readiness of a connection's socket: every connection is looked at below.
        }
        // Looking at every connection also serves chunks that fell due with no socket event.
        // Reading comes first, so a chunk due at once leaves in the same pass.
        for (Connection& connection : connections) {
            read(connection, connection.up, upFree, true);
            read(connection, connection.down, downFree, false);
            deliver(connection, connection.up);
            deliver(connection, connection.down);
        }
        // A connection ends when both sides have finished sending and both queues are empty, so a
        // half-closed one still carries the other side's answer.
        connections.remove_if([this](Connection& connection) {
            const bool done = connection.broken ||
                              (connection.up.fromEnded && connection.down.fromEnded &&
                               connection.up.inFlight.empty() && connection.down.inFlight.empty());
            if (done)
                close(connection);
            return done;
        });
    }
}

void ShapedLink::Relay::accept(std::size_t server) {
    // Takes all waiting clients in one go, until accept4 has no more to give.
    for (;;) {
        const int client =
            ::accept4(listeners[server], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int upstream = nonBlockingSocket();
        const sockaddr_in address = loopback(serverPorts[server]);
        // A non-blocking connect normally reports EINPROGRESS and completes later. Until then
        // bytes for the server wait in the queue, and a refusal shows up as an error in read or
        // deliver.
        if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS) {
            ::close(client);
            ::close(upstream);
            continue;
        }
        Connection& connection = connections.emplace_back();
        connection.up.from = connection.down.to = client;
        connection.up.to = connection.down.from = upstream;
        for (const int fd : {client, upstream}) {
            // Edge-triggered, because an idle socket is nearly always writable and would otherwise
            // wake the loop without pause. In return read must drain its socket until EAGAIN.
            epoll_event event{EPOLLIN | EPOLLOUT | EPOLLET | EPOLLRDHUP, {.u64 = ~0ULL}};
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        }
    }
}

// lineFree is the direction's clock for the whole link, so each chunk queues behind those of other
// connections too. The rate is a divisor and must be above zero.
void ShapedLink::Relay::read(Connection& connection, Direction& direction,
                             Clock::time_point& lineFree, bool up) {
    if (direction.fromEnded || connection.broken)
        return;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(direction.from, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                connection.broken = true;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (got == 0) {
            direction.fromEnded = true;
            // The end of the stream waits for the line and the delay like data, and so arrives
            // behind the last bytes.
            direction.inFlight.push_back({std::max(now, lineFree) + delay, {}, true});
            return;
        }
        const auto crossing = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(got) / bytesPerSecond));
        // At 1,000,000 bytes/s and a 10 ms delay, 16,000 bytes on a free line occupy it for 16 ms
        // and are due after 26 ms. As a client's first bytes they are due after 46 ms.
        lineFree = std::max(now, lineFree) + crossing;
        Clock::time_point deliverAt = lineFree + delay;
        if (up && direction.firstBytes)
            deliverAt += 2 * delay; // the handshake's round trip
        direction.firstBytes = false;
        direction.inFlight.push_back({deliverAt, std::string(buffer, std::size_t(got))});
        // Counted on reading, so bytes that are later dropped with a broken connection are
        // included.
        carried += std::uint64_t(got);
        if (!up)
            down += std::uint64_t(got);
    }
}

void ShapedLink::Relay::deliver(Connection& connection, Direction& direction) {
    const Clock::time_point now = Clock::now();
    while (!connection.broken && !direction.inFlight.empty() &&
           direction.inFlight.front().deliverAt <= now) {
        Chunk& chunk = direction.inFlight.front();
        // Closes only the sending half; the receiver sees the end of the stream and can still
        // answer.
        if (chunk.end) {
            ::shutdown(direction.to, SHUT_WR);
            direction.inFlight.pop_front();
            continue;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error here instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(direction.to, chunk.bytes.data() + direction.written,
                                    chunk.bytes.size() - direction.written, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                connection.broken = true;
            return;
        }
        direction.written += std::size_t(sent);
        // The socket took only part of the chunk; the rest goes out in a later pass, from the
        // offset kept in written.
        if (direction.written < chunk.bytes.size())
            return;
        direction.written = 0;
        direction.inFlight.pop_front();
    }
}

// Both directions use the same two sockets, so closing the ends of one is enough. A second close
// could hit a descriptor number already given to another socket.
void ShapedLink::Relay::close(Connection& connection) {
    ::close(connection.up.from);
    ::close(connection.up.to);
    connection.up.from = connection.up.to = -1;
}
