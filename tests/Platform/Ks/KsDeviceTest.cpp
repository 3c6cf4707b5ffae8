/*
 * Drives a small test driver through the life of a device: load, add, start, power change, stop,
 * surprise removal and remove. The driver's callbacks write their names to a shared list and an
 * observer collects the interface reports, so a test compares both with the order it expects. The
 * fixture loads the driver and adds the device without starting it, and its teardown checks that
 * no pool memory is left. Other tests cover filter factories, generated events, object bags, path
 * names and the bound on one account's connections.
 */
#include "Platform/Ks/KsHost.h"
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Ks/KsUserConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// These bytes appear again as text in kPath, as does kReference; a change here has to be made
// there too.
constexpr GUID kCategory = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kReference = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};
constexpr GUID kEventSet = {0x55A8C0F3, 0x67A0, 0x4AF8, {0x9C, 0x0D, 0xEC, 0x86, 0xAE, 0x3F, 0x67, 0x89}};
constexpr GUID kOtherSet = {0x3961234E, 0xB801, 0x4B28, {0x8F, 0xAA, 0x5B, 0xB5, 0xDC, 0x0E, 0xF6, 0x10}};
constexpr ULONG kContextTag = PoolTag("Tctx");
const std::string kInstance = "usb#vid_1a2b&pid_00c4#sn01";
// The path the host is expected to build: the instance name, the category and then the filter's
// reference, all in lower case. The fixture passes the serial as SN01, and it shows up here as
// sn01.
const std::string kPath =
    "\\\\?\\" + kInstance + "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";

// What the test driver's dispatch saw, in order.
std::vector<std::string> calls;
// The filter's callbacks run on the threads of the connections that open and close it.
std::mutex callsLock;
// Callbacks can arrive on several threads, so each append takes the lock; without it two at once
// could corrupt the vector.
void Record(std::string call)
{
    std::lock_guard<std::mutex> guard(callsLock);
    calls.push_back(std::move(call));
}
// Filled by the observer set in SetUp, one entry for an interface that arrives and another when it
// is withdrawn.
std::vector<KsInterfaceReport> reports;
// What Start answers. A test sets it before starting the device to play a driver that fails.
NTSTATUS startResult = STATUS_SUCCESS;

NTSTATUS Add(PKSDEVICE device)
{
    Record("Add");
    void* context = ExAllocatePool2(POOL_FLAG_NON_PAGED, 32, kContextTag);
    // The bag takes over the allocation, and with no free function given it releases the item
    // itself when the device goes. Remove therefore frees nothing, and the first test checks by
    // tag that nothing is left.
    NTSTATUS status = KsAddItemToObjectBag(device->Bag, context, nullptr);
    device->Context = context;
    return status;
}
NTSTATUS Start(PKSDEVICE, PIRP, PCM_RESOURCE_LIST, PCM_RESOURCE_LIST)
{
    Record("Start");
    return startResult;
}
NTSTATUS PostStart(PKSDEVICE)
{
    Record("PostStart");
    return STATUS_SUCCESS;
}
void Stop(PKSDEVICE, PIRP)
{
    Record("Stop");
}
void Remove(PKSDEVICE, PIRP)
{
    Record("Remove");
}
void SurpriseRemoval(PKSDEVICE, PIRP)
{
    // Notes how many reports had been made by this moment, which lets a test prove that the
    // withdrawal came before the callback.
    Record("SurpriseRemoval reports=" + std::to_string(reports.size()));
}
void SetPower(PKSDEVICE, PIRP, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from)
{
    // Power states are printed as numbers: PowerDeviceD0 is 1 and PowerDeviceD3 is 4, so waking
    // from D3 reads "SetPower 4->1".
    Record("SetPower " + std::to_string(from) + "->" + std::to_string(to));
}
NTSTATUS FilterCreate(PKSFILTER filter, PIRP)
{
    Record("FilterCreate");
    return STATUS_SUCCESS;
}
NTSTATUS FilterClose(PKSFILTER, PIRP)
{
    Record("FilterClose");
    return STATUS_SUCCESS;
}

