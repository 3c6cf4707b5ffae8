// libFuzzer entry point for the settings documents, which the user may edit: the input is the
// file's text. A document that reads must write a text that reads again to the same text.
#include "ZIZizuzorir/Application/Settings/XNode.h"
#include "tests/support/FuzzRequire.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<VX::XNode> root = VX::XNode::Load(reinterpret_cast<const char*>(data), size, "fuzz");
    if (!root)
        return 0;
    // Walking the tree by paths must stay inside it.
    root->Find("a.b[3].c", false);
    root->Find("[0][1].x", false);
    std::string text = root->Output();
    std::unique_ptr<VX::XNode> again = VX::XNode::Load(text.data(), text.size(), "fuzz output");
    TestSupport::Require(again != nullptr);
    TestSupport::Require(again->Output() == text);
    return 0;
}
