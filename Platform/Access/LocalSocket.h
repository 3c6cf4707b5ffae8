#pragma once
// Local sockets of the machine's run folder (the device host's control socket, the device
// interfaces' sockets): message sockets (SOCK_SEQPACKET), so that each send is one message.
// A socket path holds at most 107 bytes, so sockets are reached through a descriptor of their
// folder ("/proc/self/fd/N/NAME"), which works for any machine root.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h" // ConnectLocalSocket

#include <string>
#include <sys/types.h>

namespace Platform
{
// Binds and listens on folder/name (mode 0660, access group). A socket file left by a
// process that is gone is replaced; one that still answers is not (error "in use").
// Returns the descriptor (close-on-exec, non-blocking), or -1 with `error` set.
int ListenLocalSocket(const std::string& folder, const std::string& name, std::string* error);
// The same in the folder open as `dir` (`folder` names it in errors).
int ListenLocalSocketAt(const FolderDescriptor& dir, const std::string& folder, const std::string& name,
                        std::string* error);
// The same in a folder of the calling user's own, the socket staying the user's (mode 0600);
// the caller makes the folder and checks that it is the user's.
int ListenPrivateLocalSocket(const std::string& folder, const std::string& name, std::string* error);
void RemoveLocalSocket(const std::string& folder, const std::string& name);
// Who is on the other end (GetPeerIdentity, IsInAccessGroup): AccessGroup.h.
}
