/*
 * Takes a device context through Plug and Play, power, notification and rebuild requests and
 * checks the state it reaches and the calls it makes on its doubles. The fixture adds the device,
 * and the doubles and the interface observer write into one log, so an expected list also checks
 * the order across them. Log.Take() hands over the entries so far and empties the log, which lets
 * a later check see just the new calls. Work requested at DISPATCH_LEVEL is deferred, so those
 * tests lower the IRQL again and call KernelRunUntilIdle() before they look at the outcome.
 */
#include "tests/Streaming/Device/DeviceTestSupport.h"

namespace
{
// Text form of TopologyCategory from the doubles, in the lower-case, braced spelling the interface
// observer logs. Both must change together, or the arrival and removal entries no longer match.
const std::string kTopology = "{dda54a40-1e4c-11d1-a050-405705c10000}";

TEST_F(DriverTest, DeviceLifeCreatesStartsStopsAndFreesEverything)
{
    // Adding creates the parts and connects the context to them but starts nothing, so the log
    // holds no hardware Start and no interface arrival yet.
    ASSERT_EQ(AddDevice(), STATUS_SUCCESS);
    EXPECT_EQ(context->State(), NotStarted);
    EXPECT_EQ(parts.SeenHolder, context->Holder());
    EXPECT_EQ(parts.SeenRegistryPath, kServiceKey);
    EXPECT_EQ(context->GetOsVersion(), 0x06020000u);
    EXPECT_EQ(parts.Log.Take(), (Calls{"hardware listener", "streams sink", "pin names"}));

    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    EXPECT_EQ(context->State(), Started);
    EXPECT_TRUE(context->IsHardwareReady());
    // The interface arrives last, after the hardware runs and the filters are built, so a client
    // that reacts to the arrival finds a working device. The entry is a plain "rebuild" because
    // Start rebuilds directly and leaves no pending mark.
    EXPECT_EQ(parts.Log.Take(),
              (Calls{"hardware Start", "hardware Run", "rebuild", "midi filters", "arrival " + kTopology}));

    KsPnpStopDevice(device);
    EXPECT_EQ(context->State(), Stopped);
    EXPECT_EQ(KsDeviceGetFirstChildFilterFactory(device), nullptr) << "Stop removes the filter factories";
    EXPECT_EQ(parts.Log.Take(), (Calls{"hardware Stop 5", "removal " + kTopology}));

    KsPnpRemoveDevice(device);
    // TearDown removes a device that is still set, so the pointer is cleared to prevent a second
    // removal.
    device = nullptr;
    // Both hubs were created from the hardware model, so they go before it.
    EXPECT_EQ(parts.Log.Take(), (Calls{"streams deleted", "midi ports deleted", "hardware deleted"}));
}

TEST_F(DriverTest, FailedStartsReportTheFailureAndLeaveTheDeviceNotStarted)
{
    // One failing start: what the doubles answer, the status Start must pass on, and the exact
    // calls made until it gives up. Once the hardware has been asked to start, a failure is undone
    // with Stop 0; without a hardware model there is nothing to undo and the list is empty.
    struct Case
    {
        const char* name;
        bool hardware;
        NTSTATUS start, run, expected;
        Calls calls;
    };
    // clang-format off
    const Case cases[] = {
        {"no hardware model", false, STATUS_SUCCESS, STATUS_SUCCESS, STATUS_INSUFFICIENT_RESOURCES, {}},
        {"hardware start fails", true, STATUS_DEVICE_NOT_READY, STATUS_SUCCESS, STATUS_DEVICE_NOT_READY, {"hardware Start", "hardware Stop 0"}},
        {"hardware run fails", true, STATUS_SUCCESS, STATUS_UNSUCCESSFUL, STATUS_UNSUCCESSFUL, {"hardware Start", "hardware Run", "hardware Stop 0"}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Read while the device is added, so it has to be set before AddDevice. The two results
        // below are read when the hardware is called.
        parts.CreateHardware = c.hardware;
        parts.Hardware.StartResult = c.start;
        parts.Hardware.RunResult = c.run;
        // Adding succeeds even without a hardware model; the lack of it is reported by the start.
        ASSERT_EQ(AddDevice(), STATUS_SUCCESS);
        EXPECT_EQ(context->Hardware() != nullptr, c.hardware);
        // Drops the entries from adding, so that the comparison below covers the start alone.
        parts.Log.Take();
        EXPECT_EQ(KsPnpStartDevice(device), c.expected);
        EXPECT_EQ(context->State(), NotStarted);
        EXPECT_EQ(parts.Log.Take(), c.calls);
        KsPnpRemoveDevice(device);
        device = nullptr;
    }
}

TEST_F(DriverTest, AddWithoutMemoryFailsAndLeavesNothing)
{
    // Fails the next pool allocation, the first one that adding the device makes. TearDown then
    // finds no device to remove and still checks that no pool block is outstanding.
    KernelPoolFailNext(1);
    EXPECT_EQ(AddDevice(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(device, nullptr);
}

TEST_F(DriverTest, QueriesAndCancellationsMoveTheStateAndRememberThePreviousOne)
{
    AddAndStart();
    // A query, the cancellation that answers it, and the state between the two. For the stop pair
    // the state goes Started, StopPending, Started, while the remembered previous state goes
    // Started, then StopPending.
    struct Step
    {
        decltype(&KsPnpQueryStopDevice) query;
        decltype(&KsPnpCancelStopDevice) cancel;
        DeviceState pending;
    };
    const Step steps[] = {{KsPnpQueryStopDevice, KsPnpCancelStopDevice, StopPending},
                          {KsPnpQueryRemoveDevice, KsPnpCancelRemoveDevice, RemovePending}};
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.query(device), STATUS_SUCCESS);
        EXPECT_EQ(context->State(), step.pending);
        EXPECT_EQ(context->PreviousStateValue(), Started);
        step.cancel(device);
        EXPECT_EQ(context->State(), Started);
        EXPECT_EQ(context->PreviousStateValue(), step.pending);
    }
    // A cancellation that matches no pending query changes nothing.
    KsPnpCancelStopDevice(device);
    KsPnpCancelRemoveDevice(device);
    EXPECT_EQ(context->State(), Started);

    DEVICE_CAPABILITIES capabilities{};
    EXPECT_EQ(KsPnpQueryCapabilities(device, &capabilities), STATUS_SUCCESS);
    EXPECT_TRUE(capabilities.SurpriseRemovalOK);
}

TEST_F(DriverTest, SurpriseRemovalAtPassiveLevelStopsTheHardwareAndTellsControlClients)
{
    AddAndStart();
    PKSFILTER control;
    // An open control filter gives the removal a client to tell; it accounts for the "notify
    // event" entries below.
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &control), STATUS_SUCCESS);
    KsPnpSurpriseRemoval(device);
    EXPECT_EQ(context->State(), SurpriseRemoved);
    // The interface is withdrawn before the hardware stops, the reverse of an ordinary stop, so no
    // new client is invited to a device that is already gone.
    EXPECT_EQ(parts.Log.Take(), (Calls{"removal " + kTopology, "hardware Stop 6", "notify event"}));

