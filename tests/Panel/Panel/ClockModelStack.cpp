/*
 * Takes a pedal, plugged into a device host process, through the model's steps and collects what
 * each layer above it reports. Stack::Start plugs and records the pedal and opens the panel, and
 * has to succeed before the rest is used. Apply then carries out a step, and the Read methods
 * return one Reading for each observer, which Disagreements compares with the expected Settings.
 * Device time is stepped from here, so requests that may wait on the pedal's bus run through
 * WhileTheClockMoves. The external clock's rate and validity are remembered for the next plug.
 */
#include "tests/Panel/Panel/ClockModelStack.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"
#include "Platform/Core/WinError.h"
#include "Platform/Processes/Modules.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Panel/Panel/ClockModelPanel.h"
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/InstanceKeyPath.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/RunProgram.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <csignal>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

namespace ClockModel
{
using namespace TestSupport;

namespace
{
// The panel engine's ids of the three settings (module offsets from the root's first id 0),
// which are also the server's stored values' offsets.
constexpr int32_t kBufferSizeId = 2;
constexpr int32_t kSampleRateId = 4;
constexpr int32_t kClockSourceId = 6;
constexpr long long kMillisecond = 10000; // in 100 ns

// Types that hold no single number give no value. Floating values are rounded, not cut off, so a
// rate held as 47999.9999 still reads as 48000.
std::optional<int32_t> Whole(const VX::Variant& value)
{
    switch (value.GetType())
    {
    case VX::VariantType::Empty:
    case VX::VariantType::List:
    case VX::VariantType::String:
    case VX::VariantType::Bytes:
        return std::nullopt;
    case VX::VariantType::Double:
    case VX::VariantType::Float:
        return static_cast<int32_t>(std::lround(value.GetDouble()));
    default:
        return value.GetInt32();
    }
}

// The blank before the name keeps "rate" from matching inside "external-rate=", and also means
// that a field at the very start of the text is not found. In "ok clock=internal rate=44100" the
// name "rate" gives "44100": at the end of the text `find` returns npos, and substr clips the
// length.
std::string Field(const std::string& text, const std::string& name)
{
    size_t at = text.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return text.substr(at, text.find(' ', at) - at);
}

std::string Optional(const std::optional<int32_t>& value)
{
    return value ? std::to_string(*value) : "-";
}
}

// Nine digits at most, so the largest text, 999999999, still fits an int and std::stoi cannot
// overflow. A sign, a blank or a unit gives no value.
std::optional<int32_t> WholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

std::string ReadingText(const Reading& reading)
{
    return reading.Observer + ": clock " + Optional(reading.Clock) + ", rate " + Optional(reading.Rate) +
           ", buffer size " + Optional(reading.BufferSize) + " (" + reading.Raw + ")";
}

std::string SettingsText(const Settings& settings)
{
    return std::string(settings.Plugged ? "plugged" : "unplugged") + (settings.PoweredDown ? ", powered down" : "") +
           ", clock " + std::to_string(settings.Clock) + ", rate " + std::to_string(settings.Rate) + ", buffer size " +
           std::to_string(settings.BufferSize) + "; the external clock at " + std::to_string(settings.ExternalRate) +
           (settings.ExternalValid ? "" : ", lost");
}

// Returns one line for each setting that differs, and an empty list when all agree. While the
// pedal is unplugged only the server's store is compared; while it is powered down the driver is
// left out.
std::vector<std::string> Disagreements(const Settings& expected, const std::vector<Reading>& readings)
{
    const Settings fresh;
    std::vector<std::string> found;
    for (const Reading& reading : readings)
    {
        const bool store = reading.Observer == "server's store";
        if ((!expected.Plugged && !store) || (expected.PoweredDown && reading.Observer == "driver"))
            continue;
        const auto check = [&](const char* name, const std::optional<int32_t>& value, int32_t wanted,
                               int32_t freshValue, bool held) {
            // A value that is present must equal the wanted one. A missing value counts only where
            // the observer should hold it, and the store may lack a setting still at its default:
            // without a stored rate, a wanted 44100 passes but a wanted 48000 is reported.
            if (value ? *value != wanted : held && !(store && wanted == freshValue))
                found.push_back(reading.Observer + " has " + name + " " + Optional(value) + ", not " +
                                std::to_string(wanted));
        };
        const bool pedal = reading.Observer == "pedal";
        check("clock", reading.Clock, expected.Clock, fresh.Clock, true);
        // With the external clock chosen but lost, the pedal's own rate is not compared, while the
        // other observers must still show the last one.
        if (!(pedal && expected.Clock && !expected.ExternalValid))
            check("rate", reading.Rate, expected.Rate, fresh.Rate, true);
        // The pedal itself has no buffer size: the driver's is the pedal's.
        check("buffer size", reading.BufferSize, expected.BufferSize, fresh.BufferSize, !pedal);
    }
    return found;
}

// Counts the engine's reports of its connection lost.
class Stack::ConnectionWatch : public VX::LNotificationClient
{
public:
    // Once it is held (the registration holds it too), and again with each panel started: its
    // engine reports on the center of that panel's application.
    void Start()
    {
        // The watch moves to the new application's center. Clearing mConnected keeps a new panel's
        // first reports, before it connects, from counting as a drop; mDrops runs on over all
        // panels.
        UnregisterAll();
        mConnected = false;
        Register(VX::GetApplicationNotificationCenter(), u"NID_DEVICE_CONNECTION_STATE_CHANGE", 0);
    }
    void ReceiveNotification(const VX::RCPtr<VX::LNotificationDistributor>&,
                             const VX::RCPtr<VX::LNotification>& notification) override
    {
        // A parameter of another type gives null here, which clears mConnected without counting a
        // drop.
        auto* state =
            dynamic_cast<VX::LHolder<LRootModuleEngine::DeviceConnectionState>*>(notification->GetParameter().Get());
        // Only the step away from Connected counts, so connected, lost, lost, connected, lost
        // makes two drops and not three.
        if (state && state->Value() != LRootModuleEngine::Connected && mConnected)
            ++mDrops;
        mConnected = state && state->Value() == LRootModuleEngine::Connected;
    }
    unsigned Drops() const { return mDrops; }

private:
    bool mConnected = false;
    unsigned mDrops = 0;
};

// The pedal is not plugged yet and the panel not shown: both wait for Start, which can report a
// failure.
Stack::Stack(int32_t externalRate, bool pickInPanel, bool streaming)
    : mExternalRate(externalRate), mHost(BuiltFile("tolvar-devhost"), {"--stepped"}),
      mPanel(std::make_unique<PanelWindow>()), mPickInPanel(pickInPanel), mStreaming(streaming),
      mConnectionWatch(new ConnectionWatch)
{
}

// The streaming host ends first, and the engine's reference is dropped before the panel that runs
// it. The path is empty when Start never plugged a pedal, and then there is no arrival to take
// back. The servers are killed last, after their clients here are gone.
Stack::~Stack()
{
    mStreamingHost.reset();
    mEngine = nullptr;
    mPanel.reset();
    if (mConnectionWatch)
        mConnectionWatch->UnregisterAll();
    if (!mControlPath.IsEmpty())
        InstanceRecords::RecordRemoval(mControlPath);
    PanelTest::KillServersOfThisRoot();
}

std::string Stack::PlugText() const
{
    // A pedal plugged again comes with its external clock as it is.
    return "1a2b 00c4 CM1 external-clock=on external-rate=" + std::to_string(mExternalRate) +
           " external-valid=" + (mExternalValid ? "on" : "off");
}

bool Stack::Start()
{
    EXPECT_EQ(mHost.FirstLine(), "ready");
    InstallBuild();
    // The library stays loaded to the end of the process, as a program keeps it.
    static const bool loaded = LoadLibraryW(VX::TesslinkInterface::GetProgramFolderLibraryPath().GetString());
    EXPECT_TRUE(loaded);
    // The order matters from here on: the instance name gives the control path, the path is what
    // gets recorded, and the panel is started only after the record is made.
    mInstance = mHost.Plug(PlugText());
    if (mInstance.empty())
    {
        ADD_FAILURE() << "the pedal was not plugged";
        return false;
    }
    mControlPath = VX::StringW(ControlInterfacePath(mInstance).c_str());
    mIdString = InstanceRecords::RecordArrival(mControlPath).IdString;
    if (mIdString.IsEmpty())
    {
        ADD_FAILURE() << "the pedal was not recorded";
        return false;
    }
    if (!mPanel->Start())
        return false;
    // Only now does the panel's application exist, whose notification center the watch registers
    // with.
    mConnectionWatch->Start();
    mEngine = mPanel->Engine();
    EXPECT_TRUE(mEngine) << "the panel's engine did not start";
    return mEngine != nullptr;
}

bool Stack::StartPanelWhileTheServerStalls(int32_t milliseconds)
{
    const std::set<pid_t> servers = PanelTest::ServersOfThisRoot();
    EXPECT_FALSE(servers.empty()) << "a server serves the pedal";
    // A stopped process keeps its pipes open but answers nothing, so clients see a server that is
    // busy and not one that is gone.
    for (pid_t server : servers)
        kill(server, SIGSTOP);
    // The start waits on the server meanwhile, or gives up on its first connection (which takes
    // the library half a minute) and goes on trying.
    std::thread answerAgain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        for (pid_t server : servers)
            kill(server, SIGCONT);
    });
    // The old panel is ended completely before the new one is made, so the two applications never
    // exist side by side. The engine's reference goes first, as it belongs to the old one.
    mEngine = nullptr;
    mPanel.reset();
    mPanel = std::make_unique<PanelWindow>();
    const bool started = mPanel->Start();
    mConnectionWatch->Start();
    // The thread uses `servers` and `milliseconds` by reference, so it must end before this method
    // returns, even when the panel failed to start. The join also ensures that the servers have
    // been sent their SIGCONT.
    answerAgain.join();
    mEngine = mPanel->Engine();
    EXPECT_TRUE(mEngine) << "the panel's engine did not start";
    return started && mEngine && !servers.empty();
}

