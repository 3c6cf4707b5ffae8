// A test process that starts an Xvfb (whichever the PATH finds first), prints its display and
// ends, as a GUI test program ends once its cases have run: the server is stopped at exit.
#include "tests/support/Gui/XvfbServer.h"

#include <cstdio>

int main()
{
    static const TestSupport::Gui::XvfbServer server({});
    std::printf("%s\n", server.DisplayName().c_str());
    return server.DisplayName().empty() ? 1 : 0;
}
