#include "ZIZizuzorir/System/DebugStream.h"

#include "Platform/Core/DebugOutput.h"
#include "tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A UDP listener on the loopback address.
class Listener
{
public:
    Listener() : mSocket(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &size);
        mPort = ntohs(address.sin_port);
    }
    ~Listener() { close(mSocket); }

    int Port() const { return mPort; }
    // The next datagram; "(none)" when none comes within the bound.
    std::string Next(int waitMs = 10000)
    {
        pollfd wait = {mSocket, POLLIN, 0};
        if (poll(&wait, 1, waitMs) <= 0)
            return "(none)";
        char buffer[4096];
        ssize_t length = recv(mSocket, buffer, sizeof buffer, 0);
        return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    }

private:
    int mSocket;
    int mPort = 0;
};

void SendToListener(const Listener& listener)
{
    DebugOutput::SetHostName("127.0.0.1");
    DebugOutput::SetPort(listener.Port());
}

TEST(DebugStream, GoesToTheDebuggerOutputByDefault)
{
    Platform::CaptureDebugOutput(true);
    DebugOutput::Stream() << "level " << 3 << std::endl;
    EXPECT_EQ(Platform::TakeDebugOutput(), "level 3\n");
    DebugOutput::Stream() << "held";
    EXPECT_EQ(Platform::TakeDebugOutput(), "") << "nothing is sent before a flush";
    DebugOutput::Stream() << std::flush;
    EXPECT_EQ(Platform::TakeDebugOutput(), "held");
    DebugOutput::WideStream() << L"Stimmgerät " << 440 << std::endl;
    EXPECT_EQ(Platform::TakeDebugOutput(), "Stimmger\xC3\xA4t 440\n");
    {
        basic_dostream<char> stream;
        stream << "pending";
    }
    EXPECT_EQ(Platform::TakeDebugOutput(), "pending") << "sent when the stream goes";
    Platform::CaptureDebugOutput(false);
}

void CheckTheDatagrams()
{
    Listener listener;
    SendToListener(listener);
    DebugOutput::Stream() << std::flush; // an empty flush: the banner only
    EXPECT_EQ(listener.Next(), "*** APPLICATION Launched on ");
    EXPECT_EQ(listener.Next(), "127.0.0.1");
    EXPECT_EQ(listener.Next(), "***\n");

    DebugOutput::Stream() << std::string(3000, 'x');
    EXPECT_EQ(listener.Next(), std::string(1023, 'x'));
    EXPECT_EQ(listener.Next(), std::string(1023, 'x'));
    DebugOutput::Stream() << std::flush;
    EXPECT_EQ(listener.Next(), std::string(954, 'x')) << "the rest waited for the flush";

    DebugOutput::WideStream() << L"\u00C4nderung \U0001D11E" << std::endl;
    EXPECT_EQ(listener.Next(), "\xC3\x84nderung \xF0\x9D\x84\x9E\n") << "wide text arrives as UTF-8";
    DebugOutput::WideStream() << std::flush;
    DebugOutput::Stream() << "last" << std::flush;
    EXPECT_EQ(listener.Next(), "last") << "empty flushes send nothing";
}

// In a process of its own: the banner goes once per process, before its first datagram, and
// the target stays what it was then.
TEST(DebugStream, DatagramsBeginWithTheBannerAndCarryAtMost1023Characters)
{
    TestSupport::InProcessOfItsOwn(CheckTheDatagrams);
}

void CheckTheTextAtTheProcessEnd()
{
    Listener listener;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        SendToListener(listener);
        DebugOutput::Stream() << std::flush; // the target is fixed now
        // Wide text sent before the end: the strings the wide stream makes as the process ends
        // still find the empty text they share.
        DebugOutput::WideStream() << std::flush;
        // A name long enough to live on the heap, where reading it after it went would show.
        DebugOutput::SetHostName(std::string(64, 'h'));
        DebugOutput::Stream() << "narrow at exit";
        DebugOutput::WideStream() << L"wide at exit";
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* banner : {"*** APPLICATION Launched on ", "127.0.0.1", "***\n"})
        EXPECT_EQ(listener.Next(), banner);
    std::string first = listener.Next(), second = listener.Next();
    EXPECT_TRUE((first == "narrow at exit" && second == "wide at exit") ||
                (first == "wide at exit" && second == "narrow at exit"))
        << first << " / " << second;
}

// The ending process is a fork of one of the case's own, so that it starts without a target.
TEST(DebugStream, TextStillPendingAtTheProcessEndIsSent)
{
    TestSupport::InProcessOfItsOwn(CheckTheTextAtTheProcessEnd);
}

TEST(DebugStream, TheConsoleTakesOverTheStreams)
{
    DebugOutput::OpenConsole();
    EXPECT_EQ(&DebugOutput::Stream(), &std::cerr);
    EXPECT_EQ(&DebugOutput::WideStream(), &std::wcerr);
}
}
