#pragma once
// The host program's command line, every number read whole and held to its range.
#include "Platform/Com/Asio.h"

#include <cstdio>
#include <string>

struct HostOptions
{
    std::string library;
    CLSID clsid{};
    double seconds = 10;
    int32_t buffer = 0; // 0: the driver's preferred size
    double rate = 0;    // 0: the driver's current rate
    double rateChange = 0;
    std::string wav;
    bool stepped = false;
    bool verify = false;
    bool benchmark = false;
    double benchmarkSeconds = 60;
    std::string trace;
    bool load = false;
    bool audioCpus = false;
    std::string json; // the benchmark's table as JSON
    // Every lateEveryMs of the stream's time one buffer switch gives its half back lateMs late.
    double lateEveryMs = 0;
    double lateMs = 0;
    // A stream counts as stalled after this long without a buffer switch, once it has begun.
    double stallMs = 200;
};

// The longest run: a year.
constexpr double kLongestRunSeconds = 365.0 * 24 * 3600;

// Reads the arguments into `options` (whose clsid is the default class); false, with `error`
// naming the argument and why, when they are not a command line of the program.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string* error);

// The usage on `to`.
void PrintHostUsage(FILE* to);
