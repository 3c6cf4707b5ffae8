/*
 * Connects a client to one device's server through two named pipes: requests and their answers use
 * the first, while a reader thread takes value lists from the second and passes them to the
 * caller's callback. mConnectionLock covers setup and teardown, mRequestLock one exchange with the
 * shared mMessage buffer, and mStateLock the handles, the callback and the current ReaderRun;
 * where they nest, they are taken in that order. Teardown raises the stop flags and cancels
 * pending I/O, then closes the request pipe, ends the reader and closes the notification pipe
 * last.
 */
#include "Tesslink/Common/DeviceLocal.h"

#include "Platform/Core/Events.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WinError.h"
#include "Platform/Core/Waits.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "Tesslink/Common/ServerStart.h"
#include "ZIZizuzorir/System/OwnedHandle.h"

#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{
VX::StringW NarrowText(const VX::Variant& value)
{
    // A get that failed or returned another type becomes an empty text, so Connect can pass the
    // result on unchecked.
    return value.GetType() == VX::VariantType::String ? VX::StringW(value.GetStringPtr()) : VX::StringW();
}

void ClosePipe(HANDLE& pipe)
{
    // INVALID_HANDLE_VALUE marks a closed pipe, so a second close does nothing and OpenPipes may
    // pass a handle that was never opened.
    if (pipe != INVALID_HANDLE_VALUE)
        CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
}

HANDLE OpenPipe(const VX::StringW& name, DWORD attributes)
{
    // Neither use passes FILE_FLAG_OVERLAPPED, so reads on the handle block and Interrupt has to
    // cancel them.
    return CreateFileW(name.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, attributes, nullptr);
}

bool SetMessageMode(HANDLE pipe)
{
    // A client's handle starts in byte mode; message mode makes a read stop at the end of one
    // message.
    DWORD mode = PIPE_READMODE_MESSAGE;
    return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
}

// Readers whose own callback ended their connection, still to be joined. Initialised before
// any code of the library runs and destroyed after everything else of it, so the library's
// unload can still join them.
struct RetiredReaders
{
    // A reader retired after the last join (its callback ended its connection while the
    // process was ending) still ends here rather than being destroyed while joinable.
    ~RetiredReaders()
    {
        std::vector<std::thread> remaining;
        {
            // Moved out under the lock but joined without it, because a reader still in its
            // callback may need the lock itself.
            std::lock_guard<std::mutex> guard(lock);
            remaining.swap(threads);
        }
        for (std::thread& reader : remaining)
        {
            // A thread cannot join itself, and destroying a std::thread that is still joinable
            // would terminate the process.
            if (reader.get_id() == std::this_thread::get_id())
                reader.detach();
            else
                reader.join();
        }
    }

    std::mutex lock;
    std::vector<std::thread> threads;
};
constinit RetiredReaders gRetired;

void Retire(std::thread&& reader)
{
    std::lock_guard<std::mutex> guard(gRetired.lock);
    gRetired.threads.push_back(std::move(reader));
}
}

void LDeviceLocal::JoinRetiredReaders()
{
    std::vector<std::thread> joinable;
    {
        std::lock_guard<std::mutex> guard(gRetired.lock);
        for (auto it = gRetired.threads.begin(); it != gRetired.threads.end();)
        {
            // The caller may itself be a retired reader, still inside its callback; its entry
            // stays for a later join.
            if (it->get_id() == std::this_thread::get_id())
            {
                ++it;
                continue;
            }
            joinable.push_back(std::move(*it));
            it = gRetired.threads.erase(it);
        }
    }
    // Joined after the lock is released: a reader may still be in a callback that ends another
    // connection, and that path comes back here for the same lock.
    for (std::thread& reader : joinable)
        reader.join();
}

LDeviceLocal::LDeviceLocal(const VX::Variant& identifier)
    : LDeviceBase(VX::DeviceIdentifier(identifier)), mRequestPipe(INVALID_HANDLE_VALUE),
      mNotificationPipe(INVALID_HANDLE_VALUE),
      mMessage(VX::LMessageBuffer::Create(kPipeWritePieceSize, /*zeroFill*/ false))
{
}

LDeviceLocal::~LDeviceLocal()
{
    VX::CAutoLock connection(&mConnectionLock);
    CloseConnection();
}

bool LDeviceLocal::IsConnected(bool, uint32_t)
{
    VX::CAutoLock state(&mStateLock);
    // An open handle is not enough, since it stays open after the reader has ended, until
    // CloseConnection runs. Both parameters are ignored.
    return mNotificationPipe != INVALID_HANDLE_VALUE && mReaderRun && !mReaderRun->ended.load();
}

