/*
 * Sends debug text to a capture string, to standard error or nowhere, as two switches decide. One
 * process-wide sink holds the switches and the text, and its lock is held through each write, so
 * calls from several threads do not mix.
 */
#include "Platform/Core/DebugOutput.h"
#include "Platform/Text/TextConversion.h"

#include <cstdio>
#include <mutex>

namespace
{
struct Sink
{
    std::mutex lock;
    bool capturing = false;
    bool silenced = false;
    std::string captured;
};

// Never destroyed: threads may still log while the process ends.
Sink& TheSink()
{
    static Sink* sink = new Sink;
    return *sink;
}
}

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    // Capturing wins over silencing: with both on, text is still kept.
    if (sink.capturing)
        sink.captured += text;
    else if (!sink.silenced)
        std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text)
{
    if (text)
        OutputDebugStringA(Platform::Utf16ToUtf8(text).c_str());
}

namespace Platform
{
void CaptureDebugOutput(bool enable)
{
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    sink.capturing = enable;
}

void SilenceDebugOutput(bool enable)
{
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    sink.silenced = enable;
}

std::string TakeDebugOutput()
{
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    std::string out;
    // The swap empties the sink under the lock, so no text is returned twice.
    out.swap(sink.captured);
    return out;
}
}
