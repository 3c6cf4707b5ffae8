#pragma once
// The device module's interface and those of its four children. The engine's tree implements
// them with its generated modules; a program may build a second tree of its own on them.
//
// Layout below the device (offsets from the root's first id):
//   Versions 0-1, DriverStandardProperties 2-8, AudioStatus 9-10, HardwareConfig 11.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

class IVersions : public LParameterizedModule
{
public:
    static constexpr int32_t kFirstOffset = 0;
    static constexpr int32_t kParamCount = 2;
    IVersions() : LParameterizedModule(kParamCount) {}
};

class IDriverStandardProperties : public LParameterizedModule
{
public:
    static constexpr int32_t kFirstOffset = 2;
    static constexpr int32_t kParamCount = 7;
    IDriverStandardProperties() : LParameterizedModule(kParamCount) {}
};

class IAudioStatus : public LParameterizedModule
{
public:
    static constexpr int32_t kFirstOffset = 9;
    static constexpr int32_t kParamCount = 2;
    IAudioStatus() : LParameterizedModule(kParamCount) {}
};

class IHardwareConfig : public LParameterizedModule
{
public:
    static constexpr int32_t kFirstOffset = 11;
    static constexpr int32_t kParamCount = 1;
    IHardwareConfig() : LParameterizedModule(kParamCount) {}
};

// Owns no ids itself; its children's blocks make up the tree's 12.
class IDevice : public LParameterizedModule
{
public:
    IDevice() : LParameterizedModule(0) {}

    // The children, held; null for one that is absent.

    virtual VX::RCPtr<IVersions> GetVersions() const = 0;
    virtual VX::RCPtr<IDriverStandardProperties> GetDriverStandardProperties() const = 0;
    virtual VX::RCPtr<IAudioStatus> GetAudioStatus() const = 0;
    virtual VX::RCPtr<IHardwareConfig> GetHardwareConfig() const = 0;

    // Stores its own place, then gives each child present its first id: first + 0, + 2, + 9
    // and + 11.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved) override;
    // By offset from the device's first id: 0-1 Versions, 2-8 DriverStandardProperties, 9-10
    // AudioStatus, 11 HardwareConfig; else (or for a missing child) null.
    LParameterizedModule* GetOwnerModule(int32_t id) override;
    // Each child present, in the order Versions, DriverStandardProperties, AudioStatus,
    // HardwareConfig.
    void OnParamRangesChanged() override;
    void OnParamValuesChanged() override;
};
