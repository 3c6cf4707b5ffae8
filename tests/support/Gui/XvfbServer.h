#pragma once
// X servers for GUI tests. Every test that opens a window runs under an Xvfb of its own,
// started on the test's first use of a display (UseDisplay), never on a developer's DISPLAY
// (the common test main clears it). CTest runs each test case as its own process, so each gets
// a fresh server; a process that runs several cases keeps a server for each set of options
// they ask for. A server is stopped by SIGTERM when the process ends, sent again until it has
// ended (Xvfb can miss one) and killed after a few seconds (StopChild); it ends with the process
// if the process dies. Starting one costs about 0.3 s of processor time, twice that with GLX.
#include <string>

namespace TestSupport::Gui
{
struct DisplayOptions
{
    int Width = 1280;
    int Height = 1024;
    int DotsPerInch = 96;
    bool Glx = false; // the OpenGL extension, only for the tests that draw with OpenGL
    int Depth = 24;   // 8 gives a colour map, 16 and 30 channels of 5-6-5 and 10 bits
    // With GLX: contexts that the server renders (indirect ones) are allowed, as a server
    // started with +iglx allows them; a client asks for them with LIBGL_ALWAYS_INDIRECT=1.
    bool IndirectGlx = false;
    // The default visual's class (Xvfb's -cc: 5 is DirectColor); -1: the server's choice.
    int VisualClass = -1;
};

class XvfbServer
{
public:
    // Starts the server on a free display; the test fails (and DisplayName() is empty) when
    // it cannot be started. Only the holders of the cookie in AuthorityFile() (the same for
    // every server of the process) may connect.
    explicit XvfbServer(const DisplayOptions& options);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& DisplayName() const { return mDisplayName; }
    const std::string& AuthorityFile() const { return mAuthorityFile; }
    const DisplayOptions& Options() const { return mOptions; }

private:
    DisplayOptions mOptions;
    int mPid = -1;
    std::string mDisplayName;
    std::string mAuthorityFile;
};

// The test process's display with `options`: started on the first call that asks for them, and
// made the display of the process and the programs it starts (DISPLAY and XAUTHORITY) and of
// the calling thread. A case's first call finds the display as fresh (the pointer at the
// screen's centre) even when an earlier case of the process used it. For a second display
// beside it, start another XvfbServer and give it to a thread with
// Platform::UseDisplayOnThisThread.
const XvfbServer& UseDisplay(const DisplayOptions& options = {});
}
