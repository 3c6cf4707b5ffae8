/*
 * Maps a network result code to its name through a table, with success and unknown values answered
 * separately.
 */
#include "Tesslink/Common/NetworkError.h"

VX::StringW NetworkErrorToString(int32_t code)
{
    // Entries follow the enum's descending order without gaps, since position is the index.
    static const char16_t* const kNames[] = {
        u"NETWORK_CONNECTION_FAILED", u"NETWORK_ALREADY_CONNECTED",        u"NETWORK_BIND_FAILED",
        u"NETWORK_ALREADY_BINDED",    u"NETWORK_SOCKET_NOT_SET_CORRECTLY", u"NETWORK_SEND_FAILED",
        u"NETWORK_RECEIVE_FAILED",    u"NETWORK_ALREADY_LISTENING",        u"NETWORK_LISTEN_FAILED",
        u"NETWORK_ACCEPT_FAILED",     u"NETWORK_CONNECTION_CLOSED",        u"NETWORK_OBJECT_OUT_OF_MEMORY",
        u"NETWORK_RECEIVE_TIMEOUT",
    };
    if (code == NETWORK_NO_ERROR)
        return VX::StringW(u"NETWORK_NO_ERROR");
    // Both bounds keep the index within 0 to 12: -105 gives -100 - (-105) = 5,
    // NETWORK_SEND_FAILED.
    if (code <= NETWORK_CONNECTION_FAILED && code >= NETWORK_RECEIVE_TIMEOUT)
        return VX::StringW(kNames[NETWORK_CONNECTION_FAILED - code]);
    return VX::StringW(u"Undefined Error");
}
