#pragma once
// What the test doubles were asked, in the order it came, from any thread
// ("hardware Start", "rebuild", ...).
#include <mutex>
#include <string>
#include <vector>

class CallLog
{
public:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mCalls.push_back(call);
    }
    // The calls so far; the log starts empty again.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<std::string> calls;
        calls.swap(mCalls);
        return calls;
    }

private:
    std::mutex mLock;
    std::vector<std::string> mCalls;
};
