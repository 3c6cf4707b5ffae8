// Fuzzing what a client writes on a device server's request pipe: a server runs in the
// fuzzer's process (its connection manager on the real pipes, the engine on the device-side
// double), and each input is written by a client of its own as a series of pipe writes, each
// preceded in the input by its size (two bytes, little-endian). The server's reader puts them
// together into messages, the connection handles them, and the engine behind it acts on them.
//
// A write the reader would wait on for ever (its header declaring more than the client
// sends) is cut to what is sent: the harness must end. After the input, the client asks its
// id; the connection has answered or ended by the time that answer comes, and the server
// serves the next client either way.
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/Tesshub/ServerApp/InProcessServer.h"
#include "tests/support/PipeTestClient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10A1A2A3A4A5A6A7A8A9AAABACADAEAFB0");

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
        if (length == 0)
            continue;
        std::vector<uint8_t>& write = writes.emplace_back(start, start + length);
        uint32_t declared;
        // Longer than one piece, the declared length is the write's own: the reader takes the
        // pieces after the first as the same message.
        if (length >= 4 && (std::memcpy(&declared, start, 4), declared > length || length > kPipeWritePieceSize))
        {
            declared = static_cast<uint32_t>(length);
            std::memcpy(write.data(), &declared, 4);
        }
    }
    return writes;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TheServer();
    TestSupport::PipeTestClient client(kId);
    if (!client.IsOpen() || client.ClientId() == 0)
        __builtin_trap(); // the server no longer takes clients
    std::vector<std::vector<uint8_t>> writes = Writes(data, size);
    for (const auto& write : writes)
        for (size_t offset = 0; offset < write.size(); offset += kPipeWritePieceSize)
        {
            size_t piece = std::min<size_t>(kPipeWritePieceSize, write.size() - offset);
            if (!client.WriteRaw(std::vector<uint8_t>(write.begin() + offset, write.begin() + offset + piece)))
                return 0; // the connection ended
        }
    // The answers to the input's Gets come first, then the one to this Get, unless the
    // connection ended.
    VX::RCPtr<VX::LIBuffer> get;
    BuildGetMessage(-3, VX::Variant(), get);
    if (!client.WriteMessage(get))
        return 0;
    for (size_t answers = 0; answers <= writes.size(); ++answers)
    {
        auto answer = client.ReadAnswer();
        auto id = answer ? TestSupport::ValueOf(*answer, -3) : std::nullopt;
        if (id && id->GetInt64() == client.ClientId())
            break;
    }
    return 0;
}