    KsPnpStopDevice(device);
    EXPECT_EQ(context->State(), Stopped);
    EXPECT_NE(KsDeviceGetFirstChildFilterFactory(device), nullptr) << "a factory with an open filter stays";
    // No second interface removal is logged, because the surprise removal has already withdrawn
    // the interface.
    EXPECT_EQ(parts.Log.Take(), (Calls{"hardware Stop 5", "notify event"}));
    KsCloseFilter(control);
}

TEST_F(DriverTest, SurpriseRemovalAtDispatchLevelLeavesTheHardwareToStop)
{
    AddAndStart();
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    // Calls the context directly, since this test needs the notice to arrive at raised IRQL. There
    // the context just records the pending state and leaves both the hardware and the interface
    // alone.
    context->SurpriseRemoval();
    KeLowerIrql(old);
    EXPECT_EQ(context->State(), SurpriseRemovalPending);
    EXPECT_TRUE(parts.Log.Take().empty());

    KsPnpStopDevice(device);
    EXPECT_EQ(context->State(), Stopped);
    // Stop first completes the postponed surprise removal and then stops, so the state passes
    // through SurpriseRemoved. That is also why the hardware gets reason 6 here and not the 5 of
    // an ordinary stop.
    EXPECT_EQ(context->PreviousStateValue(), SurpriseRemoved);
    EXPECT_EQ(parts.Log.Take(), (Calls{"hardware Stop 6", "removal " + kTopology}));
}

