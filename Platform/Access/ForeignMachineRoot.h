#pragma once
// Root works only in a machine root of its own. A member may set up a machine root of its own
// (TOLVAR_ROOT), and `sudo -E` hands that TOLVAR_ROOT on to root: what such a root holds (the
// store's values naming programs and libraries, the folders root would write into, the user
// folders) is the member's choosing. So root makes, reads, writes and starts nothing there.
#include <string>

namespace Platform
{
// Why the calling process, run as root, must not work in the machine root TOLVAR_ROOT names:
// the root belongs to another account, or another account could change a folder on the way to
// it (and so put a root of its own in its place). Empty when root may work there (root's, in
// folders only root can change; or not made yet below such folders), and always for every other
// account, whose own rights keep it to what it may do.
std::string ForeignMachineRootFault();
}
