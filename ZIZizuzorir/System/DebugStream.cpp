/*
 * Collects the text written to the debug streams and hands it on in one piece at each sync. A
 * flush, or a narrow write that finds its buffer full, reaches sync, which picks the SendText
 * overload by character type; the port read at that moment decides between debugger and UDP. One
 * DebugOutput instance, made on first use, holds the buffers, the UDP target and the pointers to
 * the streams in use.
 */
#include "ZIZizuzorir/System/DebugStream.h"

#include "Platform/Core/DebugOutput.h"
#include "ZIZizuzorir/System/DebugDatagram.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <algorithm>
#include <iostream>

namespace
{
// Standard wide characters (UTF-32 here) as UTF-16; what is no character becomes U+FFFD.
VX::StringW ToUtf16(const std::wstring& text)
{
    std::u16string units;
    for (wchar_t c : text)
    {
        auto point = static_cast<uint32_t>(c);
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            point = 0xFFFD;
        if (point < 0x10000)
            units.push_back(static_cast<char16_t>(point));
        else
        {
            // Splits a point above 0xFFFF into a surrogate pair: 0x1F600 becomes 0xF600, whose
            // upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        }
    }
    return VX::StringW(units.c_str(), static_cast<int32_t>(units.size()));
}

void SendText(const std::string& text)
{
    if (DebugOutput::GetPort() <= 0)
        OutputDebugStringA(text.c_str());
    else
        SendDebugDatagram(DebugOutput::GetHostName(), DebugOutput::GetPort(), text);
}

void SendText(const std::wstring& text)
{
    VX::StringW wide = ToUtf16(text);
    if (DebugOutput::GetPort() <= 0)
        OutputDebugStringW(wide.GetString());
    else
        SendDebugDatagram(DebugOutput::GetHostName(), DebugOutput::GetPort(), wide.ToNarrow().GetString());
}
}

template <class C>
basic_debugbuf<C>::~basic_debugbuf()
{
    // An empty buffer is skipped, as sync would send the empty text too.
    if (Pending() > 0)
        sync();
}

template <class C>
std::streamsize basic_debugbuf<C>::xsputn(const C* text, std::streamsize count)
{
    if constexpr (std::is_same_v<C, char>)
    {
        // No send caused by a write carries more than kLimit characters.
        std::streamsize taken = 0;
        while (taken < count)
        {
            // A full buffer is sent only when more text follows: with 1000 characters pending, a
            // write of 100 adds 23, syncs, and leaves 77 pending.
            if (Pending() >= kLimit)
                sync();
            std::streamsize piece = std::min(count - taken, kLimit - Pending());
            std::basic_stringbuf<C>::xsputn(text + taken, piece);
            taken += piece;
        }
        return std::max<std::streamsize>(count, 0);
    }
    else
        return std::basic_stringbuf<C>::xsputn(text, count);
}

template <class C>
int basic_debugbuf<C>::sync()
{
    SendText(std::basic_string<C>(this->pbase(), this->pptr()));
    // Resets the put pointers as well, so Pending starts again from 0.
    this->str(std::basic_string<C>());
    return 0;
}

// The member definitions live in this source file, so other code can link only against the two
// character types instantiated here.
template class basic_debugbuf<char>;
template class basic_debugbuf<wchar_t>;

DebugOutput::DebugOutput() : mNarrowInUse(&mNarrow), mWideInUse(&mWide) {}

DebugOutput& DebugOutput::Instance()
{
    // Destroyed at the process's end, sending what its streams still hold.
    static DebugOutput instance;
    return instance;
}

std::ostream& DebugOutput::Stream()
{
    return *Instance().mNarrowInUse;
}

std::wostream& DebugOutput::WideStream()
{
    return *Instance().mWideInUse;
}

void DebugOutput::OpenConsole()
{
    std::ios::sync_with_stdio(true);
    // Only the pointers move: text already pending in the debug streams stays there until they are
    // flushed or destroyed.
    Instance().mNarrowInUse = &std::cerr;
    Instance().mWideInUse = &std::wcerr;
}

void DebugOutput::SetPort(int32_t port)
{
    Instance().mPort = port;
}

int32_t DebugOutput::GetPort()
{
    return Instance().mPort;
}

void DebugOutput::SetHostName(const std::string& hostName)
{
    Instance().mHostName = hostName;
}

std::string DebugOutput::GetHostName()
{
    return Instance().mHostName;
}
