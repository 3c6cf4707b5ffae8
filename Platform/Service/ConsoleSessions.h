#pragma once
// What stands behind WTSGetActiveConsoleSessionId, and the watch that tells the dispatcher of
// a change.
#include "Platform/Base/WinDef.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Platform
{
// Who knows the active session of seat0.
class LoginSource
{
public:
    virtual ~LoginSource() = default;
    // The active session's name; false when none is active.
    virtual bool ActiveSession(std::string* name) = 0;
};

// The ids of session names, kept while the object lives: a decimal name from 1 to 0x7FFFFFFF
// (no leading zero) is that number; every other name gets the next number from 0x80000000.
class SessionNumbers
{
public:
    DWORD IdOf(const std::string& name);

private:
    std::mutex mLock;
    std::map<std::string, DWORD> mOwn;
    DWORD mNext = 0x80000000;
};

// The id of `source`'s active session, numbered by `numbers`; 0xFFFFFFFF when none.
DWORD ActiveSessionId(LoginSource& source, SessionNumbers& numbers);

// The id in a session file's text: decimal digits, blanks and line ends around them allowed,
// below 0xFFFFFFFF; anything else, and an empty text, is none (0xFFFFFFFF).
DWORD SessionIdOfText(const std::string& text);

// Where logind is not asked, the active session's id is written in this file of the services'
// folder (run/service), which is root's alone.
constexpr char kSessionFileName[] = "session";
std::string ConsoleSessionFile();

// Whether the answer comes from logind: it runs (seat0 is known) and TOLVAR_LOGIND is not
// "off".
bool UsesLogind();

// A readable descriptor while the active session may have changed: logind's login monitor,
// or inotify on the services' folder for the session file.
class SessionWatch
{
public:
    SessionWatch();
    ~SessionWatch();
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // -1 when nothing can be watched.
    int Descriptor() const;
    // Takes what woke the descriptor.
    void Consume();

private:
    struct Monitor;
    std::unique_ptr<Monitor> mMonitor;
};
}
