/*
 * Drives named pipes through the Win32 calls: creating instances, opening clients, message
 * boundaries, broken ends, full pipes and timed waits. The cases build on Serve and Open, which
 * default to one shared name, so a case has to close its handles or the next one meets its
 * leftovers. Instances start in no-wait mode, which lets ConnectResult probe their state without
 * blocking; a case that needs blocking reads switches the server with SetMode once the client is
 * there. Later cases put the process on virtual time, and the one that asks another process skips
 * itself if that has already happened.
 */
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <utility>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const WCHAR kName[] = u"\\\\.\\pipe\\Test";

// Returns INVALID_HANDLE_VALUE on failure and leaves the last error for the caller to read.
// PIPE_NOWAIT is what makes a later ConnectNamedPipe report the state at once instead of blocking
// until a client comes.
HANDLE Serve(DWORD maxInstances = PIPE_UNLIMITED_INSTANCES, const WCHAR* name = kName)
{
    return CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | WRITE_DAC,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT, maxInstances, 4096, 4096, 0,
                            nullptr);
}

// A client opened here reads as a byte stream until SetMode turns it to message mode, so cases
// that count on message boundaries at the client must call that first.
HANDLE Open(const WCHAR* name = kName)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The value sets read mode and wait mode together: PIPE_WAIT is zero, so passing
// PIPE_READMODE_MESSAGE alone also selects waiting. The assertion leaves only this helper when it
// fails; the calling case runs on.
void SetMode(HANDLE pipe, DWORD mode)
{
    ASSERT_TRUE(SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr));
}

