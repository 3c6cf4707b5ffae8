#pragma once
// Whether what a program printed reached its standard output: a listing written to a full disk
// or to a closed output is cut or lost, and a script reading the exit status must learn so.
namespace Platform
{
// The exit status of a program whose work ended with `status`, once its standard output has been
// flushed: when the output could not take all it was given, the program says so on standard
// error, naming itself (`program`) and the reason, and a status of success becomes 1.
int ExitStatusAfterOutput(const char* program, int status);
}
