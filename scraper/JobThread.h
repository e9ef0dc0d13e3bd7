#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own that carries out the jobs its owner hands it, one at a time: started at the
// first job, named for the system's tools, and ended once its owner finishes it or goes. What a
// job writes is its owner's to read once wait() has returned.
class JobThread {
public:
    explicit JobThread(const char* name) : name_(name) {}
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread() { finish(); }

    // Hands job over, once the job before it (if any) has ended.
    void start(std::function<void()> job);
    // Waits until the job handed over last has ended.
    void wait();
    // Waits for the job in hand and ends the thread.
    void finish();

private:
    void work();

    const char* name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_; // handed over and not yet ended
    bool closing_ = false;
    std::thread thread_;
};
