#pragma once
// The application editor's skins and children panels as the application editor hosts them, on
// the editor skin's fixture folder (the shipped description's skins and the test application's
// user settings): the test application as the running application's skin switch, message boxes
// answered by the test, and the description's skins and saved index as the tests read them.
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace VX
{
class LApplicationDescriptor;
}

namespace EditorTests
{
// The panels' records in the application editor's.
extern const char16_t kSkinsPanelRecord[];
extern const char16_t kChildrenPanelRecord[];

// The texts one to a line, each ended by a newline: what a modal driver's failures print as.
std::string Lines(const std::vector<std::string>& lines);

// Answers every message box with `answer` while it lives and keeps what was asked (text and
// caption).
class MessageBoxAnswers
{
public:
    explicit MessageBoxAnswers(int answer);
    ~MessageBoxAnswers();
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    std::vector<std::pair<std::string, std::string>> asked;
};

class AppEditorPanels : public ColorPanels
{
protected:
    void SetUp() override;

    LApplicationDescriptor& Description();
    uint32_t SkinCount();
    // Makes the skin the factory's current one without switching any window.
    void SetCurrent(int32_t index);
    // The factory's current index, which the application's switch and the panel set.
    int32_t StoredCurrent();
    // The user's "CurrentSkinIndex"; -100 when none is written.
    int32_t SavedSkinIndex();
    // Appends a copy of the first skin under the name and suffixes.
    void AppendSkin(const char16_t* name, std::initializer_list<const char16_t*> suffixes);
    // Appends a child of the class and name with a skin of its own and a default layout.
    static void AddChild(LAppSkin& skin, const char16_t* className, const char16_t* name);
};
}
