// Fuzzing what a device's server sends a client of the library: a local device connects to
// pipes this harness serves, and the input gives the answers to the five Gets of its connecting
// (the client id, the claim, the names) and then the pieces written on its notification pipe,
// which its reader puts together, parses and hands to the callback. Each is a length (two bytes,
// little-endian) and that many bytes, each piece one pipe message; an answer of no bytes is the
// server's own. Then the harness closes the notification pipe, the reader reads what came and
// ends, and the device disconnects.
//
// An answer the client would wait on for ever (one that declares more than it holds, or is too
// short to declare anything) is cut to what it holds or replaced by the server's own: the
// harness must end. Pieces of notifications are written as they are.
#include "Platform/Core/WinError.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Tesslink/Common/DeviceLocal.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "ZIZizuzorir/System/OwnedHandle.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/FuzzHelperThread.h"
#include "tests/support/FuzzInput.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr int32_t kConnectingGets[] = {-3, -4, -9, -10, -8};
constexpr int64_t kClientId = 42;

struct Setup
{
    Setup()
    {
        // No server program: a device never starts one.
        TestSupport::SetServerProgram(u"/nonexistent", u"Tesshub");
    }
    VX::DeviceIdentifier identifier = TestSupport::LocalIdentifier();
    VX::StringW idString = identifier.ToIdString();
};

Setup& TheSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

Bytes Message(const VX::Variant& values)
{
    VX::RCPtr<VX::LIBuffer> message;
    BuildSetMessage(ValuesCommand, values, message);
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    return Bytes(data, data + message->GetLength());
}

// The server's own answer to a Get of `code`.
Bytes OwnAnswer(int32_t code)
{
    VX::Variant value;
    if (code == -3)
        value.SetInt64(kClientId);
    else if (code == -4)
        value.SetBool(true);
    else
        value.SetString("Varneth");
    VX::ParamValues values;
    values.SetParamValue(VX::ParamDescriptor{code, VX::Variant()}, value);
    return Message(values);
}

Bytes Piece(TestSupport::FuzzInput& input)
{
    size_t length = input.Byte();
    length |= size_t{input.Byte()} << 8;
    Bytes piece;
    input.Bytes(piece, std::min<size_t>(length, kPipeWritePieceSize));
    return piece;
}

// An answer as the input gives it, held to what it carries.
Bytes Answer(TestSupport::FuzzInput& input, int32_t code)
{
    Bytes answer = Piece(input);
    if (answer.size() < 4)
        return OwnAnswer(code);
    uint32_t declared;
    std::memcpy(&declared, answer.data(), 4);
    if (declared > answer.size())
    {
        declared = static_cast<uint32_t>(answer.size());
        std::memcpy(answer.data(), &declared, 4);
    }
    return answer;
}

HANDLE Instance(const VX::StringW& name)
{
    return CreateNamedPipeW(name.GetString(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT, 1, kPipeWritePieceSize,
                            kPipeWritePieceSize, 0, nullptr);
}

bool AwaitClient(HANDLE pipe, const std::future<void>& connecting)
{
    while (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
    {
        if (GetLastError() != ERROR_PIPE_LISTENING ||
            connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The next Get the device sends on S, once one came; false once its connecting is over.
bool AwaitGet(HANDLE request, const std::future<void>& connecting)
{
    uint8_t buffer[kPipeWritePieceSize];
    for (;;)
    {
        DWORD read = 0;
        if (ReadFile(request, buffer, sizeof buffer, &read, nullptr))
            return true;
        DWORD error = GetLastError();
        if (error == ERROR_MORE_DATA)
            continue; // the rest of the message
        if (error != ERROR_NO_DATA || connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            return false;
        std::this_thread::yield();
    }
}

void Delivered(void* count, const VX::Variant* device, const VX::Variant* paramValues)
{
    if (!device || !paramValues)
        __builtin_trap();
    static_cast<std::atomic<size_t>*>(count)->fetch_add(paramValues->GetSize());
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = TheSetup();
    TestSupport::FuzzInput input(data, size);
    VX::OwnedHandle request(Instance(RequestPipeName(setup.idString)));
    VX::OwnedHandle notification(Instance(NotificationPipeName(setup.idString)));
    if (!request || !notification)
        __builtin_trap();
    VX::RCPtr<LDeviceLocal> device(new LDeviceLocal(setup.identifier));
    std::atomic<size_t> delivered{0};
    std::future<void> connecting =
        TestSupport::FuzzHelperThread::Instance().Run([&] { device->Connect(&Delivered, &delivered); });
    if (AwaitClient(request.Get(), connecting) && AwaitClient(notification.Get(), connecting))
    {
        for (int32_t code : kConnectingGets)
        {
            if (!AwaitGet(request.Get(), connecting))
                break;
            Bytes answer = Answer(input, code);
            if (!WritePipeMessage(request.Get(), answer.data(), static_cast<uint32_t>(answer.size())))
                break;
        }
    }
    connecting.get();
    // What the server says on N, then its end: the reader takes what came and ends.
    while (!input.Empty())
    {
        Bytes piece = Piece(input);
        DWORD written = 0;
        if (!piece.empty())
            WriteFile(notification.Get(), piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
    }
    DisconnectNamedPipe(notification.Get());
    while (device->IsConnected(false, 0))
        std::this_thread::yield();
    device->Disconnect();
    device = nullptr;
    return 0;
}
