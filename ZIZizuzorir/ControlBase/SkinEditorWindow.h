#pragma once
// VX::ISkinEditorWindow: the root control of one of the skin editor's own windows. A skin switch
// passes such a window over, so that the editor keeps its own face while the application's
// windows take the new skin.
namespace VX
{
class ISkinEditorWindow
{
public:
    virtual ~ISkinEditorWindow() = default;
};
}
