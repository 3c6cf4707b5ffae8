#pragma once
// What puts a hand on the hardware (a plug, an unplug, a pedal's power, a rebalance, a driver's
// rebind) runs on one thread of its own, one request after another as Plug and Play handles a
// machine's devices: a pedal that answers its control requests late or never holds up only the
// requests that wait for the device tree, while the control socket goes on answering the others.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class HardwareThread
{
public:
    // The answer to a client's request.
    using Work = std::function<std::string()>;
    struct Answer
    {
        int Client;
        std::string Text;
    };

    HardwareThread();
    // Lets the work under way finish and ends the thread; work not begun is dropped.
    ~HardwareThread();
    HardwareThread(const HardwareThread&) = delete;
    HardwareThread& operator=(const HardwareThread&) = delete;

    // Readable (poll) while answers wait to be taken.
    int ReadyDescriptor() const { return mReady; }
    // Queues `work` for `client`; its answer comes from TakeAnswers once it ran.
    void Push(int client, Work work);
    // The answers ready, in the order their work finished.
    std::vector<Answer> TakeAnswers();

private:
    void Loop();

    int mReady = -1; // an eventfd
    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::pair<int, Work>> mQueued;
    std::vector<Answer> mAnswers;
    bool mEnding = false;
    std::thread mThread;
};
