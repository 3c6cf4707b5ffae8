// tolvar-demo: a short tour of the framework core: counted objects with copy on write, the
// text of a framework exception, and threads that meet through events.
#include "Platform/Win32/Waits.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/Thread.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
VX::RCPtr<VX::LIBuffer> TextBuffer(const char* text)
{
    // The terminator is counted and copied too, so "loop 1: clean guitar", 20 characters, takes 21
    // bytes and the buffer can be read as a C string.
    auto length = static_cast<uint32_t>(std::strlen(text) + 1);
    VX::RCPtr<VX::LIBuffer> buffer = VX::LTextBuffer::Create(length, 0, false);
    std::memcpy(buffer->GetData(), text, length);
    return buffer;
}

// The pointer is borrowed from the buffer, so a handle must keep the buffer alive while the text
// is in use.
const char* Text(const VX::ConstRCPtr<VX::LIBuffer>& buffer)
{
    return static_cast<const char*>(buffer->GetData());
}

void CopyOnWrite()
{
    std::puts("Counted objects with copy on write");
    VX::RCPtr<VX::LIBuffer> writer = TextBuffer("loop 1: clean guitar");
    VX::ConstRCPtr<VX::LIBuffer> reader = writer;
    std::printf("  two handles share one buffer: %s (count %d)\n", writer == reader ? "yes" : "no",
                writer->GetRefCount());

    // The second handle has to go first: marking a buffer unshareable while two handles hold it
    // raises, as ExceptionText shows.
    reader = nullptr;
    writer->SetUnshareable(true); // the writer is now the only holder
    VX::ConstRCPtr<VX::LIBuffer> snapshot = writer;
    // Both texts are 20 characters long, so the terminator written by TextBuffer stays in place; a
    // longer text would overwrite it.
    std::memcpy(writer->GetData(), "loop 1: fuzz  guitar", std::strlen("loop 1: fuzz  guitar"));
    writer->SetUnshareable(false);
    std::printf("  a handle taken while the writer works gets its own copy: %s\n",
                writer == snapshot ? "no" : "yes");
    std::printf("  writer now reads \"%s\", the copy still \"%s\"\n\n", Text(writer), Text(snapshot));
}

void ExceptionText()
{
    std::puts("A framework exception");
    VX::RCPtr<VX::LIBuffer> first = TextBuffer("shared take");
    VX::RCPtr<VX::LIBuffer> second = first;
    try
    {
        first->SetUnshareable(true); // two holders: refused
    }
    catch (const std::exception& error)
    {
        std::printf("  marking a shared buffer unshareable raises:\n  %s\n\n", error.what());
    }
}

// One thread's work order and result. The start event is shared and borrowed, while the done event
// and sum belong to this track alone.
struct Track
{
    int number;
    VX::TrafficLight* go;
    VX::LEvent done;
    long long sum = 0;
};

DWORD MixTrack(LPVOID parameter)
{
    auto* track = static_cast<Track*>(parameter);
    track->go->Wait(INFINITE);
    // The largest product, 47999 * 3 = 143997, fits an int. Track 1 runs through 494 full cycles
    // of 0 to 96 (4656 each) and then 0 to 81 (3321), giving 2303385.
    for (int sample = 0; sample < 48000; ++sample)
        track->sum += (sample * track->number) % 97;
    // Set only after the sum is final, since the main thread takes this as the sign that the
    // mixing is over.
    track->done.Set();
    return static_cast<DWORD>(track->number * 100);
}

void ThreadsAndEvents()
{
    std::puts("Threads and events");
    VX::TrafficLight go;
    Track tracks[3] = {{1, &go, {}}, {2, &go, {}}, {3, &go, {}}};
    VX::Thread* threads[3];
    HANDLE done[3];
    for (int i = 0; i < 3; ++i)
    {
        threads[i] = new VX::Thread(MixTrack, &tracks[i]);
        threads[i]->Start();
        done[i] = tracks[i].done.GetHandle();
    }
    std::puts("  three threads started; all wait for one manual-reset event");
    go.Set();
    DWORD result = WaitForMultipleObjects(3, done, TRUE, INFINITE);
    std::printf("  after it was set, all three signalled their done events (wait result %u)\n",
                static_cast<unsigned>(result));
    for (int i = 0; i < 3; ++i)
    {
        // The done event is set before the thread function returns, so the thread may still be
        // running here; its exit code, 100 times the track number, is final only once it has
        // ended.
        threads[i]->Wait(INFINITE);
        std::printf("  track %d: sum %lld, thread exit code %u\n", tracks[i].number, tracks[i].sum,
                    static_cast<unsigned>(threads[i]->GetExitCode()));
        delete threads[i];
    }
}
}

int main()
{
    std::puts("Tolvar X framework core demonstration");
    std::puts("(the device stack is not built yet; this shows the framework it will stand on)\n");
    CopyOnWrite();
    ExceptionText();
    ThreadsAndEvents();
    return 0;
}
