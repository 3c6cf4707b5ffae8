#pragma once
// VX::XmlSkinStorageBackend: what the control factory asks of the XML skin storage, its second
// source after the JSON description. The factory calls, in this order: SetSource,
// LoadStringTables, GetStringTables, LoadSkins, GetControlDescriptors, and reads the
// application name after every successful LoadSkins. A name that begins with "::" names a
// resource of the program instead of a file. GUI thread only.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinStringTables.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class XmlSkinStorageBackend
{
public:
    virtual ~XmlSkinStorageBackend() = default;

    virtual void SetSource(const StringW& source) = 0;
    // Reads the application's and the framework's string tables; negative on failure.
    virtual HRESULT LoadStringTables(const StringW& applicationStrings, const StringW& frameworkStrings,
                                     int32_t languageId) = 0;
    // The tables read, by (class or parent name, skin or control name).
    virtual const SkinStringTables& GetStringTables() const = 0;
    // Reads the skins document; negative on failure.
    virtual HRESULT LoadSkins(const StringW& skins) = 0;
    // One descriptor per application skin: its skin descriptor names the skin and holds the
    // skin's controls, its font is the skin's font.
    virtual const RCPtrArray<LControlDescriptor>& GetControlDescriptors() const = 0;
    // The application's name, under which (with an empty first text) the application's own
    // string table is kept: the one the last skins document named, else the one the storage
    // was made with.
    virtual StringW GetApplicationName() const = 0;

    // The skin images the skins document named, ascending by code units.
    virtual StringArrayT GetImageFileNames() const = 0;
    // The full path of an image of the skins.
    virtual StringW GetImagePath(const StringW& imageName) const = 0;
};
}
