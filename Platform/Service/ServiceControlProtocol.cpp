/*
 * Checks incoming control requests and says which of them a service takes. Bytes received from the
 * socket first pass the length test, which yields the header and a view of the event data; the
 * control code is then held against the service's current mask. Both checks are stateless, and the
 * view lives only as long as the caller's buffer.
 */
#include "Platform/Service/ServiceControlProtocol.h"

#include "Platform/Core/MachineRoot.h"

#include <cstring>

namespace Platform
{
bool ReadServiceControlRequest(const uint8_t* message, size_t size, ServiceControlRequest* request,
                               const uint8_t** data)
{
    if (!message || size < sizeof(ServiceControlRequest))
        return false;
    ServiceControlRequest header;
    std::memcpy(&header, message, sizeof(header));
    // The subtraction cannot wrap, since a message shorter than the header was turned away above.
    // With DataSize 4 the message must be 16 bytes; 15 or 17 is refused, and the outputs stay
    // untouched.
    if (header.DataSize > kMaxServiceControlData || size - sizeof(header) != header.DataSize)
        return false;
    *request = header;
    *data = header.DataSize ? message + sizeof(header) : nullptr;
    return true;
}

bool ControlAccepted(DWORD accepted, DWORD control)
{
    struct Needs
    {
        DWORD Control;
        DWORD Accept;
    };
    static const Needs needs[] = {
        {SERVICE_CONTROL_STOP, SERVICE_ACCEPT_STOP},
        {SERVICE_CONTROL_PAUSE, SERVICE_ACCEPT_PAUSE_CONTINUE},
        {SERVICE_CONTROL_CONTINUE, SERVICE_ACCEPT_PAUSE_CONTINUE},
        {SERVICE_CONTROL_SHUTDOWN, SERVICE_ACCEPT_SHUTDOWN},
        {SERVICE_CONTROL_PARAMCHANGE, SERVICE_ACCEPT_PARAMCHANGE},
        {7, SERVICE_ACCEPT_NETBINDCHANGE},
        {8, SERVICE_ACCEPT_NETBINDCHANGE},
        {9, SERVICE_ACCEPT_NETBINDCHANGE},
        {SERVICE_CONTROL_NETBINDDISABLE, SERVICE_ACCEPT_NETBINDCHANGE},
        {SERVICE_CONTROL_HARDWAREPROFILECHANGE, SERVICE_ACCEPT_HARDWAREPROFILECHANGE},
        {SERVICE_CONTROL_POWEREVENT, SERVICE_ACCEPT_POWEREVENT},
        {SERVICE_CONTROL_SESSIONCHANGE, SERVICE_ACCEPT_SESSIONCHANGE},
        {SERVICE_CONTROL_PRESHUTDOWN, SERVICE_ACCEPT_PRESHUTDOWN},
        {SERVICE_CONTROL_TIMECHANGE, SERVICE_ACCEPT_TIMECHANGE},
        {SERVICE_CONTROL_TRIGGEREVENT, SERVICE_ACCEPT_TRIGGEREVENT},
    };
    if (control == SERVICE_CONTROL_INTERROGATE || control == SERVICE_CONTROL_DEVICEEVENT ||
        (control >= 128 && control <= 255))
        return true;
    for (const Needs& need : needs)
        if (need.Control == control)
            return (accepted & need.Accept) != 0;
    // A code outside the table, such as 127, is refused whatever the mask.
    return false;
}

std::string ServiceControlFolder()
{
    return RunFolder() + "/" + kServiceControlFolderName;
}
}
