#pragma once
// What one running service holds alone, in the services' folder of the run folder (run/service,
// root's alone): its instance lock, NAME.lock, held while it runs, and its control socket, NAME.
// Members of the access group, who share the run folder, reach the socket but can neither
// replace, move nor add anything there. (So a service named like another's lock, "X.lock"
// beside "X", cannot run beside that one, nor one named "session", the console session's file
// of ConsoleSessions.h.)
#include "Platform/Base/WinDef.h"

#include <string>

namespace Platform
{
class ServiceInstance
{
public:
    ServiceInstance() = default;
    // Removes the socket and lets the lock go.
    ~ServiceInstance();
    ServiceInstance(const ServiceInstance&) = delete;
    ServiceInstance& operator=(const ServiceInstance&) = delete;

    // Takes the place of the service `name`: ERROR_SUCCESS, else the error, with `reason` in
    // words: ERROR_SERVICE_ALREADY_RUNNING while another instance holds the lock,
    // ERROR_ACCESS_DENIED when the folder, the lock or the socket cannot be had.
    DWORD Take(const std::string& name, std::string* reason);
    // The control socket, listening (non-blocking, close-on-exec).
    int Listener() const { return mListener; }

private:
    std::string mName;
    int mFolder = -1;
    int mLock = -1;
    int mListener = -1;
};
}
