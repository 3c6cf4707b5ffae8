/*
 * Reserves a block of consecutive display list names, records drawing into one of them at a time
 * and replays a range. The names come with the first recording, so creating the object makes no
 * OpenGL call. NewList and EndList bracket one recording.
 */
#include "ZIZizuzorir/Renderer/OpenGL/GLDisplayList.h"

#include "Platform/Core/WinError.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLTexture.h"

namespace VX
{
RCPtr<LGLDisplayList> LGLDisplayList::Create(int32_t count)
{
    return count > 0 ? RCPtr<LGLDisplayList>(new LGLDisplayList(count)) : RCPtr<LGLDisplayList>();
}

LGLDisplayList::LGLDisplayList(int32_t count) : mCount(count) {}

LGLDisplayList::~LGLDisplayList()
{
    if (mBase != kNoBase && glIsList(mBase))
        glDeleteLists(mBase, mCount);
    DrainGLErrors();
    mBase = kNoBase;
}

HRESULT LGLDisplayList::NewList(int32_t index)
{
    if (mBase == kNoBase)
    {
        mBase = glGenLists(mCount);
        if (mBase == 0)
        {
            // Back to the marker, so that the next NewList tries again.
            mBase = kNoBase;
            return E_FAIL;
        }
    }
    // glGenLists makes empty lists, so a reserved name passes this test before anything is
    // recorded in it.
    if (!glIsList(mBase))
        return E_FAIL;
    glNewList(mBase + GLuint(index), GL_COMPILE);
    DrainGLErrors();
    return S_OK;
}

HRESULT LGLDisplayList::EndList()
{
    if (mBase == kNoBase || !glIsList(mBase))
        return E_FAIL;
    glEndList();
    DrainGLErrors();
    return S_OK;
}

HRESULT LGLDisplayList::CallLists(int32_t start, int32_t count)
{
    if (mBase == kNoBase)
        return E_FAIL;
    // With 4 lists, start 1 and count 3 pass; start 2 and count 3 do not.
    if (start < 0 || count < 0 || start + count > mCount)
        return E_INVALIDARG;
    for (int32_t i = start; i < start + count; ++i)
    {
        if (!glIsList(mBase + GLuint(i)))
            return E_FAIL;
        glCallList(mBase + GLuint(i));
        DrainGLErrors();
    }
    return S_OK;
}
}
