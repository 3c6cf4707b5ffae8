#pragma once
// X servers for GUI tests. Every test that opens a window runs under an Xvfb of its own,
// started on the test's first use of a display (UseDisplay), never on a developer's DISPLAY
// (the common test main clears it). Each test case is its own process, so each gets a fresh
// server, which is stopped by its PID when the process ends (and ends with it if the process
// dies). Starting one costs about 0.3 s of processor time, twice that with GLX.
#include <string>

namespace TestSupport::Gui
{
struct DisplayOptions
{
    int Width = 1280;
    int Height = 1024;
    int DotsPerInch = 96;
    bool Glx = false; // the OpenGL extension, only for the tests that draw with OpenGL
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

// The test process's display: started with `options` on the first call, which sets DISPLAY
// and XAUTHORITY for the process and the programs it starts. Later calls return the same
// server; asking for other options then fails the test (start a second XvfbServer instead
// and give it to a thread with Platform::UseDisplayOnThisThread).
const XvfbServer& UseDisplay(const DisplayOptions& options = {});
}
