// A sub-control's "layout" object as the skin readers require it, every placement at its origin,
// for tests that write skin descriptions by hand.
#pragma once

#include <string>

namespace TestSupport
{
inline std::string SkinLayoutText(int tabStop = 0)
{
    const std::string size = R"({"reference": "self", "relOffset": 0, "absOffset": 0})";
    const std::string axis =
        R"({"position": {"anchor": 0, "docked": false, "reference": "client", "relOffset": 0, "absOffset": 0}, "size": )" +
        size + R"(, "minSize": )" + size + R"(, "maxSize": )" + size + "}";
    return R"({"clip": true, "zOrder": 0, "lOrder": 0, "tabStop": )" + std::to_string(tabStop) +
           R"(, "visible": true, "xPlacement": )" + axis + R"(, "yPlacement": )" + axis + "}";
}
}
