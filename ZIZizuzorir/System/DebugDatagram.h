#pragma once
// The debug stream's UDP sender.
#include <cstdint>
#include <string>

// Sends `text` as one datagram (none for empty text) to the host and port. On first use it
// resolves the host (an empty or unknown one: the own computer's name, then 127.0.0.1), opens
// a UDP socket kept for the life of the process, and sends the banner datagrams
// "*** APPLICATION Launched on ", the address and "***\n". When no socket can be made the text
// is lost and the next call tries again. Errors are not reported.
void SendDebugDatagram(const std::string& hostName, int32_t port, const std::string& text);
