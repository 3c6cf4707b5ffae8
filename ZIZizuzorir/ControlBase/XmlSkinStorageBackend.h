#pragma once
// VX::XmlSkinStorageBackend: the older, read-only skin format, the control factory's second
// source after the JSON description. Three XML documents, parsed with Expat, build the skin
// model: the application's and the framework's string tables ("StringTables.xml",
// "FrameworkStrings.xml"), then the skins ("Skins.xml": colorizers, visual parts, looks, look
// lists, application skins and their controls). A name that begins with "::" names a "VXXML"
// resource of the program instead of a file.
//
// The factory calls, in this order: SetSource, LoadStringTables, GetStringTables, LoadSkins,
// GetControlDescriptors, and reads the application name after every successful LoadSkins.
// What one load read stays: a second load adds to it. Only the element names and attributes
// the reader knows count (case-sensitive); the root element is never interpreted, and an
// element's effect depends on the reader's state when it starts, not on its nesting.
//
// The members are virtual only so that tests can put a recording double in its place. GUI
// thread only: a look definition being read occupies the skin model's pending-look slot, which
// every parse empties again however it ends.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinStringTables.h"
#include "ZIZizuzorir/ControlBase/XmlSkinAttributes.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VX
{
class LColorizer;
class LDockedPart;
class LVisualPartDescriptor;

class XmlSkinStorageBackend
{
public:
    explicit XmlSkinStorageBackend(const StringW& applicationName);
    virtual ~XmlSkinStorageBackend();
    XmlSkinStorageBackend(const XmlSkinStorageBackend&) = delete;
    XmlSkinStorageBackend& operator=(const XmlSkinStorageBackend&) = delete;

    // "::" for the program's resources, else a folder, to which a separator is added when it
    // does not end in one.
    virtual void SetSource(const StringW& source);
    // Reads the application's string document, then, when that succeeded, the framework's: the
    // first failure (E_FAIL for a missing document or malformed XML), else 0. The language the
    // factory wants makes no difference to what is read.
    virtual HRESULT LoadStringTables(const StringW& applicationStrings, const StringW& frameworkStrings,
                                     int32_t languageId);
    // The tables read, by (control class, skin name); the application's own is (empty, its
    // name).
    virtual const SkinStringTables& GetStringTables() const { return mStringTables; }
    // Reads the skins document: the read's failure, E_FAIL for malformed XML or a control that
    // cannot be placed, else 0. What was read before a failure stays.
    virtual HRESULT LoadSkins(const StringW& skins);
    // One descriptor per application skin read: empty class and name, its skin descriptor
    // names the skin and holds the skin's controls, its font is the skin's font.
    virtual const RCPtrArray<LControlDescriptor>& GetControlDescriptors() const { return mControlDescriptors; }
    // The name the last "Application" element gave, else the one the storage was made with.
    virtual StringW GetApplicationName() const { return mApplicationName; }

    // Why the last load or read failed: Expat's text with the line, or the reader's (a control
    // that cannot be placed, a number out of range, sub-controls nested too deep), after the
    // document's name and ": " when a load read it; empty after a success.
    const std::string& GetLastError() const { return mLastError; }

    // The image file names the last skins document named, ascending by code units.
    virtual StringArrayT GetImageFileNames() const;
    // Where an image is: with a skin source root, in its image folders (empty when in none);
    // under "::", "::" and the name; else in the source folder, whose file of that name
    // ignoring case is taken (the folder is listed once per skins document). Empty for a name
    // that is not one file-name component.
    virtual StringW GetImagePath(const StringW& imageName) const;

    // The documents' bytes read as a string document or as the skins document: the parse's
    // result. The loads read their documents through these.
    HRESULT ReadStringDocument(const std::vector<uint8_t>& bytes);
    HRESULT ReadSkinsDocument(const std::vector<uint8_t>& bytes);

    // What was read, for tests and tools.
    int32_t GetLanguage() const { return mLanguage; }
    const std::map<StringW, RCPtr<LookDescriptorList>>& GetLookLists() const { return mLookLists; }
    const std::map<StringW, RCPtr<LLookDescriptor>>& GetLooks() const { return mLooks; }
    const std::map<StringW, RCPtr<LVisualPartDescriptor>>& GetParts() const { return mParts; }
    const std::map<StringW, RCPtr<LColorizer>>& GetColorizers() const { return mColorizers; }

private:
    struct Parser;
    using Attributes = XmlSkin::Attributes;

    HRESULT ReadDocument(const StringW& name, std::vector<uint8_t>& bytes);
    // Puts the document's name in front of the reason its read failed.
    void NameDocumentInError(const StringW& name);
    HRESULT Parse(const std::vector<uint8_t>& bytes);
    void StartElement(const StringW& name, const Attributes& attributes);
    void EndElement(const StringW& name);
    void CharacterData(const char* text, int length);
    // The text gathered since it was last taken, converted from UTF-8 once; empties it.
    StringW TakeText();
    // The open Locale's gathered text added to its entry.
    void EndLocaleText();
    // The name lower-cased without a skin source root (file names are matched ignoring case
    // there); empty for a name that is not one file-name component.
    StringW ImageFileName(const StringW& name) const;

    // String documents.
    void StartStringTable(const Attributes& attributes);
    // Takes the ID, refusing one longer than a string id may be.
    void StartString(const Attributes& attributes);
    void StartLocale(const Attributes& attributes);

    // Controls and skins.
    void StartSkin(const Attributes& attributes);
    void EndSkin();
    void StartFontXLat(const Attributes& attributes);
    void StartSubControl(const Attributes& attributes);
    void EndSubControl();
    void StartCreateParam(const Attributes& attributes);
    void EndCreateParam();
    void StartLookList(const Attributes& attributes);
    void StartLookListEntry(const Attributes& attributes);

    // Looks, parts and colorizers.
    void StartColorizer(const Attributes& attributes);
    void StartPart(const Attributes& attributes);
    void StartLookDefinition(const Attributes& attributes);
    void EndLook();
    void StartClientPart(const Attributes& attributes);
    void StartNonClientParts(const Attributes& attributes);
    void StartNonClientPart(const Attributes& attributes);
    void EndNonClientParts();
    void StartTextProperties(const Attributes& attributes);
    // The visual part read under the name, or null.
    RCPtr<LVisualPartDescriptor> FindPart(const Attributes& attributes, const char16_t* attribute) const;

    RCPtrArray<LControlDescriptor> mControlStack;
    // The sub-controls the skins document being read made.
    uint64_t mControlCount = 0;
    StringW mSource;
    StringW mApplicationName;
    int32_t mLanguage = -1;
    SkinStringTables mStringTables;
    RCPtrArray<LControlDescriptor> mControlDescriptors;
    int32_t mAppSkinIndex = 0;
    bool mSkipRootElement = false;
    bool mStringMode = false;
    bool mInCreateParam = false;
    LStringTable* mCurrentStrings = nullptr;
    StringW mCurrentId;
    StringW* mCurrentText = nullptr;
    StringW mCreateParamType;
    // The UTF-8 text of the open Locale or CreateParam, gathered from every piece the parser
    // delivers and converted once when the element ends.
    std::string mText;
    bool mCollectingText = false;
    RCPtr<LControlDescriptor> mCurrentControl;
    // The open look definition and what its children gave it so far.
    RCPtr<LLookDescriptor> mCurrentLook;
    RCPtr<LDockedPart> mLookClientPart;
    RCPtr<LNonClientList> mLookNonClientList;
    RCPtr<LLookTextDescriptor> mLookText;
    RCPtrArray<LDockedPart> mDockedParts;
    StringW mNonClientListName;
    RCPtr<LookDescriptorList> mCurrentLookList;
    RCPtr<LCreateParamTable> mCreateParams;
    bool mInLooks = false;
    std::map<StringW, RCPtr<LColorizer>> mColorizers;
    std::map<StringW, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<StringW, RCPtr<LLookDescriptor>> mLooks;
    std::map<StringW, RCPtr<LookDescriptorList>> mLookLists;
    StringW mPendingFontName;
    float mPendingFontSize = 0;
    int32_t mPendingFontStyle = -1;
    bool mPendingFontInherits = false;
    bool mPendingFontSizeRelative = false;
    std::map<StringW, StringW> mFontXLat;
    std::optional<int32_t> mFontLocale;
    std::set<StringW> mImageFileNames;
    // The source folder's files, listed at the first image path asked for after a load.
    mutable std::optional<StringArrayT> mSourceFiles;
    std::string mLastError;
};
}
