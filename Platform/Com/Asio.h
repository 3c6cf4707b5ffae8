#pragma once
// The ASIO driver interface as hosts and drivers call it: the driver object's 24 virtual
// slots in their order, the records that cross it and the codes, selectors and flags both
// sides agree on. Every Windows `long` of the interface is a 32-bit integer here; pointers
// keep the width of the build.
#include "Platform/Com/Unknwn.h"

#include <cstddef>
#include <cstdint>

using ASIOBool = int32_t;
using ASIOError = int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = int32_t;

constexpr ASIOBool ASIOFalse = 0;
constexpr ASIOBool ASIOTrue = 1;

enum : ASIOError
{
    ASE_OK = 0,
    ASE_SUCCESS = 0x3F4847A0,
    ASE_NotPresent = -1000,
    ASE_HWMalfunction = -999,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_SPNotAdvancing = -996,
    ASE_NoClock = -995,
    ASE_NoMemory = -994,
};

// 32-bit little-endian integer samples, the only type this driver streams.
constexpr ASIOSampleType ASIOSTInt32LSB = 18;

// A 64-bit count split in two 32-bit words.
struct ASIOSamples
{
    uint32_t hi;
    uint32_t lo;
};
struct ASIOTimeStamp
{
    uint32_t hi;
    uint32_t lo;
};
static_assert(sizeof(ASIOSamples) == 8 && sizeof(ASIOTimeStamp) == 8);

struct ASIOClockSource
{
    int32_t index;
    int32_t associatedChannel;
    int32_t associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};
static_assert(sizeof(ASIOClockSource) == 48 && offsetof(ASIOClockSource, name) == 16);

struct ASIOChannelInfo
{
    int32_t channel;  // in
    ASIOBool isInput; // in
    ASIOBool isActive;
    int32_t channelGroup;
    ASIOSampleType type;
    char name[32];
};
static_assert(sizeof(ASIOChannelInfo) == 52 && offsetof(ASIOChannelInfo, name) == 20);

struct ASIOBufferInfo
{
    ASIOBool isInput;   // in
    int32_t channelNum; // in
    void* buffers[2];   // out: half 0 and half 1
};

// timeInfo.flags
enum : uint32_t
{
    kSystemTimeValid = 1,
    kSamplePositionValid = 2,
    kSampleRateValid = 4,
    kSpeedValid = 8,
    kSampleRateChanged = 0x10,
    kClockSourceChanged = 0x20,
};
// timeCode.flags
enum : uint32_t
{
    kTcValid = 1,
    kTcRunning = 2,
};

struct AsioTimeInfo
{
    double speed;
    ASIOTimeStamp systemTime; // nanoseconds
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    uint32_t flags;
    char reserved[12];
};
struct ASIOTimeCode
{
    double speed;
    ASIOSamples timeCodeSamples;
    uint32_t flags;
    char future[64];
};
struct ASIOTime
{
    int32_t reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};
static_assert(sizeof(AsioTimeInfo) == 48 && sizeof(ASIOTimeCode) == 88 && sizeof(ASIOTime) == 152);

// Selectors of ASIOCallbacks::asioMessage.
enum : int32_t
{
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
};

struct ASIOCallbacks
{
    void (*bufferSwitch)(int32_t doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t doubleBufferIndex, ASIOBool directProcess);
};

// Selectors of IASIO::future.
enum : int32_t
{
    kAsioEnableTimeCodeRead = 1,
    kAsioDisableTimeCodeRead = 2,
    kAsioSetInputMonitor = 3,
    kAsioTransport = 4,
    kAsioSetInputGain = 5,
    kAsioGetInputMeter = 6,
    kAsioSetOutputGain = 7,
    kAsioGetOutputMeter = 8,
    kAsioCanInputMonitor = 9,
    kAsioCanTimeInfo = 10,
    kAsioCanTimeCode = 11,
};

// The argument of kAsioSetInputMonitor. gain: 0x20000000 is 0 dB; pan: 0 left to
// 0x7FFFFFFF right.
struct ASIOInputMonitor
{
    int32_t input; // -1: all inputs
    int32_t output;
    int32_t gain;
    ASIOBool state;
    int32_t pan;
};
static_assert(sizeof(ASIOInputMonitor) == 20);

class IASIO : public IUnknown
{
public:
    virtual ASIOBool init(void* sysHandle) = 0;
    virtual void getDriverName(char* name) = 0;
    virtual int32_t getDriverVersion() = 0;
    virtual void getErrorMessage(char* string) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) = 0;
    virtual ASIOError getLatencies(int32_t* inputLatency, int32_t* outputLatency) = 0;
    virtual ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                                    int32_t* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* sampleRate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, int32_t* numSources) = 0;
    virtual ASIOError setClockSource(int32_t reference) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                    ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(int32_t selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;

protected:
    ~IASIO() = default;
};
