#pragma once
// The server side of the named-pipe substitute, process-wide: one listening socket per pipe
// name while the name has instances, and one thread that accepts what clients open, checks
// who they are, and hands each open to a listening instance, or answers that none listens.
// The thread and its records live until the process ends.
#include "Platform/Base/WinDef.h"

#include <memory>
#include <string>

namespace Platform
{
class PipeInstance;

// Counts one more instance of the name, binding its socket for the first one: false with
// the last error set (ERROR_PIPE_BUSY beyond `maxInstances`, ERROR_ACCESS_DENIED when
// another process serves the name, or what binding failed with).
bool AddPipeInstance(const std::string& socketName, DWORD maxInstances);
// Counts one instance less; with the last one the name's socket goes.
void RemovePipeInstance(const std::string& socketName);
// The instance listens (again): the next open of its name may be handed to it, and clients
// waiting for the name are told.
void ListenOnPipeInstance(const std::shared_ptr<PipeInstance>& instance);
// A connection ended: the acceptor looks at its waiters again. Takes no lock.
void WakePipeAcceptor();
}