TEST_F(DriverTest, PowerActsOnlyBetweenWorkingAndLowPower)
{
    AddAndStart();
    // The cases form a chain: each begins in the state the one before it left, so their order
    // matters.
    struct Case
    {
        DEVICE_POWER_STATE from, to;
        DeviceState state;
        Calls calls;
    };
    // D0 to D3 stops the hardware, D3 to D2 stays within low power and does nothing, and D2 to D0
    // wakes the device although it went down to D3 first. Waking has no resource list to pass,
    // which the double logs as a start without resources.
    const Case cases[] = {
        {PowerDeviceD0, PowerDeviceD0, Started, {}},
        {PowerDeviceD0, PowerDeviceD3, PoweredDown, {"hardware Stop 8"}},
        {PowerDeviceD3, PowerDeviceD2, PoweredDown, {}},
        {PowerDeviceD2, PowerDeviceD0, Started, {"hardware Start without resources", "hardware Run"}},
    };
    for (const Case& c : cases)
    {
        // SetPower takes the new state first and the old one second.
        context->SetPower(c.to, c.from);
        EXPECT_EQ(context->State(), c.state) << c.from << " to " << c.to;
        EXPECT_EQ(parts.Log.Take(), c.calls) << c.from << " to " << c.to;
    }
}

TEST_F(DriverTest, PowerRequestsAboveDispatchLevelRunLaterOrAreDroppedWhole)
{
    AddAndStart();
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    context->SetPower(PowerDeviceD3, PowerDeviceD0);
    KeLowerIrql(old);
    // Runs the queued work; the transition to PoweredDown is made there and not inside SetPower.
    KernelRunUntilIdle();
    EXPECT_EQ(context->State(), PoweredDown);
    EXPECT_EQ(parts.Log.Take(), (Calls{"hardware Stop 8"}));

    // No memory for the work: the transition is dropped, and nothing stays pending, so the
    // next request at PASSIVE_LEVEL runs at once.
    old = KfRaiseIrql(DISPATCH_LEVEL);
    KernelPoolFailNext(1);
    context->SetPower(PowerDeviceD0, PowerDeviceD3);
    KeLowerIrql(old);
    KernelRunUntilIdle();
    EXPECT_EQ(context->State(), PoweredDown);
    context->SetPower(PowerDeviceD0, PowerDeviceD3);
    EXPECT_EQ(context->State(), Started);
}

TEST_F(DriverTest, ControlFiltersReceiveTheDeviceEvents)
{
    AddAndStart();
    PKSFILTER first, second;
    PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(device);
    ASSERT_EQ(KsOpenFilter(factory, &first), STATUS_SUCCESS);
    EXPECT_EQ(context->OpenCount(), 1);
    // The open event is clear while a filter is open and set when none is, so a waiter can use it
    // to wait for the last close.
    EXPECT_EQ(KeReadStateEvent(context->OpenEvent()), 0);
    ASSERT_EQ(KsOpenFilter(factory, &second), STATUS_SUCCESS);

    KEVENT changed[2], request;
    // Each filter listens for device changes through its own event, while the request event is
    // registered on the first filter alone. Different property sets keep the two kinds of
    // notification apart.
    KSEVENT_ENTRY changedEntries[2],
        requestEntry = {nullptr, DeviceRequestPropertySetId, 0, KSEVENTF_EVENT_HANDLE, &request};
    KeInitializeEvent(&request, NotificationEvent, FALSE);
    PKSFILTER filters[] = {first, second};
    for (int i = 0; i < 2; ++i)
    {
        KeInitializeEvent(&changed[i], NotificationEvent, FALSE);
        changedEntries[i] = {nullptr, DevicePropertySetId, 0, KSEVENTF_EVENT_HANDLE, &changed[i]};
        KsAddEvent(filters[i], &changedEntries[i]);
    }
    KsAddEvent(first, &requestEntry);

    using Notification = void (DeviceContext::*)();
    // Both notifications must reach both filters and must leave the request event untouched.
    for (Notification notify : {&DeviceContext::NotifyDeviceChanged, &DeviceContext::NotifyDeviceChangedAgain})
    {
        KIRQL old = KfRaiseIrql(DISPATCH_LEVEL); // as from a USB completion
        (context->*notify)();
        KeLowerIrql(old);
        // A set event reads as 1, so a sum of 2 means both are set. No deferred work is run before
        // this check, unlike in the tests of queued requests.
        EXPECT_EQ(KeReadStateEvent(&changed[0]) + KeReadStateEvent(&changed[1]), 2);
        EXPECT_EQ(KeReadStateEvent(&request), 0);
        KeClearEvent(&changed[0]);
        KeClearEvent(&changed[1]);
    }
    context->NotifyDeviceRequestEvent();
    EXPECT_EQ(KeReadStateEvent(&request), 1);

    // The entries and events live on this stack frame, so they are taken off the filters before it
    // ends.
    KsRemoveEvent(first, &changedEntries[0]);
    KsRemoveEvent(second, &changedEntries[1]);
    KsRemoveEvent(first, &requestEntry);
    KsCloseFilter(first);
    // One filter is still open, so the event stays clear until the second close brings the count
    // to 0.
    EXPECT_EQ(KeReadStateEvent(context->OpenEvent()), 0);
    KsCloseFilter(second);
    EXPECT_EQ(context->OpenCount(), 0);
    EXPECT_EQ(KeReadStateEvent(context->OpenEvent()), 1);
}

