/*
 * Reads the cursor the X server currently shows through XFixes, over the calling thread's
 * connection, and fails without a connection, the extension or an image.
 */
#include "Platform/Gui/CursorReadback.h"

#include "Platform/Gui/XConnection.h"

#include <X11/extensions/Xfixes.h>

namespace Platform
{
bool ReadShownCursor(ShownCursor& cursor)
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    int eventBase = 0, errorBase = 0;
    if (!x || !XFixesQueryExtension(x->Connection, &eventBase, &errorBase))
        return false;
    // Has the server process cursor changes requested earlier on this connection before the image
    // is taken.
    XSync(x->Connection, False);
    XFixesCursorImage* image = XFixesGetCursorImage(x->Connection);
    if (!image)
        return false;
    cursor.Width = image->width;
    cursor.Height = image->height;
    cursor.HotX = image->xhot;
    cursor.HotY = image->yhot;
    cursor.Pixels.assign(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
    XFree(image);
    return true;
}
}
