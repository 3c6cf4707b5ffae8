#pragma once
// In-process requests to a filter, as a program's DeviceIoControl makes them: this process
// plays the program too, so its own handles and VirtualAlloc memory are what the driver
// reaches.
#include "Platform/Ks/KsHost.h"

#include <memory>
#include <mutex>
#include <vector>

namespace KsTest
{
// Answers the host's questions from this process's own handle table and shared memory.
class LocalProcess final : public KernelUserProcess
{
public:
    int EventDescriptor(ULONG64 handle) override;
    bool FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range) override;
};

// What came back for one request.
struct Answer
{
    std::mutex Lock;
    int Completions = 0;
    NTSTATUS Status = STATUS_PENDING;
    ULONG_PTR Information = 0;
    std::vector<BYTE> Output;
};

class RecordingRequest final : public KsUserRequest
{
public:
    explicit RecordingRequest(std::shared_ptr<Answer> answer) : mAnswer(std::move(answer)) {}
    void Completed(NTSTATUS status, ULONG_PTR information) override;

private:
    std::shared_ptr<Answer> mAnswer;
};

// Submits a request whose buffers are `input` and `output` as the caller has them: their
// addresses go with the copies.
std::shared_ptr<Answer> Submit(KsUserFile* file, ULONG code, const void* input, ULONG inputLength, void* output,
                               ULONG outputLength);
// A property request of the test set (or `set`) with `flags`, data in and out of `data`.
std::shared_ptr<Answer> Property(KsUserFile* file, ULONG id, ULONG flags, void* data, ULONG dataLength,
                                 const GUID* set = nullptr);
}
