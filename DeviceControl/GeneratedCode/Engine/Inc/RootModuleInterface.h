#pragma once
// The module base of the parameter engine and the root's interface.
//
// A device's settings are parameters with ids; a module owns a block of consecutive ids
// (mNumParams from mFirstParamID) and passes every read and write of a value up to its
// parent until the root, which keeps the values in its cache and talks to the device. Ids
// -256 to -129 are module-local: device parameters that a module sends to the device itself;
// they belong to no module's block. Other negative ids are built-in ids (connection state,
// active-client claim, names) that no module owns.
//
// Modules keep no lock of their own: every call into a tree enters through the root, which
// holds its lock for the whole call, so a tree is used by one thread at a time.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <atomic>
#include <cstdint>

constexpr int32_t kFirstLocalParamId = -256;
constexpr int32_t kLastLocalParamId = -129;

inline bool IsLocalParamId(int32_t id)
{
    return id >= kFirstLocalParamId && id <= kLastLocalParamId;
}

class IDevice;

class LParameterizedModule : public virtual VX::LRefCountedObject
{
public:
    explicit LParameterizedModule(int32_t numParams) : mNumParams(numParams) {}

    // Attaches the module under `parent` (null at the top) with its first id. Modules with a
    // fixed place in the tree check it and raise "Invalid FirstParamID"; the values stay
    // stored even then. `reserved` is kept and never read.
    virtual void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved);
    // The module that owns `id`, held; GetOwnerModule's answer.
    virtual VX::RCPtr<LParameterizedModule> FindOwnerModule(int32_t id);
    // The module that owns `id` (not held; valid while the tree lives), or null. The base
    // answers itself.
    virtual LParameterizedModule* GetOwnerModule(int32_t id);
    // A module without ids of its own accepts only module-local ids (else a logic error) and
    // passes them to its parent's SetParamValueChild; -1 without a parent. `fromDevice` tells
    // a value the device reported from one a client asked for.
    virtual int32_t SetParamValueLocal(const VX::ParamDescriptor& descriptor, const VX::Variant& value,
                                       bool fromDevice);
    // The same id rule; the value comes from the parent's GetParamValueChild, empty without one.
    virtual void GetParamValueLocal(VX::Variant& value, const VX::ParamDescriptor& descriptor);
    // A child's value on its way up: passed to the parent; -1 (empty) at the top.
    virtual int32_t SetParamValueChild(const VX::ParamDescriptor& descriptor, const VX::Variant& value,
                                       bool fromDevice);
    virtual void GetParamValueChild(VX::Variant& value, const VX::ParamDescriptor& descriptor);
    // The value a parameter has before anything was stored or reported: empty in the base.
    virtual void GetParamValueDefault(VX::Variant& value, int32_t id);
    // The device (re)connected / its values should be sent again: nothing in the base.
    virtual void OnParamRangesChanged();
    virtual void OnParamValuesChanged();
    // Commit a value at the root: passed to the parent; E_FAIL at the top.
    virtual int32_t RequestParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value);
    // The root's cached value: passed to the parent; empty at the top.
    virtual void GetCachedParamValue(VX::Variant& value, const VX::ParamDescriptor& descriptor);

    LParameterizedModule* GetParent() const { return mParent; }
    int32_t GetNumParams() const { return mNumParams; }
    int32_t GetFirstParamID() const { return mFirstParamID; }
    // The module without a parent above this one (itself when it has none).
    LParameterizedModule* GetTopModule();
    // This module's first id less the top module's: its place in the tree.
    int32_t GetOffsetFromTop();

protected:
    // The offset of `id` in this module's block, when it is in it.
    bool IsOwnParam(int32_t id, int32_t* offset = nullptr) const;

    LParameterizedModule* mParent = nullptr; // not held: the parent owns its children
    const int32_t mNumParams;
    int32_t mFirstParamID = 0;
    int32_t mReserved = 0;
};

// The top of a module tree. It owns no ids itself; the tree below spans 12 ids from its first
// id. While cached (no device reached) writes and reads use its cache only.
class IRootModule : public LParameterizedModule
{
public:
    static constexpr int32_t kTreeParamCount = 12;

    IRootModule() : LParameterizedModule(0) {}

    // Reports one changed value to whoever watches the tree; the watcher's result.
    virtual int32_t SendParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value,
                                   int32_t notificationType) = 0;
    // The module that handles a module-local id, held; GetModuleForParam's answer.
    virtual VX::RCPtr<LParameterizedModule> FindModuleForParam(const VX::ParamDescriptor& descriptor);
    // The module that handles a module-local id, or null; null in this base.
    virtual LParameterizedModule* GetModuleForParam(const VX::ParamDescriptor& descriptor);
    // A client's write: while cached, committed to the cache; else handed to the owning
    // module (E_FAIL without one). No lock.
    virtual int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value);
    // While cached, from the cache; else the owning module's value (E_FAIL and empty without
    // one). No lock.
    virtual int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value);
    // The device module, held; null before it exists.
    virtual VX::RCPtr<IDevice> GetDevice() const = 0;

    // Hands the first id down to the device module, which places and checks its children.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved) override;
    // Ids within the tree's 12 go to the device module; others have no owner.
    LParameterizedModule* GetOwnerModule(int32_t id) override;
    void OnParamRangesChanged() override;
    void OnParamValuesChanged() override;

    bool IsCachedMode() const { return mCachedMode.load(std::memory_order_acquire); }

protected:
    // Set while the device cannot be reached (a failed connection).
    std::atomic<bool> mCachedMode{false};
};