TEST_F(DriverTest, StreamsThatStopOrChangeTheirRateAreReportedAndSetNoRateOfTheirOwn)
{
    AddAndStart();
    // With several rates to choose from, a context that wanted to set one could do so, which gives
    // the empty log below its meaning.
    parts.LayoutRates = {44100, 48000, 96000};
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &filter), STATUS_SUCCESS);
    KEVENT changed;
    KeInitializeEvent(&changed, NotificationEvent, FALSE);
    KSEVENT_ENTRY entry = {nullptr, DevicePropertySetId, 0, KSEVENTF_EVENT_HANDLE, &changed};
    KsAddEvent(filter, &entry);
    parts.Log.Take();

    // Each change is made through the sink methods the streams call. The 7 in the rate change is
    // the layout id the fake hub reports.
    const struct
    {
        const char* what;
        void (*happen)(DeviceContext*);
    } changes[] = {{"streams run", [](DeviceContext* c) { c->OnStreamStateChanged(1); }},
                   {"streams stop", [](DeviceContext* c) { c->OnStreamStateChanged(0); }},
                   {"the rate changes", [](DeviceContext* c) { c->OnStreamRateChanged(7, 48000); }}};
    for (const auto& change : changes)
    {
        change.happen(context);
        EXPECT_EQ(KeReadStateEvent(&changed), 1) << change.what;
        KeClearEvent(&changed);
        // The fake hub logs SetRate, so an empty log shows that the context reported the change
        // without setting a rate.
        EXPECT_TRUE(parts.Log.Take().empty()) << change.what << ": the device keeps the rate it runs";
    }
    KsRemoveEvent(filter, &entry);
    KsCloseFilter(filter);
}

TEST_F(DriverTest, FormatChangesReachTheOtherWaveFiltersOnlyWhileStarted)
{
    AddAndStart();
    PKSFILTERFACTORY factories[2];
    PKSFILTER filters[2];
    KEVENT formatChanged[2];
    KSEVENT_ENTRY entries[2];
    // Two factories of the same wave double, told apart by their names "a" and "b", with one open
    // filter and one event on each. With two, a test can see one being skipped and the other
    // reached.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(KsCreateFilterFactory(device->FunctionalDeviceObject, &WaveFilterDouble, i ? u"b" : u"a", nullptr, 0,
                                        nullptr, nullptr, &factories[i]),
                  STATUS_SUCCESS);
        ASSERT_EQ(KsOpenFilter(factories[i], &filters[i]), STATUS_SUCCESS);
        KeInitializeEvent(&formatChanged[i], NotificationEvent, FALSE);
        entries[i] = {nullptr, PinCapsChangeEventSetId, KSEVENT_PINCAPS_FORMATCHANGE, KSEVENTF_EVENT_HANDLE,
                      &formatChanged[i]};
        KsAddEvent(filters[i], &entries[i]);
    }

    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    // Deferred because of the raised IRQL; the asking filter has to be remembered until the work
    // runs, so that its factory can be left out.
    context->NotifyFormatChange(filters[0]);
    KeLowerIrql(old);
    KernelRunUntilIdle();
    EXPECT_EQ(KeReadStateEvent(&formatChanged[0]), 0) << "the asking filter's own factory is skipped";
    EXPECT_EQ(KeReadStateEvent(&formatChanged[1]), 1);
    KeClearEvent(&formatChanged[1]);

    parts.LayoutRates = {44100};
    context->NotifyFormatChangeToAll();
    EXPECT_EQ(KeReadStateEvent(&formatChanged[0]), 0) << "a single-rate layout has no format to change";
    parts.LayoutRates = {44100, 48000};
    // The hub now reports a running stream, in agreement with the expectedRunning argument below.
    // With two rates and no asking filter, both events are due.
    parts.RunningStreams = 1;
    context->NotifyFormatChangeFromPin(/*expectedRunning*/ true, nullptr);
    EXPECT_EQ(KeReadStateEvent(&formatChanged[0]) + KeReadStateEvent(&formatChanged[1]), 2);
    KeClearEvent(&formatChanged[0]);
    KeClearEvent(&formatChanged[1]);

    // Moves the device to StopPending, so the work queued next finds it no longer started. Passing
    // no asking filter rules out a skipped factory as the reason for the silence.
    KsPnpQueryStopDevice(device);
    old = KfRaiseIrql(DISPATCH_LEVEL);
    context->NotifyFormatChange(nullptr);
    KeLowerIrql(old);
    KernelRunUntilIdle();
    EXPECT_EQ(KeReadStateEvent(&formatChanged[0]) + KeReadStateEvent(&formatChanged[1]), 0)
        << "deferred work acts only on a started device";

    for (int i = 0; i < 2; ++i)
    {
        KsRemoveEvent(filters[i], &entries[i]);
        KsCloseFilter(filters[i]);
    }
}

