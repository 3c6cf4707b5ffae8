#pragma once
// The skin source tree: fixed folders under one root, the skin source root, and look-ups of
// the skin files in them. The skin storage asks where the shared images, looks, non-client
// lists and parts lie and which skin file (.skn) fits a control's skin; the code generator
// asks where application skins and generated code go. Without a root there is no folder and
// nothing is found. Names taken from skin documents become paths only when each is one
// file-name component. Set the root before using the tree from more than one thread.
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <map>
#include <vector>

namespace VX::SkinUtils
{
// The root, kept absolute (a relative folder is taken from the working folder); the empty
// text clears it.
void SetSkinSourceRoot(const StringW& folder);
StringW GetSkinSourceRoot();
bool HasSkinSourceRoot();

// root/<folder>, or the empty text without a root. The functions only compose paths.
StringW GetImagesFolder();
StringW GetAppSkinsFolder();
StringW GetGeneratedCodeFolder();
StringW GetSharedImagesFolder();
StringW GetSharedLooksFolder();
StringW GetSharedNonClientListsFolder();
StringW GetSharedSkinsFolder();
StringW GetSharedPartsFolder();

// The shared folder's <name>.lkd, .ncl or .vpt when it exists as a file, else the empty text.
StringW FindSharedLookFile(const StringW& name);
StringW FindSharedNonClientListFile(const StringW& name);
StringW FindSharedPartFile(const StringW& name);

// A skin's suffixes made ready once for the search of its skin files: the empty ones left out,
// and each suffix's first place in the list (ignoring case) found in log N, so that a file is
// scored in the time of its own suffixes, whatever the length of the list.
class SkinSuffixes
{
public:
    SkinSuffixes() = default;
    explicit SkinSuffixes(const StringArrayT& suffixes);

    // The suffixes without the empty ones, in order.
    const StringArrayT& GetList() const { return mList; }
    // The score of a file of these suffixes: for the suffix at place i of the list (of n), bit
    // n - 1 - i, so that an earlier suffix outweighs all later ones together; only the first 63
    // places count. -1 when one of them is not in the list, or they are more than the list's.
    int64_t Score(const StringArrayT& fileSuffixes) const;
    // The score of a file that has every suffix of the list.
    int64_t FullScore() const;

private:
    StringArrayT mList;
    // Each lower-cased suffix at its first place in the list.
    std::map<StringW, uint32_t> mPlaces;
};

// The best-scoring skin file of the folders, searched in order, listing each folder only when
// the files before it did not reach the full score: its name is the skin name (ignoring case)
// with ".skn", or the skin name, "--" and suffixes joined by "_", all in the list (see
// SkinSuffixes::Score). Of equal scores the first found wins; a full score ends the search. The
// empty text when none fits, or when the skin name is not one file-name component or holds "--".
// Empty suffixes are removed from the list first. It costs the files listed times their own
// suffixes, and the suffixes once.
StringW FindBestSkinFile(const StringW& skinName, StringArrayT& suffixes, const StringArrayT& folders);

// The skin files (".skn") of some folders, listed once, so that a reader asking for the skin
// files of many sub-controls of one class lists its folders once and finds each file by its
// skin name, not by a walk of the listing.
class SkinFileList
{
public:
    // Lists the folders, in order.
    explicit SkinFileList(const StringArrayT& folders);
    // The folders of a class: AppSkins/<class> and then the shared skins' <class> folder (those
    // that exist); none when the class name is not one file-name component.
    static SkinFileList OfClass(const StringW& className);

    // What FindBestSkinFile finds in these folders for the skin name and the suffixes.
    StringW FindBest(const StringW& skinName, const SkinSuffixes& suffixes) const;

private:
    struct SkinFile
    {
        StringW path;
        StringArrayT suffixes;
    };
    // The readable skin files under each lower-cased skin name they can stand for (a name
    // ending in "-" stands before a "--" too), each in listing order.
    std::map<StringW, std::vector<SkinFile>> mFiles;
};

// The skin name and suffixes of a skin file's path ("Main--Red_Large.skn": "Main", "Red",
// "Large"); E_INVALIDARG, both outs empty, when the name does not end in ".skn", has nothing
// before it or begins with "--".
HRESULT ParseSkinFileName(const StringW& path, StringW& skinName, StringArrayT& suffixes);

// Whether a load takes the file for one of the skin's: its name, in any letter case, followed by
// ".skn" or by "--" and the file's suffixes, which `suffixes` receives. A name ending in "-" is
// read so too: "Knob---Large.skn" is a file of "Knob-" of the suffix "-Large" (and one of "Knob").
bool IsFileOfSkin(const StringW& path, const StringW& skinName, StringArrayT& suffixes);

// Whether a name can be one component of a path: not empty, ".", or "..", and without "/",
// "\", ":" or a zero.
bool IsSingleFileName(const StringW& name);
}
