#pragma once
// A busy loop on every core at normal priority, for as long as the object lives: the load
// under which the real-time path must still keep up.
#include <atomic>
#include <thread>
#include <vector>

class BusyLoad
{
public:
    explicit BusyLoad(unsigned threads);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};
