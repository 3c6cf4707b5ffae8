// The dump of a description built in memory far deeper than any file may describe: it is
// written without recursion, on a stack too small for one frame per level.
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "tests/support/StackRun.h"

#include <gtest/gtest.h>

using namespace VX;

TEST(SkinDump, ADeepTreeIsDumpedOnASmallStack)
{
    constexpr int kDepth = 1000;
    // Descriptors are built and freed recursively: a large stack for that.
    TestSupport::RunOnStack(size_t(512) << 20, [] {
        RCPtr<LControlDescriptor> top;
        LControlDescriptor::Create(StringW(u"T.Box"), StringW(u"top"), nullptr, top);
        top->SetSkinDescriptor(new LSkinDescriptor(StringW(u"K"), StringW(u"T.Box"), top->GetIdentifier()));
        RCPtr<LControlDescriptor> deepest = top;
        for (int depth = 0; depth < kDepth; ++depth)
        {
            RCPtr<LControlDescriptor> child;
            LControlDescriptor::Create(StringW(u"T.Box"), StringW(u"c"), deepest.Get(), child);
            child->SetSkinDescriptor(new LSkinDescriptor(StringW(u"K"), StringW(u"T.Box"), child->GetIdentifier()));
            deepest->AddSubControl(child.Get());
            deepest = child;
        }
        RCPtrArray<LControlDescriptor> controls;
        controls.Add(top);
        RCPtrArray<LAppSkin> skins(1, 1);
        LAppSkin::Create(*skins.GetAt(0), AppSkinName(StringW(u"Standard"), StringArrayT()), nullptr, nullptr,
                         controls);
        RCPtr<LApplicationDescriptor> application;
        LApplicationDescriptor::Create(application, StringW(u"Deep"), skins);

        std::string text;
        TestSupport::RunOnStack(64 << 10,
                                [&] { text = SkinTool::DumpApplicationDescriptor(*application, 2, StringW()); });
        // The deepest control is indented once per level below the skin.
        EXPECT_NE(text.find("\n" + std::string(2 * (kDepth + 1), ' ') + "control \"c\""), std::string::npos);
    });
}
