/* What both Windows probes share: reading a named icon file whole, with its 16-bit and 32-bit
 * little-endian fields. */
#include <stdio.h>
#include <stdlib.h>

static unsigned read16(const unsigned char* p) { return p[0] | (p[1] << 8); }
static unsigned long read32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | ((unsigned long)p[2] << 16) | ((unsigned long)p[3] << 24);
}

/* The file's bytes (free them), or NULL when it cannot be read or is shorter than a header. */
static unsigned char* read_file(const char* name, long* size) {
    unsigned char* data;
    FILE* f = fopen(name, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = malloc(*size > 0 ? *size : 1);
    if (*size < 6 || fread(data, 1, *size, f) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}
