// Fuzzing what a client writes on a device server's request pipe: a server runs in the
// fuzzer's process (its connection manager, the engine on the device-side double), and each
// input is written by a client of its own as a series of pipe writes, each preceded in the
// input by its size (two bytes, little-endian). The server's reader puts them together into
// messages, the connection handles them, and the engine behind it acts on them. Each client's
// pipes are made here and handed to the server as its listener hands those it accepts (whose
// polls would pace the fuzzer).
//
// A write the reader would wait on for ever (its header declaring more than the client
// sends, or no whole header) is cut to what is sent or left out: the harness must end. After the input, the client asks its
// id; the connection has answered or ended by the time that answer comes, and the server
// serves the next client either way.
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/Tesshub/ServerApp/InProcessServer.h"
#include "tests/support/FuzzHelperThread.h"
#include "tests/support/PipeTestClient.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WinError.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10A1A2A3A4A5A6A7A8A9AAABACADAEAFB0");
// The name under which this harness makes each client's pipes, apart from the listener's.
const VX::StringW kClientPipes(u"DeviceID0102030405060708090A0B0C0D0E0F10A1A2A3A4A5A6A7A8A9AAABACADAEAFB1");

struct Server
{
    Server()
    {
        if (!Running.Start(kId, Device))
            __builtin_trap();
    }
    TestSupport::EventLog Log;
    VX::RCPtr<TestSupport::DeviceSideDouble> Device{new TestSupport::DeviceSideDouble(Log)};
    TestSupport::InProcessServer Running;
};

Server* TheServer()
{
    static Server* server = [] {
        auto* made = new Server;
        // Stopped before the process's own objects go, while no client is connected.
        std::atexit([] { TheServer()->Running.Stop(); });
        return made;
    }();
    return server;
}

HANDLE ListeningInstance(const VX::StringW& name, DWORD readMode)
{
    HANDLE pipe = CreateNamedPipeW(name.GetString(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | readMode | PIPE_NOWAIT,
                                   PIPE_UNLIMITED_INSTANCES, kPipeWritePieceSize, kPipeWritePieceSize, 0, nullptr);
    ConnectNamedPipe(pipe, nullptr); // listens from now on
    return pipe;
}

void AwaitClient(HANDLE pipe)
{
    while (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
    {
        if (GetLastError() != ERROR_PIPE_LISTENING)
            __builtin_trap();
        std::this_thread::yield();
    }
}

// A client that the server serves, its id asked.
std::unique_ptr<TestSupport::PipeTestClient> Connect(LConnectionManager& manager)
{
    VX::OwnedHandle request(ListeningInstance(RequestPipeName(kClientPipes), PIPE_READMODE_MESSAGE));
    VX::OwnedHandle notification(ListeningInstance(NotificationPipeName(kClientPipes), PIPE_READMODE_BYTE));
    std::unique_ptr<TestSupport::PipeTestClient> client;
    std::future<void> opened = TestSupport::FuzzHelperThread::Instance().Run(
        [&client] { client = std::make_unique<TestSupport::PipeTestClient>(kClientPipes); });
    AwaitClient(request.Get());
    AwaitClient(notification.Get());
    DWORD mode = PIPE_READMODE_MESSAGE | PIPE_WAIT;
    SetNamedPipeHandleState(request.Get(), &mode, nullptr, nullptr);
    manager.Accept(std::move(request), std::move(notification));
    opened.get();
    return client;
}

// Splits the input into writes; a header never declares more than the write that carries it
// and those after it hold.
std::vector<std::vector<uint8_t>> Writes(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> writes;
    while (size >= 2)
    {
        size_t length = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
        const uint8_t* start = data + 2;
        data += 2 + length;
        size -= 2 + length;
        // Fewer than 4 bytes leave the reader waiting for the rest of a header (so would a
        // client that stops there): such writes are left out.
        if (length < 4)
            continue;
        std::vector<uint8_t>& write = writes.emplace_back(start, start + length);
        uint32_t declared;
        // Longer than one piece, the declared length is the write's own: the reader takes the
        // pieces after the first as the same message.
        std::memcpy(&declared, start, 4);
        if (declared > length || length > kPipeWritePieceSize)
        {
            declared = static_cast<uint32_t>(length);
            std::memcpy(write.data(), &declared, 4);
        }
    }
    return writes;
}

// Writes the input and waits for the connection's answers, or for its end.
void Send(TestSupport::PipeTestClient& client, const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> writes = Writes(data, size);
    for (const auto& write : writes)
        for (size_t offset = 0; offset < write.size(); offset += kPipeWritePieceSize)
        {
            size_t piece = std::min<size_t>(kPipeWritePieceSize, write.size() - offset);
            if (!client.WriteRaw(std::vector<uint8_t>(write.begin() + offset, write.begin() + offset + piece)))
                return; // the connection ended
        }
    // The answers to the input's Gets come first, then the one to this Get, unless the
    // connection ended.
    VX::RCPtr<VX::LIBuffer> get;
    BuildGetMessage(-3, VX::Variant(), get);
    if (!client.WriteMessage(get))
        return;
    for (size_t answers = 0; answers <= writes.size(); ++answers)
    {
        auto answer = client.ReadAnswer();
        auto id = answer ? TestSupport::ValueOf(*answer, -3) : std::nullopt;
        if (id && id->GetInt64() == client.ClientId())
            return;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LConnectionManager& manager = *TheServer()->Running.manager;
    std::unique_ptr<TestSupport::PipeTestClient> client = Connect(manager);
    if (!client->IsOpen() || client->ClientId() == 0)
        __builtin_trap(); // the server did not serve the client
    Send(*client, data, size);
    // The client waits for the server to close its notification pipe, which the server does
    // when it drops the ended connection: dropped here rather than at the listener's next poll.
    std::future<void> closed = TestSupport::FuzzHelperThread::Instance().Run([&client] { client.reset(); });
    while (closed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    {
        manager.PurgeClients();
        std::this_thread::yield();
    }
    return 0;
}
