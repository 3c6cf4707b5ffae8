#pragma once
// VX::LGLDisplayList: a run of OpenGL display lists that the renderer records drawing into
// once and replays while the drawn shape is unchanged. Names are generated on the first
// NewList and deleted with the object. Drawing thread, rendering context current.
#include "Platform/Gui/OpenGL.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

namespace VX
{
class LGLDisplayList : public virtual LRefCountedObject
{
public:
    // An object of `count` lists without names yet; null for 0.
    static RCPtr<LGLDisplayList> Create(int32_t count);
    ~LGLDisplayList() override;

    // Starts recording list `index` (GL_COMPILE): 0; E_FAIL when no names can be had.
    HRESULT NewList(int32_t index);
    // Ends the recording: 0; E_FAIL when nothing was ever recorded.
    HRESULT EndList();
    // Replays lists start .. start + count - 1: 0; E_FAIL without names or at the first name
    // that is no list; E_INVALIDARG for a range beyond the object's lists.
    HRESULT CallLists(int32_t start, int32_t count);

    static constexpr GLuint kNoBase = GLuint(-1);
    GLuint mBase = kNoBase;
    int32_t mCount = 0;

private:
    explicit LGLDisplayList(int32_t count);
};
}
