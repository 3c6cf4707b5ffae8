#pragma once
// Which programs started for a key (a device, an update) still run: a key is claimed before a
// start and released when its program has ended or did not start, so that a second trigger
// for the same key starts nothing while the first program runs. Any thread.
#include <mutex>
#include <set>
#include <string>

class RunningLaunches
{
public:
    // False when the key is already claimed.
    bool Claim(const std::u16string& key);
    void Release(const std::u16string& key);

private:
    std::mutex mLock;
    std::set<std::u16string> mKeys; // guarded by mLock
};