// True only when the whole text went in. A no-wait write to a full pipe can succeed with nothing
// written, which counts as false here, and the last error then says nothing about it.
bool Write(HANDLE pipe, const std::string& text)
{
    DWORD written = 0;
    return WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// The text is meaningful even when ok is false: a read that ends with ERROR_MORE_DATA has still
// delivered a part of the message.
struct ReadResult
{
    BOOL ok;
    DWORD error;
    std::string text;
};

ReadResult Read(HANDLE pipe, DWORD size = 256)
{
    std::string buffer(size, '\0');
    DWORD read = 0;
    // Cleared first so that a failing read which sets no error shows up as success in the result,
    // not as an error left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    BOOL ok = ReadFile(pipe, buffer.data(), size, &read, nullptr);
    return {ok, ok ? ERROR_SUCCESS : GetLastError(), buffer.substr(0, read)};
}

// Reads the state of a no-wait instance: ERROR_PIPE_LISTENING without a client,
// ERROR_PIPE_CONNECTED with one, ERROR_NO_DATA after the client has closed. ERROR_SUCCESS means
// the call itself set a disconnected instance listening. On a waiting instance without a client it
// would block.
DWORD ConnectResult(HANDLE pipe)
{
    return ConnectNamedPipe(pipe, nullptr) ? ERROR_SUCCESS : GetLastError();
}

// An open that works still uses up an instance: its client is closed at once, and the server has
// to disconnect before that instance can take another.
DWORD OpenError(const WCHAR* name = kName)
{
    HANDLE pipe = Open(name);
    if (pipe == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(pipe);
    return ERROR_SUCCESS;
}

// A server instance with its client, both in message read mode; the server reads waiting.
struct Connected
{
    // Members are initialized in this order, and it matters: the client can only open a name that
    // already has an instance.
    HANDLE server = Serve();
    HANDLE client = Open();

    Connected()
    {
        // Probed before the switch to PIPE_WAIT, while the call is sure to return at once.
        EXPECT_EQ(ConnectResult(server), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
        SetMode(server, PIPE_READMODE_MESSAGE | PIPE_WAIT);
        SetMode(client, PIPE_READMODE_MESSAGE);
    }
    ~Connected()
    {
        // Closes whatever handle the member holds by then, so a case that closes the client itself
        // has to put a new one in its place.
        CloseHandle(client);
        CloseHandle(server);
    }
};

TEST(NamedPipes, MessagesKeepTheirBoundariesAndALongOneComesInParts)
{
    HANDLE server = Serve();
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConnectResult(server), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    HANDLE client = Open();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConnectResult(server), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    SetMode(server, PIPE_READMODE_MESSAGE | PIPE_WAIT);
    SetMode(client, PIPE_READMODE_MESSAGE);

    // Both messages are queued before the first read, so a pipe that ran them together would
    // return them in one piece.
    ASSERT_TRUE(Write(client, "first"));
    ASSERT_TRUE(Write(client, "second message"));
    EXPECT_EQ(Read(server).text, "first");
    EXPECT_EQ(Read(server).text, "second message");

    ASSERT_TRUE(Write(server, "0123456789"));
    // Ten bytes read four at a time come as 4, 4 and 2. The first two reads fail with
    // ERROR_MORE_DATA yet carry their bytes; the last one finishes the message and succeeds.
    for (auto [ok, error, text] : {ReadResult{FALSE, ERROR_MORE_DATA, "0123"},
                                   ReadResult{FALSE, ERROR_MORE_DATA, "4567"}, ReadResult{TRUE, ERROR_SUCCESS, "89"}})
    {
        ReadResult got = Read(client, 4);
        EXPECT_EQ(got.ok, ok);
        EXPECT_EQ(got.error, error);
        EXPECT_EQ(got.text, text);
    }

    SetMode(client, PIPE_READMODE_BYTE);
    ASSERT_TRUE(Write(server, "abcdef"));
    ReadResult part = Read(client, 4);
    EXPECT_TRUE(part.ok) << "byte read mode takes what fits without an error";
    EXPECT_EQ(part.text + Read(client, 4).text, "abcdef");

    // Far more than the 4096 bytes asked for as buffer size, and written on the thread that reads
    // it afterwards, so the write must finish with nobody reading. The running alphabet lets
    // misplaced pieces show in the comparison.
    std::string large(70000, 'x');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(Write(server, large));
    // The client is still in byte mode, and a single read with room to spare must bring the whole
    // text.
    EXPECT_EQ(Read(client, 80000).text, large);
    CloseHandle(client);
    CloseHandle(server);
}

TEST(NamedPipes, OpeningAndWaitingTellMissingFromBusy)
{
    EXPECT_EQ(OpenError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(WaitNamedPipeW(kName, 1000));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "no instance: no waiting";

    HANDLE first = Serve();
    // The other spelling must reach the same instance, and this client then keeps it busy for the
    // checks below.
    HANDLE client = Open(u"\\\\.\\PIPE\\tEST");
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << "pipe names ignore case";
    EXPECT_EQ(OpenError(), static_cast<DWORD>(ERROR_PIPE_BUSY)) << "the only instance is taken";
    EXPECT_FALSE(WaitNamedPipeW(kName, 20));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));

    // The wait may start before or after the second instance exists. It must return true either
    // way, so the case needs no further synchronization.
    auto waiting = std::async(std::launch::async, [] { return WaitNamedPipeW(kName, NMPWAIT_WAIT_FOREVER); });
    HANDLE second = Serve();
    EXPECT_TRUE(waiting.get()) << "a new instance ends the wait";
    HANDLE secondClient = Open();
    EXPECT_NE(secondClient, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConnectResult(second), static_cast<DWORD>(ERROR_PIPE_CONNECTED));

    CloseHandle(secondClient);
    CloseHandle(client);
    CloseHandle(second);
    CloseHandle(first);
    EXPECT_EQ(OpenError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the name goes with its last instance";
}

TEST(NamedPipes, CreationChecksNamesAndInstanceCounts)
{
    // In turn: an empty name, a slash, a parent folder, no prefix, and a wrong prefix. Slash and
    // dots matter because the name becomes a file name in the run folder, as the socket path
    // further down shows.
    for (const WCHAR* bad : {u"\\\\.\\pipe\\", u"\\\\.\\pipe\\a/b", u"\\\\.\\pipe\\..", u"Test", u"\\\\?\\pipe\\x"})
    {
        EXPECT_EQ(Serve(1, bad), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    }
    EXPECT_EQ(OpenError(u"C:\\file.txt"), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    // The limit counts instances, not clients: the second creation fails although nobody has
    // opened the first.
    HANDLE only = Serve(1);
    ASSERT_NE(only, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Serve(1), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    CloseHandle(only);

    // A socket file left by a server that is gone names no pipe, and is replaced.
    std::string error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(Platform::RunFolder() + "/pipe", &error)) << error;
    int left = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The file name is in lower case although the pipe is called Test, in keeping with names that
    // ignore case.
    std::string path = Platform::RunFolder() + "/pipe/test";
    // Strictly less, so that the zeroed address keeps a null after the path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket does not remove its file, which leaves just what a server that died
    // would leave.
    close(left);
    EXPECT_EQ(OpenError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE replacing = Serve();
    EXPECT_NE(replacing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(replacing);
}

TEST(NamedPipes, InstancesPairWithTheirOwnClients)
{
    // Each client opens while only one instance is free, which fixes the pairs: b does not exist
    // yet when clientA opens. The writes then go in the opposite order, so a mix-up would deliver
    // the wrong text.
    HANDLE a = Serve();
    HANDLE clientA = Open();
    HANDLE b = Serve();
    HANDLE clientB = Open();
    for (HANDLE server : {a, b})
        SetMode(server, PIPE_READMODE_MESSAGE | PIPE_WAIT);
    ASSERT_TRUE(Write(clientB, "to b"));
    ASSERT_TRUE(Write(clientA, "to a"));
    EXPECT_EQ(Read(a).text, "to a");
    EXPECT_EQ(Read(b).text, "to b");
    for (HANDLE handle : {clientA, clientB, a, b})
        CloseHandle(handle);
}

// Whether an open of `name` on a thread of its own (no token of this thread's opens) works,
// and the error when not.
DWORD OpenErrorOnAnotherThread(const WCHAR* name)
{
    return std::async(std::launch::async, [name] { return OpenError(name); }).get();
}

// The same from another process: its error, and whether it is told of a listening instance.
std::pair<DWORD, BOOL> OpenErrorInAnotherProcess(const WCHAR* name)
{
    int report[2];
    if (pipe(report) != 0)
        return {ERROR_GEN_FAILURE, FALSE};
    pid_t child = fork();
    if (child == 0)
    {
        // Braced initializers run from left to right, so the open is tried before the wait asks
        // about the same name.
        DWORD result[2] = {OpenError(name), static_cast<DWORD>(WaitNamedPipeW(name, NMPWAIT_USE_DEFAULT_WAIT))};
        // _exit ends the child without running the exit handlers or flushing the buffered output
        // it inherited from the test process.
        _exit(write(report[1], result, sizeof result) == sizeof result ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies without reporting ends the read below
    // instead of leaving it blocked.
    close(report[1]);
    // These values fail the caller's checks, so a missing report cannot pass for a busy pipe and
    // an untold waiter.
    DWORD result[2] = {ERROR_GEN_FAILURE, TRUE};
    if (read(report[0], result, sizeof result) != sizeof result)
        result[0] = ERROR_GEN_FAILURE;
    close(report[0]);
    waitpid(child, nullptr, 0);
    return {result[0], static_cast<BOOL>(result[1])};
}

// An instance paired with another goes to the client of that one alone: the open that follows
// on the client's own thread. Another thread of its process or another process is answered busy,
// and a waiter of another process is not told that it listens.
TEST(NamedPipes, APairedInstanceGoesOnlyToTheClientOfItsPair)
{
    if (Platform::VirtualTimeInUse())
        GTEST_SKIP() << "the other process waits on the real clock, which a case before switched off here";
    const WCHAR kPaired[] = u"\\\\.\\pipe\\TestPaired";
    auto servePaired = [&](HANDLE first) {
        return Platform::CreatePairedPipeInstance(first, kPaired, PIPE_ACCESS_DUPLEX,
                                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT,
                                                  PIPE_UNLIMITED_INSTANCES);
    };
    HANDLE first = Serve();
    EXPECT_EQ(servePaired(first), INVALID_HANDLE_VALUE) << "a pair needs a client";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    HANDLE firstClient = Open();
    ASSERT_NE(firstClient, INVALID_HANDLE_VALUE);
    HANDLE paired = servePaired(first);
    ASSERT_NE(paired, INVALID_HANDLE_VALUE);
    // To its own server the paired instance looks like an ordinary listening one; only openers
    // from elsewhere are told it is busy.
    EXPECT_EQ(ConnectResult(paired), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    EXPECT_EQ(OpenErrorOnAnotherThread(kPaired), static_cast<DWORD>(ERROR_PIPE_BUSY));
    auto [error, told] = OpenErrorInAnotherProcess(kPaired);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PIPE_BUSY));
    EXPECT_FALSE(told) << "another process was told that it listens";

    // Runs on the thread that opened firstClient. It comes after the refused tries, so it also
    // shows that those did not use up the instance.
    HANDLE pairedClient = Open(kPaired);
    ASSERT_NE(pairedClient, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(ConnectResult(paired), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    SetMode(paired, PIPE_READMODE_MESSAGE | PIPE_WAIT);
    ASSERT_TRUE(Write(pairedClient, "mine"));
    EXPECT_EQ(Read(paired).text, "mine");
    for (HANDLE handle : {pairedClient, paired, firstClient, first})
        CloseHandle(handle);
}

TEST(NamedPipes, EitherEndGoingBreaksThePipeAndAnInstanceListensAgain)
{
    Connected pipe;
    CloseHandle(pipe.client);
    ReadResult read = Read(pipe.server);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(ConnectResult(pipe.server), static_cast<DWORD>(ERROR_NO_DATA))
        << "closed by the client, not disconnected";
    EXPECT_FALSE(Write(pipe.server, "late"));

    // A client that has closed still occupies the instance; only disconnecting frees it to listen
    // again.
    EXPECT_TRUE(DisconnectNamedPipe(pipe.server));
    // Back to no-wait, or the connect on the next line would block this thread, which is the one
    // that opens the new client.
    SetMode(pipe.server, PIPE_READMODE_MESSAGE | PIPE_NOWAIT);
    EXPECT_TRUE(ConnectNamedPipe(pipe.server, nullptr)) << "listening again";
    pipe.client = Open();
    ASSERT_NE(pipe.client, INVALID_HANDLE_VALUE);
    SetMode(pipe.server, PIPE_READMODE_MESSAGE | PIPE_WAIT);

    // Reads blocked on either end end when the server disconnects.
    auto serverRead = std::async(std::launch::async, [&] { return Read(pipe.server); });
    auto clientRead = std::async(std::launch::async, [&] { return Read(pipe.client); });
    ASSERT_TRUE(Write(pipe.client, "hello"));
    EXPECT_EQ(serverRead.get().text, "hello");
    // The disconnect may come before or after this read has begun, which is why two different
    // errors are accepted for the server below.
    serverRead = std::async(std::launch::async, [&] { return Read(pipe.server); });
    EXPECT_TRUE(DisconnectNamedPipe(pipe.server));
    DWORD serverError = serverRead.get().error;
    EXPECT_TRUE(serverError == ERROR_BROKEN_PIPE || serverError == ERROR_PIPE_NOT_CONNECTED) << serverError;
    EXPECT_EQ(clientRead.get().error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

// In no-wait mode a write to a full pipe writes nothing and waits for nothing (no time passes
// here); once the peer has read, writes go in again, and the peer gets each whole, in order.
TEST(NamedPipes, ANoWaitWriteToAFullPipeWritesNothingAndThePipeGoesOn)
{
    Platform::UseVirtualTime();
    Connected pipe;
    SetMode(pipe.server, PIPE_READMODE_MESSAGE | PIPE_NOWAIT);
    auto write = [&](int number) {
        std::string text = std::to_string(number);
        // A value no write here can produce, so WriteFile has to store a count of its own even
        // when nothing goes in.
        DWORD written = 99;
        EXPECT_TRUE(WriteFile(pipe.server, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        EXPECT_TRUE(written == 0 || written == text.size()) << written;
        return written != 0;
    };
    int count = 0;
    // Each message is its own number, and count ends as the first number refused. The upper bound
    // stops the loop if the pipe never fills.
    while (count < 100000 && write(count))
        ++count;
    ASSERT_GT(count, 0);
    ASSERT_LT(count, 100000) << "the pipe never filled";

    EXPECT_EQ(Read(pipe.client).text, "0");
    // If 50 messages fitted, 0 to 49, then reading "0" lets 50 in and 51 is refused. The count is
    // then 51, and the last loop expects 1 to 50: the refused numbers must not turn up.
    EXPECT_TRUE(write(count++)) << "room for one again";
    EXPECT_FALSE(write(count)) << "and full again";
    for (int number = 1; number < count; ++number)
        EXPECT_EQ(Read(pipe.client).text, std::to_string(number));
}

TEST(NamedPipes, AWriterToAPeerThatStopsReadingGivesUpAfterTheLimit)
{
    Platform::UseVirtualTime();
    Connected pipe;
    auto writer = std::async(std::launch::async, [&] {
        int written = 0;
        while (Write(pipe.server, std::string(1000, 'n')))
            ++written;
        // The last error belongs to the thread, so it is taken here on the writer's own.
        return std::make_pair(written, GetLastError());
    });
    // Time may move only once the writer is asleep on the clock; moved earlier, it would pass
    // before the limit began to count.
    Platform::WaitForVirtualTimeWaiters(1);
    Platform::AdvanceVirtualTime(Platform::kPipeWriteLimitMs);
    auto [written, error] = writer.get();
    EXPECT_GT(written, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(Write(pipe.server, "more")) << "the pipe stays broken";
    int read = 0;
    // Each read has room for one whole 1000-byte message, so successful reads and successful
    // writes count the same thing.
    while (Read(pipe.client, 2000).ok)
        ++read;
    EXPECT_EQ(read, written) << "the client still gets what was written, then the end";
}
}

// A server waits for its next client asleep: the wait ends when one comes, or at its time-out
// on the wait clock; an instance that does not listen ends it at once.
TEST(NamedPipes, WaitingForAClientEndsWhenOneComesOrAtTheTimeOut)
{
    Platform::UseVirtualTime();
    HANDLE server = Serve();
    auto wait = [&](DWORD milliseconds) {
        // Captures by copy, since the milliseconds parameter is gone once the outer lambda returns
        // while the thread still runs.
        return std::async(std::launch::async, [=] {
            BOOL came = Platform::WaitForPipeClient(server, milliseconds);
            return std::make_pair(came, came ? ERROR_SUCCESS : GetLastError());
        });
    };
    auto nobody = wait(1000);
    Platform::WaitForVirtualTimeWaiters(1);
    // One millisecond short of the limit must not end the wait, and the one after it must. The
    // check between them spends 100 real milliseconds, giving a wait that ended too early time to
    // show.
    Platform::AdvanceVirtualTime(999);
    EXPECT_EQ(nobody.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    Platform::AdvanceVirtualTime(1);
    EXPECT_EQ(nobody.get(), std::make_pair(FALSE, static_cast<DWORD>(ERROR_SEM_TIMEOUT)));

    auto someone = wait(INFINITE);
    HANDLE client = Open();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(someone.get(), std::make_pair(TRUE, static_cast<DWORD>(ERROR_SUCCESS)));
    EXPECT_EQ(ConnectResult(server), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    EXPECT_TRUE(Platform::WaitForPipeClient(server, 0)) << "connected: nothing to wait for";
    EXPECT_FALSE(Platform::WaitForPipeClient(client, 0)) << "a client's end is no instance";
    CloseHandle(client);
    CloseHandle(server);
}
