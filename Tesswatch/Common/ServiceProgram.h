#pragma once
// The entry point of a service program: create the service object, then run the service (an
// empty command line) or install and uninstall it ("/install", "/uninstall").
#include "Tesswatch/Common/Service.h"

// Exit codes besides Install's and Uninstall's results.
constexpr int kExitNoServiceObject = 6;
constexpr int kExitServiceObjectFailed = 8;
constexpr int kExitBadArgument = 160;

// `commandLine` is the text after the program's name. `create` makes the service object; its
// failure shows "Failed to create <singletonName> singleton!" and gives 8, no object 6.
// Otherwise the service's exit code (after a run) or the last token's result.
int ServiceProgramMain(const WCHAR* commandLine, Service* (*create)(), const char16_t* singletonName);

// Install, uninstall or refuse each blank-separated token in turn: the last token's result.
int ProcessServiceCommands(Service& service, const VX::StringW& commandLine);
