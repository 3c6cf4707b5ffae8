#pragma once
// Where the machine's shared state lives: the registry store, device records, logs and the
// run folder with sockets and locks. One root per machine, shared by every process of every
// user; tests and demonstrations set TOLVAR_ROOT to a folder of their own.
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform
{
// TOLVAR_ROOT, or /var/lib/tolvar when it is not set.
std::string MachineRoot();
// For a program started in another working folder than its starter's: a relative TOLVAR_ROOT
// among the NAME=value entries of `environment` is made absolute from the starter's working
// folder, so that the program works in its starter's machine root and not in one below its own
// folder. False (nothing changed) when that working folder cannot be had.
bool AnchorMachineRoot(std::vector<std::string>& environment);
// Sockets and locks: /run/tolvar for the default root (cleared by a reboot), else <root>/run.
std::string RunFolder();
// True when TOLVAR_ROOT chooses the root (tests, demonstrations).
bool MachineRootIsPrivate();
// Whether the calling process writes the machine's own state (the machine part of the registry
// store, the folders root makes for it): it runs as root, or as the account that owns the
// machine root (a root of one's own, which TOLVAR_ROOT names). Everyone else, the access group's
// members in an installation, reads it. A private root not made yet is made by its caller.
bool CallerOwnsMachineRoot();
// The account that owns the machine root; false when there is none yet.
bool MachineRootOwner(uid_t* owner);
// The calling user's own state (HKEY_CURRENT_USER, settings files): <root>/users/<uid> when
// TOLVAR_ROOT is set (or, where another account holds that name, a folder of the user's own
// beside it, <uid>.<tag>, made here), else $XDG_CONFIG_HOME/tolvar (~/.config/tolvar); empty
// for a user without a home. Otherwise not created here.
std::string UserStateFolder();
// The calling user's sockets (a window's hand-over socket): <user state>/run when TOLVAR_ROOT
// is set, so that two roots never meet; else $XDG_RUNTIME_DIR/tolvar, or <user state>/run
// without XDG_RUNTIME_DIR. Not created here.
std::string UserRunFolder();
}
