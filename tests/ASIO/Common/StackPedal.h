#pragma once
// The stack an ASIO host meets in the ASIO stack's tests: a pedal plugged into tolvar-devhost and
// recorded as the device monitor service records it, beside this build's installation.
#include "tests/support/Ks/DeviceHostProcess.h"

#include <string>

namespace AsioTest
{
// The pedal ("1a2b 00c4 SP1" with `options`) plugged into `host` once it is ready, and recorded
// (but not attached: the server that the client library starts then ends on its own once the
// library has let go, the driver streams without it). `plugged` receives its instance.
// `number` 2 and up plug another pedal ("SP2", ...) beside it, recorded as instance `number`.
void AttachPedal(TestSupport::DeviceHostProcess& host, const std::string& options, std::string* plugged = nullptr,
                 uint8_t number = 1);
}