// Does nothing while a host still runs, so it can be called repeatedly; a host whose 30 seconds
// are over is replaced by a new one. Waiting for 0 only asks whether it has ended.
void Stack::StartStreaming()
{
    if (mStreaming && (!mStreamingHost || mStreamingHost->WaitForExit(0)))
        mStreamingHost = std::make_unique<ChildProcess>(BuiltFile("tolvar-asiohost"),
                                                        std::vector<std::string>{"--stepped", "--seconds", "30"});
}

void Stack::DeliverPanelNotifications()
{
    mPanel->Idle();
}

// Reports still queued for the panel's thread are delivered first, or the latest drop would be
// missed.
unsigned Stack::ConnectionDrops()
{
    DeliverPanelNotifications();
    return mConnectionWatch->Drops();
}

// Runs `work` on a second thread while this one moves the clock, so `work` must not rely on the
// calling thread. Each turn waits up to 1 ms of real time and then steps 1 ms of the device's:
// 20000 turns make the 20 s. False means the limit was reached or a step failed.
bool Stack::WhileTheClockMoves(const std::function<void()>& work)
{
    // The driver answers some requests only once the pedal has: on its bus, which runs on the
    // stepped clock.
    std::future<void> done = std::async(std::launch::async, work);
    for (int step = 0; step < 20000; ++step)
    {
        if (done.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready)
            return true;
        if (!StepDeviceTime(1))
            break;
    }
    ADD_FAILURE() << "a request did not end in 20 s of the device's time";
    // The work usually refers to the caller's locals, so it has to end before they go, even after
    // a failure.
    done.wait();
    return false;
}

