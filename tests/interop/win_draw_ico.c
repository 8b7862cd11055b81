/* Draws every image of an icon file as the Windows API does and prints the result.
 *
 * For each file named on the command line ("FILE name" line first) and each directory entry the image block is handed to CreateIconFromResourceEx and drawn
 * with DrawIconEx (DI_NORMAL) twice, over black and over white. Output, per image:
 *   IMAGE n w h
 *   then h lines of w "RRGGBB/RRGGBB" pairs (over black / over white), top row first.
 * Built with mingw-w64 and run through Wine by the interoperability check. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "probe_file.h"


static void draw(HICON icon, int w, int h, DWORD background, DWORD* out) {
    BITMAPINFO bi;
    void* bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP dib;
    int i;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    SelectObject(dc, dib);
    for (i = 0; i < w * h; ++i) ((DWORD*)bits)[i] = background;
    DrawIconEx(dc, 0, 0, icon, w, h, 0, NULL, DI_NORMAL);
    GdiFlush();
    memcpy(out, bits, (size_t)w * h * 4);
    DeleteDC(dc);
    DeleteObject(dib);
}

static void draw_file(const char* name) {
    long size = 0;
    unsigned char* data;
    unsigned count, i;
    printf("FILE %s\n", name);
    data = read_file(name, &size);
    if (!data) return;
    count = read16(data + 4);
    for (i = 0; i < count && 6 + 16 * (long)(i + 1) <= size; ++i) {
        const unsigned char* e = data + 6 + 16 * i;
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        unsigned long length = read32(e + 8), offset = read32(e + 12);
        HICON icon;
        DWORD *black, *white;
        int x, y;
        if (offset > (unsigned long)size || length > (unsigned long)size - offset) {
            printf("IMAGE %u FAILED\n", i);
            continue;
        }
        icon = CreateIconFromResourceEx(data + offset, length, TRUE, 0x00030000, w, h, LR_DEFAULTCOLOR);
        if (!icon) {
            printf("IMAGE %u FAILED\n", i);
            continue;
        }
        black = malloc((size_t)w * h * 4);
        white = malloc((size_t)w * h * 4);
        draw(icon, w, h, 0x000000, black);
        draw(icon, w, h, 0xFFFFFF, white);
        printf("IMAGE %u %d %d\n", i, w, h);
        for (y = 0; y < h; ++y) {
            for (x = 0; x < w; ++x)
                printf("%06lX/%06lX ", (unsigned long)(black[y * w + x] & 0xFFFFFF),
                       (unsigned long)(white[y * w + x] & 0xFFFFFF));
            printf("\n");
        }
        DestroyIcon(icon);
        free(black);
        free(white);
    }
    free(data);
}

/* One Wine start for many files: starting Wine costs seconds. */
int main(int argc, char** argv) {
    int i;
    for (i = 1; i < argc; ++i) draw_file(argv[i]);
    return 0;
}
