#pragma once
// The files the host writes take a regular file or a name not yet taken: never a folder, FIFO,
// socket or device (a FIFO would hold the host until something read it).
#include <string>

// False, with `error`, when `path` names something already that is no regular file.
bool FitsOutputFile(const std::string& path, std::string* error);

// `path` opened for writing from its start as a regular file, without waiting for a reader;
// -1, with `error`, when it cannot be.
int OpenOutputFile(const std::string& path, std::string* error);
