/*
 * Presents a 32-bit bitmap in a window of the calling thread. The request is checked, the source
 * rectangle cut to the bitmap, and each remaining pixel converted through PutArgb into an XImage
 * of the connection's visual and depth, which is then sent to the server.
 */
#include "Platform/Gui/DibBits.h"

#include "Platform/Gui/PixelFormat.h"
#include "Platform/Gui/XConnection.h"

#include <cstdlib>
#include <cstring>

using namespace Platform::Gui;

int SetDIBitsToDevice(HDC context, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse)
{
    if (!info || !bits || colorUse != DIB_RGB_COLORS)
        return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Only whole 32-bit bitmaps: every row given at once.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biBitCount != 32 || header.biPlanes != 1 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || rows <= 0 || startScan != 0 ||
        lines != static_cast<UINT>(rows))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HWND handle = WindowFromDC(context);
    // OwnWindow accepts only a window of the calling thread, so the drawing goes through that same
    // thread's connection.
    auto window = handle ? OwnWindow(handle) : nullptr;
    XConnection* connection = window ? OpenConnection(CurrentThread()) : nullptr;
    if (!window || !connection || !window->XWindow)
        return 0;
    // The part of the source that lies inside the bitmap.
    long left = std::max(sourceX, 0), top = std::max(sourceY, 0);
    // With sourceX -10, width 100 and a bitmap 50 wide, left is 0 and right is min(90, 50) = 50.
    // The 50 columns then land at x + 10, as the put adds left - sourceX.
    long right = std::min<long>(static_cast<long>(sourceX) + width, header.biWidth);
    long bottom = std::min<long>(static_cast<long>(sourceY) + height, rows);
    // A rectangle wholly outside the bitmap leaves nothing to draw, which counts as success.
    if (right <= left || bottom <= top)
        return static_cast<int>(lines);
    int copyWidth = static_cast<int>(right - left), copyHeight = static_cast<int>(bottom - top);
    Display* display = connection->Connection;
    // Created without data first: given 0 bytes per line, Xlib works out the row length from the
    // width and the 32-bit padding, and the buffer is sized from that.
    XImage* image =
        XCreateImage(display, connection->DefaultVisual, static_cast<unsigned>(connection->Depth), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(copyWidth), static_cast<unsigned>(copyHeight), 32, 0);
    if (!image)
        return 0;
    // From malloc, because XDestroyImage releases the buffer with the image by free.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * copyHeight));
    if (!image->data)
    {
        XDestroyImage(image);
        return 0;
    }
    const PixelMapping& pixels = DefaultPixels(*connection);
    auto* dib = static_cast<const uint32_t*>(bits);
    for (int row = 0; row < copyHeight; ++row)
    {
        // Rows of a bottom-up bitmap count from its last line, and so does sourceY.
        long dibRow = top + row;
        // With sourceY 0, height 4 and a bottom-up bitmap of 4 rows, image row 0 reads memory row
        // 3, the top line of the picture.
        long memoryRow = header.biHeight < 0 ? dibRow : (sourceY + static_cast<long>(height) - 1 - row);
        if (header.biHeight > 0 && (memoryRow < 0 || memoryRow >= rows))
            continue;
        // Rows of 32-bit pixels need no padding, so biWidth is also the distance between rows.
        const uint32_t* source = dib + memoryRow * header.biWidth + left;
        for (int column = 0; column < copyWidth; ++column)
            PutArgb(image, pixels, column, row, source[column]);
    }
    XPutImage(display, window->XWindow, connection->Context, image, 0, 0, x + static_cast<int>(left - sourceX),
              y + static_cast<int>(top - sourceY), static_cast<unsigned>(copyWidth), static_cast<unsigned>(copyHeight));
    XFlush(display);
    // Frees the pixel buffer too; XPutImage has already taken the pixels over.
    XDestroyImage(image);
    return static_cast<int>(lines);
}