// The entries go by position, and null marks a callback this driver does not supply. Moving one
// would attach a function to a different event.
const KSDEVICE_DISPATCH kDispatch = {Add,     Start,  PostStart, nullptr,         nullptr, Stop,     nullptr,
                                     nullptr, Remove, nullptr,   SurpriseRemoval, nullptr, SetPower, nullptr};
const KSFILTER_DISPATCH kFilterDispatch = {FilterCreate, FilterClose, nullptr, nullptr};
// One category and one reference GUID, so starting the device yields exactly one interface report.
const KSFILTER_DESCRIPTOR kFilter = {&kFilterDispatch,
                                     nullptr,
                                     KSFILTER_DESCRIPTOR_VERSION,
                                     0,
                                     &kReference,
                                     0,
                                     0,
                                     nullptr,
                                     1,
                                     &kCategory,
                                     0,
                                     0,
                                     nullptr,
                                     0,
                                     nullptr,
                                     nullptr};
const KSFILTER_DESCRIPTOR* const kFilters[] = {&kFilter};
const KSDEVICE_DESCRIPTOR kDevice = {&kDispatch, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};

NTSTATUS TestDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path)
{
    return KsInitializeDriver(driver, path, &kDevice);
}

class KsDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        // What the driver saw and was told to answer belongs to this case alone.
        calls.clear();
        reports.clear();
        startResult = STATUS_SUCCESS;
        // Set before the driver is loaded, so that no report can be missed.
        KsSetInterfaceObserver([](const KsInterfaceReport& report) { reports.push_back(report); });
        ASSERT_EQ(KsHostLoadDriver(TestDriverEntry, u"\\Registry\\Machine\\System\\Test", &driver), STATUS_SUCCESS);
        // The -1 stands for a device that is not one function of a composite device, which leaves
        // the "&mi_" part out of its path.
        ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "SN01", -1}, &device), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        // A test that removes the device itself sets the pointer to null, or it would be removed
        // twice. The device goes before its driver, and the pool is counted after both.
        if (device)
            KsPnpRemoveDevice(device);
        KsHostUnloadDriver(driver);
        EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
    }
    bool SocketExists() const
    {
        // An offered interface has a socket file in the run folder, named after its path. This
        // looks for the file and does not connect.
        return access((Platform::RunFolder() + "/ks/" + KsInterfaceSocketName(kPath)).c_str(), F_OK) == 0;
    }

    PDRIVER_OBJECT driver = nullptr;
    PKSDEVICE device = nullptr;
};

TEST_F(KsDevice, StartedDeviceOffersItsInterfaceUntilStopped)
{
    EXPECT_TRUE(reports.empty()) << "no interface before the device is started";
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    EXPECT_TRUE(device->Started);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].Arrived);
    EXPECT_EQ(reports[0].Path, kPath);
    EXPECT_TRUE(reports[0].Category == kCategory);
    EXPECT_TRUE(SocketExists());

    KsPnpStopDevice(device);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].Arrived);
    EXPECT_FALSE(SocketExists());
    // Removed here and not in TearDown, so that "Remove" is in the list when it is compared. The
    // device was stopped above, and the list shows that removal does not stop it a second time.
    KsPnpRemoveDevice(device);
    device = nullptr;
    EXPECT_EQ(calls, (std::vector<std::string>{"Add", "Start", "PostStart", "Stop", "Remove"}));
    EXPECT_EQ(KernelPoolOutstanding(kContextTag), 0) << "the device's bag is freed with it";
}

