#pragma once
// Where the machine's shared state lives: the registry store, device records, logs and the
// run folder with sockets and locks. One root per machine, shared by every process of every
// user; tests and demonstrations set TOLVAR_ROOT to a folder of their own.
#include <string>

namespace Platform
{
// TOLVAR_ROOT, or /var/lib/tolvar when it is not set.
std::string MachineRoot();
// Sockets and locks: /run/tolvar for the default root (cleared by a reboot), else <root>/run.
std::string RunFolder();
// True when TOLVAR_ROOT chooses the root (tests, demonstrations).
bool MachineRootIsPrivate();
// The calling user's own state (HKEY_CURRENT_USER, settings files): <root>/users/<uid> when
// TOLVAR_ROOT is set, else $XDG_CONFIG_HOME/tolvar (~/.config/tolvar); empty for a user
// without a home. Not created here.
std::string UserStateFolder();
// The calling user's sockets (a window's hand-over socket): <user state>/run when TOLVAR_ROOT
// is set, so that two roots never meet; else $XDG_RUNTIME_DIR/tolvar, or <user state>/run
// without XDG_RUNTIME_DIR. Not created here.
std::string UserRunFolder();
}
