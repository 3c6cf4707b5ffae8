#pragma once
// What a program that cannot go on does: when an exception reaches no handler, on any of its
// threads (a thread or a block of memory that could not be had, under a small address-space
// limit), it says so on standard error, naming itself and the exception, and ends with an exit
// status instead of being aborted by a signal, so that whoever started it can tell why it ended.
namespace Platform
{
// Installs the handler for the process: `program` names it in the message, `status` is its exit
// status then. Both are kept, so `program` must live as long as the process. Every program that
// loads this library has it from the load on, named by its file's name with status 1, until it
// calls this itself.
void ExitOnUncaughtException(const char* program, int status);
}