// The threads of this process.
size_t Threads()
{
    size_t count = 0;
    // Linux lists each thread of a process as one directory here, so counting the entries counts
    // the threads.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A member that connects to a device interface again and again and says nothing costs the host
// a thread for each connection up to its bound, no more: the rest are refused at once.
TEST_F(KsDevice, AMembersSilentConnectionsCostTheHostABoundedNumberOfThreads)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a member";
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    // The child gives up root, and an account without rights needs search permission on this
    // folder to reach the socket below it.
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    const std::string socketPath = Platform::RunFolder() + "/ks/" + KsInterfaceSocketName(kPath);
    constexpr int kConnections = 200;
    // Of the 200 connections the bound is kept and the rest must be refused. With a bound of 50,
    // for example, that would be 150.
    constexpr int kRefused = kConnections - static_cast<int>(kMostConnectionsPerAccount);
    // Taken before the fork, so that the later count can be judged by its growth alone.
    const size_t before = Threads();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        // Connects, then waits (bounded) until the host has answered and closed what it refuses.
        // Nothing is allocated here: another thread of this process may have held the
        // allocator's lock at the fork.
        static pollfd sockets[kConnections];
        // The path was built before the fork; here it is just copied into a fixed array.
        // Zero-initialising the address keeps the copied path terminated, as at most one byte less
        // than the array is filled.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        int connected = 0;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. The access group stays as the one supplementary group, which is what makes this
        // a member.
        if (setgroups(1, &group) == 0 && setgid(65534) == 0 && setuid(65534) == 0)
            for (; connected < kConnections; ++connected)
            {
                int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                    break;
                // No events are asked for, since poll reports POLLHUP regardless. A silent
                // connection that the host keeps therefore does not count.
                sockets[connected] = {fd, 0, 0};
            }
        int refused = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (refused < kRefused && std::chrono::steady_clock::now() < deadline)
        {
            poll(sockets, static_cast<nfds_t>(connected), 100);
            // Counted afresh each round, because a closed socket reports POLLHUP every time it is
            // polled and adding up the rounds would count it repeatedly.
            refused = 0;
            for (int i = 0; i < connected; ++i)
                refused += (sockets[i].revents & POLLHUP) != 0;
        }
        int counts[2] = {connected, refused};
        if (write(report[1], counts, sizeof counts) != sizeof counts)
            _exit(1);
        // Keeps the accepted connections open while the parent counts its threads. If the child
        // exited here, the host could drop them and the count would prove nothing.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early hangs up the pipe
    // and poll returns at once. The counts then stay 0 and the checks below fail, instead of a
    // read that blocks.
    close(report[1]);
    int counts[2] = {};
    pollfd reported{report[0], POLLIN, 0};
    EXPECT_EQ(poll(&reported, 1, 60000), 1) << "the member did not report within a minute";
    if (reported.revents & POLLIN)
    {
        EXPECT_EQ(read(report[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
    }
    close(report[0]);
    EXPECT_EQ(counts[0], kConnections) << "the member could not connect";
    EXPECT_GE(counts[1], kRefused) << "the host took more of the member's connections than its bound";
    // The bound may be used up in full, with two more threads allowed on top; a thread for each of
    // the 200 would exceed this if the bound is well below that number.
    EXPECT_LE(Threads(), before + kMostConnectionsPerAccount + 2) << "a thread for every connection of the member's";
    // The child sleeps in pause and will not end by itself. It is killed and then reaped so that
    // no zombie is left.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST_F(KsDevice, FailedStartOffersNothing)
{
    startResult = STATUS_INSUFFICIENT_RESOURCES;
    EXPECT_EQ(KsPnpStartDevice(device), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_FALSE(device->Started);
    EXPECT_TRUE(reports.empty());
    KsPnpRemoveDevice(device);
    device = nullptr;
    EXPECT_EQ(calls, (std::vector<std::string>{"Add", "Start", "Remove"})) << "a device never started is not stopped";
}

TEST_F(KsDevice, SurpriseRemovalWithdrawsInterfacesFirstAndRemoveStopsTheDevice)
{
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    PKSFILTER filter;
    // The filter is left open on purpose, to see what removal does to it.
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &filter), STATUS_SUCCESS);
    KsPnpSurpriseRemoval(device);
    KsPnpRemoveDevice(device);
    device = nullptr;
    // The two reports are the arrival at start and the withdrawal, so the interface was gone
    // before the driver heard of the surprise. The open filter is closed by the removal, after the
    // driver's Remove.
    EXPECT_EQ(calls, (std::vector<std::string>{"Add", "Start", "PostStart", "FilterCreate", "SurpriseRemoval reports=2",
                                               "Stop", "Remove", "FilterClose"}));
}

TEST_F(KsDevice, PowerTransitionsReachTheDriverAndAreRecorded)
{
    // The device has not been started here; power changes reach the driver all the same.
    ASSERT_EQ(KsPnpSetDevicePower(device, PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(device->DevicePowerState, PowerDeviceD3);
    ASSERT_EQ(KsPnpSetDevicePower(device, PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(calls.back(), "SetPower 4->1");
}

TEST_F(KsDevice, FactoriesSwitchTheirInterfacesAndCannotGoWhileFiltersAreOpen)
{
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    PKSFILTERFACTORY factory;
    // Created on a started device, so the new factory's interface is reported at once. The
    // reference string Wave1 appears in lower case in the path.
    ASSERT_EQ(KsCreateFilterFactory(device->FunctionalDeviceObject, &kFilter, u"Wave1", nullptr, 0, nullptr, nullptr,
                                    &factory),
              STATUS_SUCCESS);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].Path, "\\\\?\\" + kInstance + "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave1");
    EXPECT_EQ(KsFilterFactoryGetNextSiblingFilterFactory(KsDeviceGetFirstChildFilterFactory(device)), factory);
    EXPECT_EQ(KsFilterFactoryGetParentDevice(factory), device);

    // The first call withdraws the interface, the second finds it withdrawn and reports nothing,
    // and the third offers it again: the reports go from 2 to 3, stay at 3 and end at 4.
    KsFilterFactorySetDeviceClassesState(factory, FALSE);
    KsFilterFactorySetDeviceClassesState(factory, FALSE);
    KsFilterFactorySetDeviceClassesState(factory, TRUE);
    ASSERT_EQ(reports.size(), 4u) << "one removal and one arrival, however often the state is set";
    EXPECT_FALSE(reports[2].Arrived);
    EXPECT_TRUE(reports[3].Arrived);

    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(factory, &filter), STATUS_SUCCESS);
    EXPECT_EQ(KsFilterGetParentFilterFactory(filter), factory);
    EXPECT_EQ(KsFilterFactoryGetFirstChildFilter(factory), filter);
    // Refused while the filter is open, and the factory stays usable: the same call succeeds once
    // the filter is closed, and withdraws the interface.
    EXPECT_EQ(KsDeleteFilterFactory(factory), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(KsCloseFilter(filter), STATUS_SUCCESS);
    EXPECT_EQ(KsDeleteFilterFactory(factory), STATUS_SUCCESS);
    EXPECT_FALSE(reports.back().Arrived);
}

TEST_F(KsDevice, GeneratedEventsSignalOnlyMatchingEntriesTheCallbackAccepts)
{
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &filter), STATUS_SUCCESS);
    KEVENT events[3];
    // Each entry differs from the request in one respect at most: the first matches set and id,
    // the second has another set and the third another id.
    KSEVENT_ENTRY entries[3] = {{nullptr, kEventSet, 0, KSEVENTF_EVENT_HANDLE, &events[0]},
                                {nullptr, kOtherSet, 0, KSEVENTF_EVENT_HANDLE, &events[1]},
                                {nullptr, kEventSet, 1, KSEVENTF_EVENT_OBJECT, &events[2]}};
    for (int i = 0; i < 3; ++i)
    {
        KeInitializeEvent(&events[i], NotificationEvent, FALSE);
        KsAddEvent(filter, &entries[i]);
    }
    // Raised so that the events are generated at the level a DPC runs at.
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    KsGenerateEvents(filter, &kEventSet, 0, 0, nullptr, nullptr, nullptr);
    KeLowerIrql(old);
    EXPECT_EQ(KeReadStateEvent(&events[0]), 1);
    EXPECT_EQ(KeReadStateEvent(&events[1]), 0);
    EXPECT_EQ(KeReadStateEvent(&events[2]), 0);

    // The first event is still set from the call above, so it could prove nothing now. The second
    // one is checked, whose entry has the other set but the id asked for.
    KsGenerateEvents(
        filter, nullptr, 0, 0, nullptr, [](PVOID, PKSEVENT_ENTRY) -> BOOLEAN { return FALSE; }, nullptr);
    EXPECT_EQ(KeReadStateEvent(&events[1]), 0) << "the callback refused it";
    KsRemoveEvent(filter, &entries[1]);
    KsGenerateEvents(filter, nullptr, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(KeReadStateEvent(&events[1]), 0) << "a removed entry is not signalled";
    // Two entries are still attached to the filter and live on this stack frame. The filter has to
    // close before they go, not later when TearDown removes the device.
    KsCloseFilter(filter);
}

TEST(KsObjectBag, FreesItsItemsNewestFirstAndGivesBackRemovedOnes)
{
    // A filter's bag, freed when the filter closes.
    static std::vector<int> freed;
    // Static, like the list and the items, because lambdas without captures serve as the callbacks
    // and can reach just what has static storage.
    static const KSFILTER_DESCRIPTOR filterOnly = {nullptr, nullptr, 0, 0, nullptr, 0, 0,       nullptr,
                                                   0,       nullptr, 0, 0, nullptr, 0, nullptr, nullptr};
    static const KSFILTER_DESCRIPTOR* const filters[] = {&filterOnly};
    static const KSDEVICE_DESCRIPTOR bare = {nullptr, 1, filters, KSDEVICE_DESCRIPTOR_VERSION, 0};
    PDRIVER_OBJECT driver;
    ASSERT_EQ(KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &bare); }, u"",
                               &driver),
              STATUS_SUCCESS);
    PKSDEVICE device;
    ASSERT_EQ(KsPnpAddDevice(driver, {1, 2, "x", 3}, &device), STATUS_SUCCESS);
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &filter), STATUS_SUCCESS);
    static int items[3] = {1, 2, 3};
    auto record = [](PVOID item) { freed.push_back(*static_cast<int*>(item)); };
    for (int& item : items)
        ASSERT_EQ(KsAddItemToObjectBag(filter->Bag, &item, record), STATUS_SUCCESS);
    // The return value counts what was removed: 1, then 0 for an item that is no longer in the
    // bag. FALSE asks for removal without freeing, so the record function does not run.
    EXPECT_EQ(KsRemoveItemFromObjectBag(filter->Bag, &items[1], FALSE), 1u);
    EXPECT_EQ(KsRemoveItemFromObjectBag(filter->Bag, &items[1], FALSE), 0u);
    // Makes the next pool allocation fail. The item must then stay out of the bag altogether, or
    // it would appear among the freed ones below.
    KernelPoolFailNext(1);
    EXPECT_EQ(KsAddItemToObjectBag(filter->Bag, &items[1], record), STATUS_INSUFFICIENT_RESOURCES);
    KsCloseFilter(filter);
    // Item 2 was taken out and could not be put back, which leaves 1 and 3, and the newest goes
    // first.
    EXPECT_EQ(freed, (std::vector<int>{3, 1}));
    KsPnpRemoveDevice(device);
    KsHostUnloadDriver(driver);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}

TEST(KsInstancePath, NamesDevicesAndCompositeFunctionsInLowerCase)
{
    EXPECT_EQ(KsDeviceInstancePath({0x1A2B, 0x00C4, "AbC9", -1}), "usb#vid_1a2b&pid_00c4#abc9");
    // Function 2 becomes "&mi_02", padded to two digits; the -1 above leaves that part out.
    EXPECT_EQ(KsDeviceInstancePath({0x1A2B, 0x00C4, "7", 2}), "usb#vid_1a2b&pid_00c4&mi_02#7");
    // Two spellings of one path that differ in case must lead to the same socket, since Windows
    // programs treat such paths as equal.
    EXPECT_EQ(KsInterfaceSocketName("\\\\?\\USB#X"), KsInterfaceSocketName("\\\\?\\usb#x"));
    EXPECT_EQ(KsInterfaceSocketName("a").size(), 16u);
}
}
