#include "http/TransferPool.h"

#include "http/TSslHttpCli.h"
#include "text/Failure.h"

#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct TransferPool::Private {
    Private();
    ~Private();

    void drive();
    void finished(CURL* handle, CURLcode code);

    CURLM* multi;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<CURL*> arriving;                  // under mutex
    std::unordered_map<CURL*, CURLcode> outcomes; // under mutex, until their callers take them
    bool ending = false;                          // under mutex
    std::thread driver;                           // last: it uses the members above
};

TransferPool::Private::Private() : multi((initHttpLibrary(), curl_multi_init())) {
    if (!multi)
        throw Failure(QStringLiteral("can't initialise the HTTP client"));
    driver = std::thread([this] { drive(); });
}

TransferPool::Private::~Private() {
    {
        const std::lock_guard lock(mutex);
        ending = true;
    }
    curl_multi_wakeup(multi);
    driver.join();
    curl_multi_cleanup(multi);
}

void TransferPool::Private::finished(CURL* handle, CURLcode code) {
    {
        const std::lock_guard lock(mutex);
        outcomes[handle] = code;
    }
    done.notify_all();
}

void TransferPool::Private::drive() {
    std::vector<CURL*> adding;
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (ending)
                return;
            adding.swap(arriving);
        }
        for (CURL* handle : adding)
            if (curl_multi_add_handle(multi, handle) != CURLM_OK)
                finished(handle, CURLE_OUT_OF_MEMORY);
        adding.clear();
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message is gone once its handle is removed.
            CURL* handle = message->easy_handle;
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, handle);
            finished(handle, code);
        }
        // At least once a second, as curl_easy_perform does, so that the progress callbacks run.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

TransferPool::TransferPool() : d_(std::make_unique<Private>()) {}

TransferPool::~TransferPool() = default;

int TransferPool::perform(CURL* handle) {
    std::unique_lock lock(d_->mutex);
    d_->arriving.push_back(handle);
    curl_multi_wakeup(d_->multi);
    d_->done.wait(lock, [&] { return d_->outcomes.contains(handle); });
    const CURLcode code = d_->outcomes[handle];
    d_->outcomes.erase(handle);
    return code;
}