HRESULT LDeviceLocal::OpenPipes()
{
    VX::StringW idString = GetIdentifier().ToIdString();
    VX::StringW requestName = RequestPipeName(idString);
    VX::StringW notificationName = NotificationPipeName(idString);

    // Opens one pipe, retrying while it is missing; with `startFor` (the request pipe) the
    // device's server is started once when the pipe is not there. The server started here takes
    // a while to open its pipes, longer on a busy machine: they are waited for as long as it runs
    // (for kStartingServerAttempts tries at most), and no longer than any other's once it ended.
    auto open = [this](const VX::StringW& name, DWORD attributes, const VX::StringW* startFor) -> HANDLE {
        bool started = false;
        VX::OwnedHandle server;
        int failures = 0;
        for (;;)
        {
            // Checked before each try: the handles are still local here, so Interrupt has no pipe
            // to cancel and can stop the loop only through this flag.
            if (mStopRequested.load())
                return INVALID_HANDLE_VALUE;
            HANDLE pipe = OpenPipe(name, attributes);
            if (pipe != INVALID_HANDLE_VALUE)
                return pipe;
            // Busy means that the pipe exists but has no free instance. The wait does not count as
            // a failure, and the open is tried again because another client may take the instance
            // first.
            if (GetLastError() == ERROR_PIPE_BUSY)
            {
                if (!WaitNamedPipeW(name.GetString(), kBusyWaitMs))
                    return INVALID_HANDLE_VALUE;
                continue;
            }
            if (startFor && !started)
            {
                started = true;
                HANDLE ended = nullptr;
                if (!StartServer(*startFor, &ended))
                    return INVALID_HANDLE_VALUE;
                // Without a handle `server` stays empty, and the ordinary limit of kOpenAttempts
                // applies.
                if (ended)
                    server.Reset(ended);
            }
            ++failures;
            // A wait of 0 ms only polls: WAIT_TIMEOUT means that the started server has not ended.
            const bool serverRuns = server && WaitForSingleObject(server.Get(), 0) == WAIT_TIMEOUT;
            if (failures >= kOpenAttempts && (!serverRuns || failures >= kStartingServerAttempts))
            {
                if (serverRuns)
                    OutputDebugStringA("the device's server was started but opened no pipe in half a minute\n");
                return INVALID_HANDLE_VALUE;
            }
            Sleep(kOpenRetryMs);
        }
    };

    // The request pipe goes first because only its absence starts the server. The notification
    // pipe is then given no more than kOpenAttempts failed tries.
    HANDLE request = open(requestName, 0, &idString);
    if (request == INVALID_HANDLE_VALUE)
        return E_FAIL;
    if (!SetMessageMode(request))
    {
        ClosePipe(request);
        return E_FAIL;
    }
    HANDLE notification = open(notificationName, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (notification == INVALID_HANDLE_VALUE || !SetMessageMode(notification))
    {
        ClosePipe(notification);
        ClosePipe(request);
        return E_FAIL;
    }
    // The handles are published together once both are usable, so other threads do not see one
    // without the other during setup.
    VX::CAutoLock state(&mStateLock);
    mRequestPipe = request;
    mNotificationPipe = notification;
    return S_OK;
}

void LDeviceLocal::Interrupt()
{
    // The flag is raised before the cancelling, so that a later try in OpenPipes or ReadAnswer
    // gives up instead of waiting anew. Only mStateLock is taken, which lets this run while
    // another thread holds mRequestLock in a blocked read.
    mStopRequested.store(true);
    VX::CAutoLock state(&mStateLock);
    if (mReaderRun)
        mReaderRun->stop.store(true);
    // With a null OVERLAPPED the handle's pending I/O is cancelled whichever thread issued it.
    if (mRequestPipe != INVALID_HANDLE_VALUE)
        CancelIoEx(mRequestPipe, nullptr);
    if (mNotificationPipe != INVALID_HANDLE_VALUE)
        CancelIoEx(mNotificationPipe, nullptr);
}

void LDeviceLocal::StopReader()
{
    if (mReader.joinable())
    {
        if (mReader.get_id() == std::this_thread::get_id())
        {
            // A callback disconnecting its own device: the reader ends when the callback returns.
            Retire(std::move(mReader));
            return;
        }
        // Its read was cancelled: it ends as soon as a callback in progress returns.
        mReader.join();
    }
    JoinRetiredReaders();
}

void LDeviceLocal::CloseConnection()
{
    Interrupt();
    {
        // Waits for an exchange in progress, whose I/O has just been cancelled; without this lock
        // the handle could be closed while WriteMessage or ReadAnswer still uses it.
        VX::CAutoLock request(&mRequestLock);
        VX::CAutoLock state(&mStateLock);
        ClosePipe(mRequestPipe);
    }
    // Called without mStateLock: the reader takes that lock in Deliver, and a join that held it
    // could wait forever.
    StopReader();
    VX::CAutoLock state(&mStateLock);
    // Closed only now because the reader works with its own copy of the handle. A retired reader
    // does not read again, as the stop flag of its run is set.
    ClosePipe(mNotificationPipe);
}

int32_t LDeviceLocal::Connect(ZVDK_ParamCallback callback, void* context)
{
    VX::CAutoLock connection(&mConnectionLock);
    {
        VX::CAutoLock state(&mStateLock);
        bool open = mNotificationPipe != INVALID_HANDLE_VALUE || mRequestPipe != INVALID_HANDLE_VALUE;
        // A connection whose reader still runs is refused here and left untouched.
        if (open && mReaderRun && !mReaderRun->ended.load())
            return E_FAIL;
    }
    // A connection the server ended (or a reader that refused a message) is cleaned up first.
    CloseConnection();
    {
        VX::CAutoLock state(&mStateLock);
        // Set before the reader starts, so that its first notification finds the callback.
        mCallback = callback;
        mContext = context;
    }
    // CloseConnection has just raised this flag through Interrupt; left set, it would make
    // OpenPipes give up at its first check.
    mStopRequested.store(false);
    if (OpenPipes() < 0)
        return ZVDK_PIPES_NOT_OPENED;

    // Each connection gets a new run. A retired reader keeps the former one, with its stop flag
    // still set, so this Connect cannot revive it.
    auto run = std::make_shared<ReaderRun>();
    {
        VX::CAutoLock state(&mStateLock);
        mReaderRun = run;
    }
    // The reader holds the device, so a reader that outlives a Disconnect is safe.
    AddInternalReference();
    try
    {
        VX::RCPtr<LDeviceLocal> self(this);
        mReader = std::thread([self, run]() mutable {
            self->ReadNotifications(*run);
            self->DropInternalReference();
            self = nullptr;
        });
    }
    catch (const std::system_error&)
    {
        // No thread will drop the reference taken above, so it is dropped here. Setting `ended`
        // makes IsConnected answer false and lets the next Connect clean up.
        DropInternalReference();
        run->ended.store(true);
    }

    VX::Variant empty, answer;
    VX::ParamDescriptor descriptor{kClientIdParam, empty};
    // GetParamValue clears `answer` first, so the variant can be reused below and a failed get
    // leaves no earlier value behind.
    GetParamValue(&descriptor, &answer);
    // HandleNotification compares the id in a claim with this one and ignores a claim that carries
    // another.
    mClientId.store(answer.GetInt64());

    descriptor.id = kActiveClientParam;
    GetParamValue(&descriptor, &answer);
    // Both results leave the pipes open, and the names are fetched either way; ZVDK_NOT_ANNOUNCED
    // does not undo the connection.
    int32_t result = IsTrueAnswer(answer) ? ZVDK_OK : ZVDK_NOT_ANNOUNCED;

    descriptor.id = kManufacturerNameParam;
    GetParamValue(&descriptor, &answer);
    VX::StringW manufacturer = NarrowText(answer);
    descriptor.id = kProductNameParam;
    GetParamValue(&descriptor, &answer);
    SetMakerNames(manufacturer, NarrowText(answer));
    descriptor.id = kUserDefinedNameParam;
    GetParamValue(&descriptor, &answer);
    SetName(NarrowText(answer));
    return result;
}

HRESULT LDeviceLocal::ReleaseInternalReferences()
{
    // The reader holds a reference of its own while it runs, so it is ended before the base class
    // releases the rest.
    Disconnect();
    return LDeviceBase::ReleaseInternalReferences();
}

int32_t LDeviceLocal::Disconnect()
{
    // Interrupt first: a Get waiting on a stalled server holds the request lock.
    Interrupt();
    VX::CAutoLock connection(&mConnectionLock);
    // This interrupts a second time, because a Connect that held the lock may have opened its
    // pipes after the first.
    CloseConnection();
    return 0;
}

HRESULT LDeviceLocal::WriteMessage(const VX::RCPtr<VX::LIBuffer>& message)
{
    HANDLE pipe;
    {
        // The lock covers only the copy, since Interrupt needs it to cancel a blocked write. The
        // handle stays open meanwhile because callers hold mRequestLock, which CloseConnection
        // takes before closing it.
        VX::CAutoLock state(&mStateLock);
        pipe = mRequestPipe;
    }
    if (pipe == INVALID_HANDLE_VALUE)
        return E_FAIL;
    return WritePipeMessage(pipe, message) ? S_OK : E_FAIL;
}

HRESULT LDeviceLocal::SendGet(int32_t code, const VX::Variant& payload)
{
    // Callers keep mRequestLock from here until the answer is read: mMessage serves both
    // directions, and a get from another thread in between could take the wrong reply.
    if (BuildGetMessage(code, payload, mMessage) < 0)
        return E_FAIL;
    return WriteMessage(mMessage);
}

int32_t LDeviceLocal::ReadAnswer(VX::Variant& answer)
{
    HANDLE pipe;
    {
        VX::CAutoLock state(&mStateLock);
        pipe = mRequestPipe;
    }
    if (mStopRequested.load() || !ReadPipeMessage(pipe, mMessage))
        return E_FAIL;
    uint32_t kind = PipeMessageInvalid;
    HRESULT parsed = ParseMessage(mMessage, 0, nullptr, &answer, &kind);
    if (parsed < 0)
        return parsed;
    // Success is ParseMessage's non-negative result, which ReadNotifications uses as a length, so
    // callers test for < 0 and not for S_OK.
    return kind == PipeMessageSet ? parsed : E_FAIL;
}

int32_t LDeviceLocal::GetList(int32_t code, const VX::Variant* payload, VX::Variant* paramValues)
{
    if (!payload || !paramValues)
        return E_INVALIDARG;
    VX::CAutoLock request(&mRequestLock);
    if (SendGet(code, *payload) < 0)
        return E_FAIL;
    VX::Variant answer;
    int32_t result = ReadAnswer(answer);
    // On failure `paramValues` keeps what it held, unlike the value in GetParamValue, which is
    // cleared at the start.
    if (result >= 0)
        paramValues->Assign(answer);
    return result;
}

int32_t LDeviceLocal::GetParamRanges(const VX::Variant* ranges, VX::Variant* paramValues)
{
    return GetList(RangesCommand, ranges, paramValues);
}

int32_t LDeviceLocal::GetParamValues(const VX::Variant* descriptors, VX::Variant* paramValues)
{
    return GetList(DescriptorsCommand, descriptors, paramValues);
}

int32_t LDeviceLocal::GetParamValue(const VX::ParamDescriptor* descriptor, VX::Variant* value)
{
    if (!descriptor || !value)
        return E_INVALIDARG;
    VX::CAutoLock request(&mRequestLock);
    value->Clear();
    if (SendGet(descriptor->id, descriptor->index) < 0)
        return E_FAIL;
    VX::ParamValues answer;
    int32_t result = ReadAnswer(answer);
    // The expected answer is a list of one record, itself a list of three items with the value at
    // 0 and, as HandleNotification reads it, the parameter id at 1.
    if (result < 0 || answer.GetType() != VX::VariantType::List || answer.GetSize() < 5 || answer.GetArraySize() != 1)
        return -1;
    VX::Variant item, first;
    if (answer.GetArrayElement(0, item) >= 0 && item.GetType() == VX::VariantType::List && item.GetArraySize() == 3 &&
        item.GetArrayElement(0, first) >= 0)
        value->Assign(first);
    return result;
}

int32_t LDeviceLocal::Request(int32_t code, const VX::Variant* payload)
{
    if (!payload)
        return E_INVALIDARG;
    VX::CAutoLock request(&mRequestLock);
    if (BuildRequestMessage(code, *payload, mMessage) < 0)
        return E_FAIL;
    // No answer is read: success means that the message was written, not that the server acted on
    // it. The same holds for SetParamValue.
    return WriteMessage(mMessage);
}

int32_t LDeviceLocal::SetParamValue(const VX::ParamDescriptor* descriptor, const VX::Variant* value)
{
    if (!descriptor || !value)
        return E_INVALIDARG;
    VX::ParamValues values;
    values.SetParamValue(*descriptor, *value);
    VX::CAutoLock request(&mRequestLock);
    if (BuildSetMessage(ValuesCommand, values, mMessage) < 0)
        return E_FAIL;
    return WriteMessage(mMessage);
}

void LDeviceLocal::ReadNotifications(ReaderRun& run)
{
    HANDLE pipe;
    {
        VX::CAutoLock state(&mStateLock);
        pipe = mNotificationPipe;
    }
    // The reader has its own buffer because mMessage belongs to the holder of mRequestLock.
    VX::RCPtr<VX::LIBuffer> buffer;
    bool reading = true;
    while (reading && !run.stop.load())
    {
        // ReadPipeMessage refuses lengths below a header or above the protocol's bound.
        if (!ReadPipeMessage(pipe, buffer))
            break;
        const uint32_t size = buffer->GetLength();
        // One pipe message can carry several records in a row: with two of 40 and 60 bytes,
        // parsing starts at offsets 0 and 40, and offset 100 ends the loop.
        for (uint32_t offset = 0; offset < size && reading;)
        {
            uint32_t kind = PipeMessageInvalid;
            int32_t code = 0;
            VX::Variant record;
            HRESULT length = ParseMessage(buffer, offset, &code, &record, &kind);
            // Only well-formed value lists are expected here; anything else ends the reader.
            reading = length >= 0 && kind == PipeMessageSet && code == ValuesCommand && !run.stop.load();
            if (reading)
            {
                HandleNotification(run, record);
                offset += static_cast<uint32_t>(length);
            }
        }
    }
    // Marked before the last delivery, so a callback that asks IsConnected is told false. After a
    // disconnection the stop flag is set and Deliver drops the notice.
    run.ended.store(true);
    // Not a disconnection: the pipe ended under the connection.
    VX::ParamValues dropped;
    dropped.SetParamValue(VX::ParamDescriptor{kConnectionStateParam, VX::Variant()}, VX::Variant(int32_t(0)));
    Deliver(run, dropped);
}

void LDeviceLocal::HandleNotification(ReaderRun& run, const VX::Variant& record)
{
    VX::Variant item, id, value;
    bool claim = record.GetType() == VX::VariantType::List && record.GetArraySize() == 1 &&
                 record.GetArrayElement(0, item) >= 0 && item.GetType() == VX::VariantType::List &&
                 item.GetArraySize() == 3 && item.GetArrayElement(1, id) >= 0 && id.GetInt32() == kActiveClientParam &&
                 item.GetArrayElement(0, value) >= 0;
    if (!claim)
    {
        // Ordinary values are dropped until a claim with this connection's id has set mActive.
        if (mActive.load())
            Deliver(run, record);
        return;
    }
    // The claim of a connection: [client id, accepted], as a list or as 12 raw bytes.
    int64_t clientId = 0;
    int32_t accepted = 0;
    if (value.GetType() == VX::VariantType::List)
    {
        VX::Variant element;
        if (value.GetArrayElement(0, element) >= 0)
            clientId = element.GetInt64();
        element.Clear();
        if (value.GetArrayElement(1, element) >= 0)
            accepted = IsTrueAnswer(element) ? 1 : 0;
    }
    else
    {
        // The raw form is the 8-byte client id followed by the 4-byte accepted value, 8 + 4 = 12;
        // shorter data is ignored.
        uint32_t size = 0;
        const auto* data = static_cast<const uint8_t*>(value.GetData(size));
        if (!data || size < 12)
            return;
        std::memcpy(&clientId, data, 8);
        std::memcpy(&accepted, data + 8, 4);
    }
    if (clientId != mClientId.load())
        return;
    mActive.store(true);
    VX::ParamValues state;
    // The claim is not passed on as it came: the callback sees it as kConnectionStateParam, the
    // parameter that ReadNotifications sends with 0 when the pipe ends.
    VX::Variant stateValue(accepted);
    state.SetParamValue(VX::ParamDescriptor{kConnectionStateParam, VX::Variant()}, stateValue);
    Deliver(run, state);
}

void LDeviceLocal::Deliver(ReaderRun& run, const VX::Variant& paramValues)
{
    // A disconnection waits for a callback in progress; after it none begins.
    if (run.stop.load())
        return;
    ZVDK_ParamCallback callback;
    void* context;
    {
        // Copied under the lock and called without it, so the callback can itself call IsConnected
        // or Disconnect.
        VX::CAutoLock state(&mStateLock);
        callback = mCallback;
        context = mContext;
    }
    if (!callback)
        return;
    // The callback gets pointers to a local copy of the identifier and to the caller's values, so
    // it must copy what it wants to keep after returning.
    VX::DeviceIdentifier identifier = GetIdentifier();
    callback(context, &identifier, &paramValues);
}
