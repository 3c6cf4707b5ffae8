#pragma once
// The process-wide debug stream: a narrow and a wide output stream whose text is sent when the
// stream is flushed (std::endl, std::flush) or destroyed, either to the debugger output
// (OutputDebugString) or, once a UDP port is set, as one datagram to a listener. The narrow
// stream never sends more than 1023 characters at once: longer writes are sent in pieces of
// that size. OpenConsole switches the streams in use to the program's standard error.
//
// The wide stream holds the standard library's wide characters (wchar_t, UTF-32 here), as
// std::wcerr does; its text is sent as UTF-16 to the debugger and as UTF-8 over UDP.
//
// The streams and the sender take no lock: they are written from one thread (the GUI thread).
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

template <class C>
class basic_debugbuf : public std::basic_stringbuf<C>
{
public:
    // The narrow buffer's limit of characters per send.
    static constexpr std::streamsize kLimit = 1023;

    basic_debugbuf() = default;
    // Sends what is pending.
    ~basic_debugbuf() override;

protected:
    std::streamsize xsputn(const C* text, std::streamsize count) override;
    // Sends the accumulated text (an empty text too) and empties the buffer; 0.
    int sync() override;

private:
    std::streamsize Pending() const { return this->pptr() - this->pbase(); }
};

template <class C>
class basic_dostream : public std::basic_ostream<C>
{
public:
    basic_dostream() : std::basic_ostream<C>(nullptr) { this->init(&mBuffer); }

private:
    basic_debugbuf<C> mBuffer;
};

class DebugOutput
{
public:
    // The streams in use: the debug streams, or std::cerr and std::wcerr once the console is
    // open.
    static std::ostream& Stream();
    static std::wostream& WideStream();
    // There is no console window to make here: the program's standard streams are its
    // console (a terminal, or the log of the service that started it). Opening it switches
    // the streams in use to them.
    static void OpenConsole();

    // The UDP target, set by the control panel's start-up ("-DEBUG_CONSOLE:port:host"): a port
    // of 0 or less sends to the debugger; an empty host name sends to the own computer.
    static void SetPort(int32_t port);
    static int32_t GetPort();
    static void SetHostName(const std::string& hostName);
    static std::string GetHostName();

private:
    DebugOutput();
    static DebugOutput& Instance();

    // Declared before the streams, so that they are still there when the streams, going at
    // the process's end, send what they hold.
    std::string mHostName;
    int32_t mPort = -1;
    basic_dostream<char> mNarrow;
    basic_dostream<wchar_t> mWide;
    std::ostream* mNarrowInUse;
    std::wostream* mWideInUse;
};
