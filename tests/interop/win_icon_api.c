/* Asks the Windows API which image of an icon file it picks, and where a cursor's hotspot is.
 *
 * For each file named on the command line:
 *   FILE name
 *   DEPTH d                      the display's bits per pixel (the depth the pick rule uses)
 *   PICK size entry              LookupIconIdFromDirectoryEx(size x size), for icons
 *   CURSOR x y                   LoadCursorFromFile's hotspot, for cursors
 *   HOTSPOT entry w h x y        CreateIconFromResourceEx(fIcon = FALSE)'s hotspot per entry
 * The directory is handed over as the resource directory that a resource compiler makes of
 * the file (entry n gets the id n + 1). Built with mingw-w64 and run through Wine by the
 * interoperability check. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "probe_file.h"


static const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

static void pick(const unsigned char* data, unsigned count) {
    /* 6-byte header, then 14-byte entries: the file's first 12 bytes and a 16-bit id. */
    unsigned char* dir = malloc(6 + 14 * (size_t)count);
    unsigned i, s;
    memcpy(dir, data, 6);
    for (i = 0; i < count; ++i) {
        memcpy(dir + 6 + 14 * i, data + 6 + 16 * i, 12);
        dir[6 + 14 * i + 12] = (unsigned char)(i + 1);
        dir[6 + 14 * i + 13] = (unsigned char)((i + 1) >> 8);
    }
    for (s = 0; s < sizeof sizes / sizeof sizes[0]; ++s)
        printf("PICK %d %d\n", sizes[s],
               LookupIconIdFromDirectoryEx(dir, TRUE, sizes[s], sizes[s], LR_DEFAULTCOLOR) - 1);
    free(dir);
}

static void hotspots(const char* name, const unsigned char* data, long size, unsigned count) {
    unsigned i;
    HCURSOR cursor = LoadCursorFromFileA(name);
    ICONINFO info;
    if (cursor && GetIconInfo(cursor, &info)) {
        printf("CURSOR %lu %lu\n", (unsigned long)info.xHotspot, (unsigned long)info.yHotspot);
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    } else {
        printf("CURSOR FAILED\n");
    }
    for (i = 0; i < count; ++i) {
        const unsigned char* e = data + 6 + 16 * i;
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        unsigned long length = read32(e + 8), offset = read32(e + 12);
        unsigned char* resource;
        HICON icon;
        if (offset > (unsigned long)size || length > (unsigned long)size - offset) {
            printf("HOTSPOT %u FAILED\n", i);
            continue;
        }
        /* A cursor resource starts with its hotspot, which the file keeps in the directory. */
        resource = malloc(length + 4);
        memcpy(resource, e + 4, 4);
        memcpy(resource + 4, data + offset, length);
        icon = CreateIconFromResourceEx(resource, length + 4, FALSE, 0x00030000, w, h, LR_DEFAULTCOLOR);
        if (icon && GetIconInfo(icon, &info)) {
            printf("HOTSPOT %u %d %d %lu %lu\n", i, w, h, (unsigned long)info.xHotspot, (unsigned long)info.yHotspot);
            DeleteObject(info.hbmMask);
            if (info.hbmColor) DeleteObject(info.hbmColor);
        } else {
            printf("HOTSPOT %u FAILED\n", i);
        }
        if (icon) DestroyCursor(icon);
        free(resource);
    }
}

static void probe(const char* name) {
    long size = 0;
    unsigned char* data;
    unsigned count, type;
    printf("FILE %s\n", name);
    data = read_file(name, &size);
    if (!data) return;
    type = read16(data + 2);
    count = read16(data + 4);
    if (6 + 16 * (long)count <= size) {
        if (type == 1) pick(data, count);
        if (type == 2) hotspots(name, data, size, count);
    }
    free(data);
}

int main(int argc, char** argv) {
    int i;
    HDC screen = GetDC(NULL);
    printf("DEPTH %d\n", GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(NULL, screen);
    for (i = 1; i < argc; ++i) probe(argv[i]);
    return 0;
}
