#pragma once

#include <memory>

using CURL = void; // libcurl's easy handle, as libcurl declares it

// Requests of several clients made side by side through one libcurl multi handle, driven on a
// thread of its own. They share the pool's connections: streams of one HTTP/2 connection where the
// server speaks it (a request waits for a connection being set up to learn whether it can), else
// as many HTTP/1.1 connections as requests run at once, each kept for the next request.
//
// A client's libcurl callbacks run on the pool's thread while the client's own thread waits in
// perform. The clients attached to a pool must outlive it: closing its connections calls back
// into the clients that opened them.
class TransferPool {
public:
    TransferPool();
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;
    // Closes the pool's connections; no request may be in progress.
    ~TransferPool();

    // Carries out the transfer set up on handle, as curl_easy_perform would, and gives its
    // CURLcode.
    [[nodiscard]] int perform(CURL* handle);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};
