#pragma once
// The results of the network classes: 0 for success, a negative code for each kind of failure.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

enum NetworkError : int32_t
{
    NETWORK_NO_ERROR = 0,
    NETWORK_CONNECTION_FAILED = -100,
    NETWORK_ALREADY_CONNECTED = -101,
    NETWORK_BIND_FAILED = -102,
    NETWORK_ALREADY_BINDED = -103,
    NETWORK_SOCKET_NOT_SET_CORRECTLY = -104,
    NETWORK_SEND_FAILED = -105,
    NETWORK_RECEIVE_FAILED = -106,
    NETWORK_ALREADY_LISTENING = -107,
    NETWORK_LISTEN_FAILED = -108,
    NETWORK_ACCEPT_FAILED = -109,
    NETWORK_CONNECTION_CLOSED = -110,
    NETWORK_OBJECT_OUT_OF_MEMORY = -111,
    NETWORK_RECEIVE_TIMEOUT = -112,
};

// The code's name ("NETWORK_SEND_FAILED"); "Undefined Error" for any other value.
VX::StringW NetworkErrorToString(int32_t code);
