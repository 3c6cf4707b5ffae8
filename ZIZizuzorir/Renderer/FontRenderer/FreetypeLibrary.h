#pragma once
// FreeType as the font renderers share it: one library, one cache manager of faces and
// scaled sizes, and one font-file table, made by the first font renderer of the process
// (which scans the font files then) and ended with the last, so that closing one window
// leaves the others drawing.
//
// FreeType itself is not locked: the font renderers use it on the drawing thread only. Only
// acquiring the shared state is guarded.
#include "ZIZizuzorir/Renderer/FontRenderer/FontFileInfo.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <memory>

namespace VX
{
class LFreetypeLibrary
{
public:
    // The process's shared state, made (and the font files scanned) when none is held.
    static std::shared_ptr<LFreetypeLibrary> Acquire();
    ~LFreetypeLibrary();
    LFreetypeLibrary(const LFreetypeLibrary&) = delete;
    LFreetypeLibrary& operator=(const LFreetypeLibrary&) = delete;

    // The face of the font's file at the font's size (at 96 dpi), active in its face; null
    // when FreeType did not start, no font file matches, or the face or size cannot be made.
    FT_Size LookupSize(const ConstRCPtr<LFont>& font);

    LFontFileTable& GetFontFiles() { return mFontFiles; }

private:
    LFreetypeLibrary();
    static FT_Error RequestFace(FTC_FaceID faceID, FT_Library library, FT_Pointer self, FT_Face* face);

    LFontFileTable mFontFiles;
    FT_Library mLibrary = nullptr;
    FTC_Manager mManager = nullptr;
};
}