bool Stack::StepDeviceTime(int milliseconds)
{
    // The host counts in units of 100 ns: 100 ms become 1000000. A negative answer means the step
    // failed.
    return mHost.Step(milliseconds * kMillisecond) >= 0;
}

// The write is repeated until the engine is connected and takes it. The result starts as E_FAIL,
// so a panel that never connects within the 30 s also ends as a refused pick.
bool Stack::Pick(int32_t offset, const VX::Variant& value)
{
    // The panel offers a setting once it shows the pedal: the pick waits for that.
    int32_t result = E_FAIL;
    Eventually(
        [&] {
            DeliverPanelNotifications();
            return mEngine->GetConnectionState() == LRootModuleEngine::Connected &&
                   (result = mEngine->SetParamValues(Param(offset), value)) >= 0;
        },
        30000);
    EXPECT_GE(result, 0) << "the panel's engine refused the pick";
    return result >= 0;
}

// Only an answer that begins with "ok " counts as success; any other fails the test and shows the
// answer.
bool Stack::AskPedal(const std::string& action)
{
    std::string answer = mHost.Ask("pedal " + mInstance + " " + action);
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << action << ": " << answer;
    return answer.rfind("ok ", 0) == 0;
}

// Makes the step happen and tells whether it could; the settings that result are left to the Read
// methods. `Loaded` has no effect here, so keeping the processors busy is up to the caller.
bool Stack::Apply(const Step& step)
{
    switch (step.Kind)
    {
    case StepKind::PickClock:
        // Rows count from 1 and sources from 0, so the external clock, 1, is row 2.
        return mPickInPanel ? mPanel->PickRow(true, step.Value + 1) : Pick(kClockSourceId, Int(step.Value));
    case StepKind::PickRate:
        // The row follows from the rate's place in kRates, so the panel has to list its rates in
        // that order: 48000 is at index 1 and gives row 2.
        if (mPickInPanel)
            return mPanel->PickRow(
                false,
                static_cast<int>(std::find(std::begin(kRates), std::end(kRates), step.Value) - std::begin(kRates)) + 1);
        return Pick(kSampleRateId, Double(step.Value));
    // The panel's buffer size moves a step of the pedal's granularity a click: the pick is the
    // write its control makes.
    case StepKind::PickBufferSize:
        return Pick(kBufferSizeId, Int(step.Value));
    case StepKind::SuspendResume:
        // Powered down for a tenth of a second of the device's time.
        return AskPedal("suspend") && StepDeviceTime(100) && AskPedal("resume");
    case StepKind::Suspend:
        return AskPedal("suspend");
    case StepKind::Resume:
        return AskPedal("resume");
    case StepKind::Rebalance:
        return AskPedal("rebalance");
    case StepKind::ExternalRate:
        // Remembered for PlugText, so that a pedal plugged in later starts with this rate.
        mExternalRate = step.Value;
        return AskPedal("external-rate=" + std::to_string(step.Value));
    case StepKind::LoseExternal:
    case StepKind::RegainExternal:
        mExternalValid = step.Kind == StepKind::RegainExternal;
        return AskPedal(std::string("external-valid=") + (mExternalValid ? "on" : "off"));
    case StepKind::StallAtStart:
        return StartPanelWhileTheServerStalls(step.Value);
    case StepKind::Unplug:
    {
        std::string answer = mHost.Ask("unplug " + mInstance);
        EXPECT_EQ(answer, "ok");
        InstanceRecords::RecordRemoval(mControlPath);
        return answer == "ok";
    }
    case StepKind::Replug:
    {
        // The same instance name must come back, since mInstance, mControlPath and mIdString are
        // kept from the first plug.
        std::string instance = mHost.Plug(PlugText());
        EXPECT_EQ(instance, mInstance);
        EXPECT_FALSE(InstanceRecords::RecordArrival(mControlPath).IdString.IsEmpty());
        return instance == mInstance;
    }
    case StepKind::RestartServer:
    {
        std::set<pid_t> killed = PanelTest::ServersOfThisRoot();
        EXPECT_FALSE(killed.empty()) << "a server serves the pedal";
        PanelTest::KillServersOfThisRoot();
        // Gone once reaped: until then its pipes are held.
        EXPECT_TRUE(Eventually([&] {
            // An ended process keeps its /proc entry until it is reaped, so the entry's absence
            // shows that it is really gone.
            for (pid_t server : killed)
                if (access(("/proc/" + std::to_string(server)).c_str(), F_OK) == 0)
                    return false;
            return true;
        }));
        return !killed.empty();
    }
    }
    return false;
}