TEST_F(DriverTest, ADeferredRebuildRunsOnAStartedDeviceOrOnceTheDeviceIsStartedAgain)
{
    AddAndStart();
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    context->RebuildWaveFilters();
    KeLowerIrql(old);
    KernelRunUntilIdle();
    // The double looks at the pending mark while it rebuilds: the mark is still set during
    // deferred work and is cleared once that work is done.
    EXPECT_EQ(parts.Log.Take(), (Calls{"rebuild pending"}));
    EXPECT_FALSE(context->IsRebuildPending());

    KsPnpQueryStopDevice(device);
    old = KfRaiseIrql(DISPATCH_LEVEL);
    context->RebuildWaveFilters();
    KeLowerIrql(old);
    KernelRunUntilIdle();
    EXPECT_TRUE(parts.Log.Take().empty());
    EXPECT_FALSE(context->IsRebuildPending()) << "nothing waits for a rebuild that did not run";
    // The cancellation returns the device to Started and makes up for the missed rebuild at once,
    // on this thread, so the entry has no "pending".
    KsPnpCancelStopDevice(device);
    EXPECT_EQ(parts.Log.Take(), (Calls{"rebuild"})) << "started again, the device rebuilds";
    EXPECT_FALSE(context->IsRebuildPending());

    // Powered down meanwhile: the rebuild comes with the power.
    context->SetPower(PowerDeviceD3, PowerDeviceD0);
    old = KfRaiseIrql(DISPATCH_LEVEL);
    context->RebuildWaveFilters();
    KeLowerIrql(old);
    KernelRunUntilIdle();
    EXPECT_FALSE(context->IsRebuildPending());
    // Drops the entries of the power-down, so a rebuild found below can come only from the
    // power-up.
    parts.Log.Take();
    context->SetPower(PowerDeviceD0, PowerDeviceD3);
    Calls powerUp = parts.Log.Take();
    // Looks for one entry instead of comparing the list, since powering up logs the hardware's
    // start and run as well.
    EXPECT_NE(std::find(powerUp.begin(), powerUp.end(), "rebuild"), powerUp.end());

    old = KfRaiseIrql(DISPATCH_LEVEL);
    // The allocation that fails is the one for the deferred work. If the pending mark outlived it,
    // no work would ever come to clear it.
    KernelPoolFailNext(1);
    context->RebuildWaveFilters();
    KeLowerIrql(old);
    EXPECT_FALSE(context->IsRebuildPending()) << "a rebuild that could not be queued is not pending";
}

TEST_F(DriverTest, BusyWhileAControlClientStreamsOrTheClockIsExternal)
{
    AddAndStart();
    EXPECT_FALSE(context->IsBusy());
    parts.Hardware.ExternalClock = true;
    EXPECT_TRUE(context->IsBusy());
    parts.Hardware.ExternalClock = false;
    PKSFILTER control;
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &control), STATUS_SUCCESS);
    // The flag counts only through an open control filter: after the close below it is still true,
    // yet the device is no longer busy.
    parts.ControlStreaming = true;
    EXPECT_TRUE(context->IsBusy());
    KsCloseFilter(control);
    EXPECT_FALSE(context->IsBusy());
}
}
