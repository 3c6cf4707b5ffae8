#pragma once
// The messages of a service's control socket (run/service/NAME, a message socket): one request
// per message, one answer per request.
#include "Platform/Service/WinSvc.h"

#include <cstddef>
#include <cstdint>

namespace Platform
{
// A request: this header, then DataSize bytes of event data (for device events, the
// notification record). Written by the requester (ControlService, SendServiceControl).
struct ServiceControlRequest
{
    uint32_t Control;   // SERVICE_CONTROL_...
    uint32_t EventType; // the control's event type (0 for most)
    uint32_t DataSize;  // bytes of event data that follow
};
static_assert(sizeof(ServiceControlRequest) == 12);

// The answer, written by the dispatcher.
struct ServiceControlAnswer
{
    uint32_t Error;        // ERROR_SUCCESS, or why the request was refused
    SERVICE_STATUS Status; // the record after the request (meaningful with ERROR_SUCCESS)
};
static_assert(sizeof(ServiceControlAnswer) == 32);

constexpr uint32_t kMaxServiceControlData = 4096;

// Reads a request message of `size` bytes: false unless it holds a whole header and exactly
// the data it announces, at most kMaxServiceControlData bytes. *data points into `message`
// (null without data).
bool ReadServiceControlRequest(const uint8_t* message, size_t size, ServiceControlRequest* request,
                               const uint8_t** data);

// Whether a service whose controls-accepted mask is `accepted` takes the control at all:
// interrogation, device events and the user-defined codes 128 to 255 always; the others only
// with their SERVICE_ACCEPT_ bit.
bool ControlAccepted(DWORD accepted, DWORD control);

// The folder of the services' control sockets and instance locks (run/service), root's alone
// (ServiceInstance.h); each socket is named by its service.
constexpr char kServiceControlFolderName[] = "service";
std::string ServiceControlFolder();
}