// The list is evaluated from left to right, so the pedal is read first and the panel's window
// last. ReadAsio is not among them: it starts a host and streams, which a plain reading should not
// do.
std::vector<Reading> Stack::Read()
{
    return {ReadPedal(), ReadDriver(), ReadStore(), ReadPanel(), mPanel->Read()};
}

Reading Stack::ReadPedal()
{
    Reading reading;
    reading.Observer = "pedal";
    reading.Raw = mHost.Ask("pedal " + mInstance);
    // A refused request leaves the settings empty and keeps the answer in Raw.
    if (reading.Raw.rfind("ok ", 0) != 0)
        return reading;
    const std::string clock = Field(reading.Raw, "clock");
    // The comparison turns "external" into 1 and "internal" into 0; any other word leaves Clock
    // empty.
    if (clock == "internal" || clock == "external")
        reading.Clock = clock == "external";
    reading.Rate = WholeNumber(Field(reading.Raw, "rate"));
    reading.Raw = "clock=" + clock + " rate=" + Field(reading.Raw, "rate");
    return reading;
}

unsigned long long Stack::FramesPlayed()
{
    const std::string played = Field(mHost.Ask("pedal " + mInstance), "played");
    // An answer without the field counts as no frames played.
    return played.empty() ? 0 : std::stoull(played);
}

