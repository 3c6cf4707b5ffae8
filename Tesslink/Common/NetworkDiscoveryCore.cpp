#include "Tesslink/Common/NetworkDiscoveryCore.h"

#include "Platform/Core/Waits.h"
#include "Platform/Mdns/MdnsEngine.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace VX
{
namespace
{
using Platform::Mdns::kTicksPerSecond;

constexpr int32_t kMaxPollMs = 2000;
constexpr int64_t kLargestScalableInterval = 2147483; // ticks that still fit once times 1000
constexpr int64_t kLargestScaledInterval = 2147483647;
constexpr DWORD kPollFailureRestMs = 3000;
constexpr int kGoodbyeChecks = 100;
constexpr DWORD kGoodbyeCheckMs = 50;

// Turns of the loop in a row whose due work was already late; process-wide, as the engine is.
int32_t gLateTurns = 0;
std::atomic<int> gCores{0};
}

LNetworkDiscoveryCore::LNetworkDiscoveryCore(uint32_t cacheEntities, bool waitForGoodbyes)
    : mEngine(&Platform::Mdns::ProcessEngine()), mWaitForGoodbyes(waitForGoodbyes),
      mEventThread(&LNetworkDiscoveryCore::EventThreadProc, this)
{
    [[maybe_unused]] const int cores = ++gCores;
    assert(cores == 1 && "one discovery core per process");
    mInitFailed = mEngine->Init(cacheEntities) != 0;
    mEngine->SetupInterfaceList();
    mEngine->SetupDnsConfig();
    if (!mInitFailed)
        mEventThread.Start();
}

LNetworkDiscoveryCore::~LNetworkDiscoveryCore()
{
    if (!mFinalExitDone)
        Shutdown();
    --gCores;
}

void LNetworkDiscoveryCore::Shutdown()
{
    if (!mInitFailed)
    {
        if (mFinalExitDone)
            return;
        mEngine->StartExit();
        if (mWaitForGoodbyes)
        {
            for (int check = 0; check < kGoodbyeChecks; ++check)
            {
                if (mEngine->TimeNow() - mEngine->ShutdownTime() >= 0 || !mEngine->HasResourceRecords())
                    break;
                Sleep(kGoodbyeCheckMs);
            }
        }
        mEventThread.Wait(Thread::kJoinLimitMs);
    }
    if (!mFinalExitDone)
    {
        mEngine->FinalExit();
        mFinalExitDone = true;
    }
}

DWORD LNetworkDiscoveryCore::EventThreadProc(LPVOID core)
{
    if (core)
        static_cast<LNetworkDiscoveryCore*>(core)->RunEvents();
    return 0;
}

// Sleeps in the engine's poll until its next due work, between 1 ms and 2 s; a poll that
// fails ends discovery until the client is made again.
void LNetworkDiscoveryCore::RunEvents()
{
    // A thread never started runs once its object goes: the engine is not there to drive.
    if (mInitFailed || mFinalExitDone)
        return;
    for (;;)
    {
        const Platform::Mdns::Ticks next = mEngine->Execute();
        const Platform::Mdns::Ticks interval = next - mEngine->TimeNow();
        int32_t milliseconds = 0;
        if (interval >= 0)
        {
            const int64_t scaled = interval > kLargestScalableInterval ? kLargestScaledInterval : interval * 1000;
            milliseconds = static_cast<int32_t>(scaled / kTicksPerSecond);
            if (milliseconds > 0)
            {
                gLateTurns = 0;
                milliseconds = std::min(milliseconds, kMaxPollMs);
            }
        }
        if (milliseconds <= 0)
        {
            milliseconds = 1;
            if (++gLateTurns >= kTicksPerSecond)
            {
                mEngine->ShowTaskSchedulingError();
                gLateTurns = 0;
            }
        }
        if (mEngine->ExitStarted())
            return;
        if (mEngine->Poll(milliseconds) != 0)
        {
            Sleep(kPollFailureRestMs);
            mEngine->SetupInterfaceList();
            mEngine->SetupDnsConfig();
            return;
        }
    }
}
}