Reading Stack::ReadDriver()
{
    namespace Dev = DevicePropertySet;
    Reading reading;
    reading.Observer = "driver";
    KsFilterClient filter;
    if (DWORD opened = filter.Open(ControlInterfacePath(mInstance)); opened != ERROR_SUCCESS)
    {
        reading.Raw = "no control filter: " + std::to_string(opened);
        return reading;
    }
    ULONG rate = 0, frames = 0;
    ClockSourceSelectData clock{};
    DWORD results[3] = {};
    // The three requests share one run of the clock. Each has its own result, so one that fails
    // leaves only its own setting empty.
    if (!WhileTheClockMoves([&] {
            results[0] = filter.Get(Dev::Guid, Dev::SampleRate, &rate);
            results[1] = filter.Get(Dev::Guid, Dev::BufferSize, &frames);
            results[2] = filter.Get(Dev::Guid, Dev::ClockSourceSelect, &clock);
        }))
    {
        reading.Raw = "its properties did not answer";
        return reading;
    }
    if (results[0] == ERROR_SUCCESS)
        reading.Rate = static_cast<int32_t>(rate);
    if (results[1] == ERROR_SUCCESS)
        reading.BufferSize = static_cast<int32_t>(frames);
    if (results[2] == ERROR_SUCCESS)
        reading.Clock = static_cast<int32_t>(clock.Selected);
    reading.Raw = "its properties";
    return reading;
}

Reading Stack::ReadStore()
{
    Reading reading;
    reading.Observer = "server's store";
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, TestSupport::InstanceKeyPath(mIdString), 0);
    // The id is padded to five digits, so the sample rate's 4 becomes "Param00004". A value
    // without a number gives an empty setting, which Disagreements accepts from the store while
    // the default is wanted.
    const auto stored = [&](int32_t offset) {
        char name[16];
        std::snprintf(name, sizeof name, "Param%05d", offset);
        VX::Variant value;
        key.GetValue(VX::StringW(name), value);
        return Whole(value);
    };
    reading.Clock = stored(kClockSourceId);
    reading.Rate = stored(kSampleRateId);
    reading.BufferSize = stored(kBufferSizeId);
    reading.Raw = "its registry values";
    return reading;
}

Reading Stack::ReadPanel()
{
    DeliverPanelNotifications();
    Reading reading;
    reading.Observer = "panel's engine";
    // Without a connection the settings stay empty, and Disagreements then reports each one unless
    // the pedal is unplugged.
    if (mEngine->GetConnectionState() != LRootModuleEngine::Connected)
    {
        reading.Raw = "not connected";
        return reading;
    }
    const auto value = [&](int32_t id) {
        VX::Variant held;
        return mEngine->GetParamValues(Param(id), held) == 0 ? Whole(held) : std::nullopt;
    };
    reading.Clock = value(kClockSourceId);
    reading.Rate = value(kSampleRateId);
    reading.BufferSize = value(kBufferSizeId);
    reading.Raw = "its engine's values";
    return reading;
}

Reading Stack::ReadAsio()
{
    Reading reading;
    reading.Observer = "ASIO driver";
    // A host that opens the driver, reads what it offers and streams a twentieth of a second of
    // the device's time.
    ProgramResult run;
    WhileTheClockMoves([&] { run = RunProgram(BuiltFile("tolvar-asiohost"), {"--stepped", "--seconds", "0.05"}); });
    // The host's stop came a twentieth of a second after its start, too soon for the pedal: the
    // driver asks again a little later in the device's time, which moves here until the
    // pedal's streams have stopped (a request that waits for the bus would wait for ever).
    // Streaming while the pedal's count of captured frames grows as the clock moves.
    const auto streaming = [&] {
        const std::string before = mHost.PedalField(mInstance, "captured");
        return StepDeviceTime(5) && mHost.PedalField(mInstance, "captured") != before;
    };
    bool stopped = false;
    // 400 turns of 5 ms are the 2 s named in the failure below. The first turn without a new
    // captured frame ends the wait.
    for (int step = 0; step < 400 && !stopped; ++step)
        stopped = !streaming();
    EXPECT_TRUE(stopped) << "the pedal still streams 2 s of the device's time after the ASIO host ended";
    std::smatch match;
    if (std::regex_search(run.Output, match, std::regex("sample rate: (\\d+)")))
        reading.Rate = std::stoi(match[1]);
    // The index is taken from the line marked as current; [^\n]* keeps the match from running on
    // into the next source's line. "clock source 1: Coaxial Digital (current)" gives 1.
    if (std::regex_search(run.Output, match, std::regex("clock source (\\d+): [^\\n]* \\(current\\)")))
        reading.Clock = std::stoi(match[1]);
    if (std::regex_search(run.Output, match, std::regex("preferred (\\d+)")))
        reading.BufferSize = std::stoi(match[1]);
    // Raw keeps the part from the first clock source up to the streaming report, or to the end if
    // there is none. If no source was listed, the whole output and the errors are kept to show
    // why.
    const size_t clocks = run.Output.find("clock source 0");
    reading.Raw = clocks == std::string::npos
                      ? run.Output + run.Errors
                      : run.Output.substr(clocks, run.Output.find("\nstreaming", clocks) - clocks);
    return reading;
}
}
