// Resource manager: handler table, tracked resources (load, unload, reload,
// clone, destroy) and the length-prefixed PNG embedded in record files.
#include "kvf/kvf.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#define KVF_PNG_BUFFER_START 65536 // first in-memory PNG buffer; doubled until the image fits

// ---- owner pointers ----
// An owner is the address of the program's own pointer (ALLEGRO_BITMAP *,
// ALLEGRO_FONT *, KVF_FONT * ...); it is read and written as raw pointer
// bytes so that any object pointer type can be an owner.

static void *kvf_owner_get(void *owner)
{
    void *value;
    memcpy(&value, owner, sizeof(value));
    return value;
}

static void kvf_owner_set(void *owner, void *value) { memcpy(owner, &value, sizeof(value)); }

// ---- built-in handlers ----

// Built-in loads create textures that the platform need not preserve: the
// manager itself reloads them after the display is lost.
typedef struct KVF_BITMAP_PARAMETERS {
    int flags;  // new-bitmap flags before the load
    int format; // new-bitmap format before the load
} KVF_BITMAP_PARAMETERS;

static KVF_BITMAP_PARAMETERS kvf_begin_resource_load(void)
{
    KVF_BITMAP_PARAMETERS saved;
    saved.flags = al_get_new_bitmap_flags();
    saved.format = al_get_new_bitmap_format();
    al_set_new_bitmap_flags(saved.flags | ALLEGRO_NO_PRESERVE_TEXTURE);
    return saved;
}

static void kvf_end_resource_load(const KVF_BITMAP_PARAMETERS *saved)
{
    al_set_new_bitmap_flags(saved->flags);
    al_set_new_bitmap_format(saved->format);
}

static void *kvf_bitmap_from_stream(ALLEGRO_FILE *file, int option)
{
    if (option == 0)
        return kvf_load_bitmap_f(file);
    return kvf_load_png_f(file);
}

static void *kvf_bitmap_resource_load(ALLEGRO_FILE *file, const char *filename, int option, int flags, int offset)
{
    (void)flags;
    KVF_BITMAP_PARAMETERS saved = kvf_begin_resource_load();
    void *ret = NULL;
    if (file) {
        ret = kvf_bitmap_from_stream(file, option);
    } else if (offset == 0) {
        ret = al_load_bitmap(filename);
    } else {
        ALLEGRO_FILE *fp = al_fopen(filename, "rb");
        if (fp) {
            if (al_fseek(fp, offset, ALLEGRO_SEEK_SET))
                ret = kvf_bitmap_from_stream(fp, option);
            al_fclose(fp);
        }
    }
    kvf_end_resource_load(&saved);
    return ret;
}

static void kvf_bitmap_resource_destroy(void *resource) { al_destroy_bitmap((ALLEGRO_BITMAP *)resource); }

static void *kvf_ttf_resource_load(ALLEGRO_FILE *file, const char *filename, int option, int flags, int offset)
{
    if (file)
        return NULL;
    KVF_BITMAP_PARAMETERS saved = kvf_begin_resource_load();
    void *ret = NULL;
    if (offset == 0) {
        ret = al_load_ttf_font(filename, option, flags);
    } else {
        ALLEGRO_FILE *fp = al_fopen(filename, "rb");
        if (fp) {
            // The font keeps the stream and closes it when it is destroyed;
            // a font that fails to load has closed it already.
            if (al_fseek(fp, offset, ALLEGRO_SEEK_SET))
                ret = al_load_ttf_font_f(fp, filename, option, flags);
            else
                al_fclose(fp);
        }
    }
    kvf_end_resource_load(&saved);
    return ret;
}

static void kvf_font_resource_destroy(void *resource) { al_destroy_font((ALLEGRO_FONT *)resource); }

static void *kvf_bitmap_font_resource_load(ALLEGRO_FILE *file, const char *filename, int option, int flags, int offset)
{
    (void)file;
    (void)offset;
    KVF_BITMAP_PARAMETERS saved = kvf_begin_resource_load();
    void *ret = option ? (void *)kvf_load_bitmap_font(filename) : (void *)al_load_bitmap_font_flags(filename, flags);
    kvf_end_resource_load(&saved);
    return ret;
}

static void *kvf_generated_font_resource_load(ALLEGRO_FILE *file, const char *filename, int option, int flags,
                                              int offset)
{
    if (file || offset)
        return NULL;
    KVF_BITMAP_PARAMETERS saved = kvf_begin_resource_load();
    void *ret = kvf_generate_font(filename, option, flags);
    kvf_end_resource_load(&saved);
    return ret;
}

static void *kvf_saved_font_resource_load(ALLEGRO_FILE *file, const char *filename, int option, int flags, int offset)
{
    (void)option;
    (void)flags;
    if (file || offset)
        return NULL;
    KVF_BITMAP_PARAMETERS saved = kvf_begin_resource_load();
    void *ret = kvf_load_font(filename);
    kvf_end_resource_load(&saved);
    return ret;
}

static void kvf_kvf_font_resource_destroy(void *resource) { kvf_destroy_font((KVF_FONT *)resource); }

KVF_RESOURCE_HANDLER kvf_resource_handler[KVF_MAX_RESOURCE_HANDLERS] = {
    {kvf_bitmap_resource_load, kvf_bitmap_resource_destroy},
    {kvf_ttf_resource_load, kvf_font_resource_destroy},
    {kvf_bitmap_font_resource_load, kvf_font_resource_destroy},
    {kvf_generated_font_resource_load, kvf_kvf_font_resource_destroy},
    {kvf_saved_font_resource_load, kvf_kvf_font_resource_destroy},
};
KVF_RESOURCE *kvf_resource[KVF_MAX_RESOURCES];
int kvf_resources = 0;

void kvf_register_resource_handler(int type, KVF_RESOURCE_LOAD_PROC load, KVF_RESOURCE_DESTROY_PROC destroy)
{
    if (type < 0 || type >= KVF_MAX_RESOURCE_HANDLERS)
        return;
    kvf_resource_handler[type].load = load;
    kvf_resource_handler[type].destroy = destroy;
}

// ---- tracking ----

static bool kvf_filename_fits(const char *filename)
{
    return filename && strlen(filename) < KVF_RESOURCE_FILENAME_SIZE;
}

static void kvf_track_resource(int type, const char *filename, int offset, int option, int flags,
                               const ALLEGRO_FILE_INTERFACE *file_interface, void *owner)
{
    if (kvf_resources >= KVF_MAX_RESOURCES)
        return; // still returned to the caller, just not tracked
    KVF_RESOURCE *record = (KVF_RESOURCE *)calloc(1, sizeof(KVF_RESOURCE));
    if (!record)
        return;
    record->type = type;
    memcpy(record->filename, filename, strlen(filename) + 1);
    record->offset = offset;
    record->option = option;
    record->flags = flags;
    record->file_interface = file_interface;
    record->owner = owner;
    kvf_resource[kvf_resources++] = record;
}

static int kvf_find_resource(void *resource)
{
    if (!resource)
        return -1;
    for (int i = 0; i < kvf_resources; i++) {
        if (kvf_owner_get(kvf_resource[i]->owner) == resource)
            return i;
    }
    return -1;
}

static bool kvf_load_allowed(void *owner, int type)
{
    return owner && type >= 0 && type < KVF_MAX_RESOURCE_HANDLERS && kvf_resource_handler[type].load;
}

void *kvf_load_resource(void *owner, int type, const char *filename, int option, int flags, int offset)
{
    if (!kvf_load_allowed(owner, type))
        return owner ? kvf_owner_get(owner) : NULL;
    // A name the record cannot hold could not be reloaded: refused.
    if (!kvf_filename_fits(filename)) {
        kvf_owner_set(owner, NULL);
        return NULL;
    }
    void *resource = kvf_resource_handler[type].load(NULL, filename, option, flags, offset);
    kvf_owner_set(owner, resource);
    if (!resource)
        return NULL;
    kvf_track_resource(type, filename, offset, option, flags, al_get_new_file_interface(), owner);
    return resource;
}

void *kvf_load_resource_f(void *owner, int type, ALLEGRO_FILE *file, const char *filename, int option, int flags)
{
    if (!kvf_load_allowed(owner, type))
        return owner ? kvf_owner_get(owner) : NULL;
    int64_t position = file ? al_ftell(file) : 0;
    if ((filename && !kvf_filename_fits(filename)) || position < 0 || position > INT_MAX) {
        kvf_owner_set(owner, NULL);
        return NULL;
    }
    void *resource = kvf_resource_handler[type].load(file, filename, option, flags, (int)position);
    kvf_owner_set(owner, resource);
    if (!resource)
        return NULL;
    // A stream without a file name (data in memory) cannot be reloaded: untracked.
    if (filename)
        kvf_track_resource(type, filename, (int)position, option, flags, al_get_new_file_interface(), owner);
    return resource;
}

int kvf_unload_resource(void *resource)
{
    int index = kvf_find_resource(resource);
    if (index < 0)
        return -1;
    KVF_RESOURCE *record = kvf_resource[index];
    if (kvf_resource_handler[record->type].destroy) {
        kvf_resource_handler[record->type].destroy(resource);
        kvf_owner_set(record->owner, NULL);
    }
    return index;
}

void kvf_remove_resource(int index)
{
    if (index < 0 || index >= kvf_resources)
        return;
    free(kvf_resource[index]);
    for (int i = index; i < kvf_resources - 1; i++)
        kvf_resource[i] = kvf_resource[i + 1];
    kvf_resources--;
    kvf_resource[kvf_resources] = NULL;
}

bool kvf_destroy_resource(void *resource)
{
    int index = kvf_unload_resource(resource);
    if (index < 0)
        return false;
    kvf_remove_resource(index);
    return true;
}

void kvf_retarget_resources(void *from, void *to)
{
    for (int i = 0; i < kvf_resources;) {
        if (kvf_resource[i]->owner == from) {
            if (!to) {
                kvf_remove_resource(i);
                continue;
            }
            kvf_resource[i]->owner = to;
        }
        i++;
    }
}

void kvf_forget_resources(void *first, size_t size)
{
    uintptr_t begin = (uintptr_t)first, end = begin + size;
    for (int i = 0; i < kvf_resources;) {
        uintptr_t owner = (uintptr_t)kvf_resource[i]->owner;
        if (owner >= begin && owner < end) {
            kvf_remove_resource(i);
            continue;
        }
        i++;
    }
}

void kvf_unload_resources(void)
{
    for (int i = 0; i < kvf_resources; i++) {
        KVF_RESOURCE *record = kvf_resource[i];
        void *resource = kvf_owner_get(record->owner);
        if (resource && kvf_resource_handler[record->type].destroy) {
            kvf_resource_handler[record->type].destroy(resource);
            kvf_owner_set(record->owner, NULL);
        }
    }
}

void kvf_reload_resources(void)
{
    const ALLEGRO_FILE_INTERFACE *saved = al_get_new_file_interface();
    for (int i = 0; i < kvf_resources; i++) {
        KVF_RESOURCE *record = kvf_resource[i];
        KVF_RESOURCE_LOAD_PROC load = kvf_resource_handler[record->type].load;
        if (!load)
            continue;
        al_set_new_file_interface(record->file_interface);
        kvf_owner_set(record->owner, load(NULL, record->filename, record->option, record->flags, record->offset));
    }
    al_set_new_file_interface(saved);
}

void *kvf_clone_resource(void *owner, void *resource)
{
    if (!owner)
        return NULL;
    int index = kvf_find_resource(resource);
    if (index < 0)
        return kvf_owner_get(owner);
    KVF_RESOURCE *record = kvf_resource[index];
    KVF_RESOURCE_LOAD_PROC load = kvf_resource_handler[record->type].load;
    if (!load)
        return kvf_owner_get(owner);
    const ALLEGRO_FILE_INTERFACE *saved = al_get_new_file_interface();
    al_set_new_file_interface(record->file_interface);
    void *copy = load(NULL, record->filename, record->option, record->flags, record->offset);
    kvf_owner_set(owner, copy);
    if (copy) {
        // The record may move if the table changes; copy what is needed first.
        KVF_RESOURCE source = *record;
        kvf_track_resource(source.type, source.filename, source.offset, source.option, source.flags,
                           source.file_interface, owner);
    }
    al_set_new_file_interface(saved);
    return copy;
}

void kvf_show_resources(void)
{
    for (int i = 0; i < kvf_resources; i++) {
        KVF_RESOURCE *record = kvf_resource[i];
        kvf_debug_message("resource %d: type %d, \"%s\", offset %d, option %d, flags %d", i, record->type,
                          record->filename, record->offset, record->option, record->flags);
    }
}

// ---- length-prefixed PNG ----
//
// Embedded image record: [u32 n] little-endian byte count, then n bytes that
// form a complete PNG file. The PNG is encoded in memory (no scratch file,
// so copies of the program running side by side never share one).

bool kvf_save_bitmap_f(ALLEGRO_FILE *file, ALLEGRO_BITMAP *bitmap)
{
    if (!file || !bitmap)
        return false;
    // Worst case of an uncompressible image plus generous room for headers.
    size_t size = (size_t)al_get_bitmap_width(bitmap) * (size_t)al_get_bitmap_height(bitmap) * 4;
    size = size + size / 8 + KVF_PNG_BUFFER_START;
    for (int attempt = 0; attempt < 4; attempt++, size *= 2) {
        std::vector<unsigned char> buffer;
        buffer.resize(size);
        ALLEGRO_FILE *memfile = al_open_memfile(buffer.data(), (int64_t)size, "w");
        if (!memfile)
            return false;
        bool saved = al_save_bitmap_f(memfile, ".png", bitmap);
        int64_t length = al_ftell(memfile);
        al_fclose(memfile);
        if (!saved) {
            if (length < (int64_t)size)
                return false; // failed for another reason than room
            continue;         // the buffer was too small: try a bigger one
        }
        if (length > INT32_MAX)
            return false;
        return kvf_write_i32(file, (int32_t)length) && kvf_write_bytes(file, buffer.data(), (size_t)length);
    }
    return false;
}

// PNG streams inside content files.
//
// A PNG file: the 8-byte signature, then chunks of [u32 length] [4 bytes
// type] [length bytes data] [u32 CRC] (numbers big-endian), the first one
// IHDR ([u32 width] [u32 height] ...), the last one IEND. The whole chunk
// list is walked before anything is decoded: every length must fit within
// the bytes left of the stream, and IHDR's size within the bounds and the
// budget below, because the platform's decoder allocates whatever a chunk
// or the header declares before it notices that the bytes are not there.
const unsigned char kvf_png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t kvf_png_u32(const unsigned char *bytes)
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
}

// The decoded-pixel budget of the content file being read, and whether the
// last PNG was refused before decoding. Loading runs on one thread at a
// time per stream, so each thread keeps its own.
static thread_local int kvf_budget_depth = 0;
static thread_local int64_t kvf_budget_left = 0;
static thread_local bool kvf_png_refused = false;

void kvf_begin_image_budget(void)
{
    if (kvf_budget_depth++ == 0)
        kvf_budget_left = KVF_IMAGE_BUDGET_PIXELS;
}

void kvf_end_image_budget(void)
{
    if (kvf_budget_depth > 0)
        kvf_budget_depth--;
}

bool kvf_png_was_refused(void) { return kvf_png_refused; }

int64_t kvf_walk_png_f(ALLEGRO_FILE *file, int64_t limit, uint32_t *width, uint32_t *height)
{
    if (!file)
        return -1;
    int64_t start = al_ftell(file);
    int64_t size = al_fsize(file);
    if (start < 0)
        return -1;
    // Bytes that may belong to the PNG: what is left of the stream, at most
    // `limit` (a stream of unknown size is bounded by its short reads).
    int64_t room = limit >= 0 ? limit : INT64_MAX;
    if (size >= 0)
        room = size - start < room ? size - start : room;
    int64_t at = 8, length = -1;
    unsigned char head[8];
    bool ok = room >= 8 && al_fread(file, head, 8) == 8 && memcmp(head, kvf_png_signature, 8) == 0;
    for (int chunk = 0; ok; chunk++) {
        unsigned char header[8];
        if (room - at < 12 || al_fread(file, header, 8) != 8) {
            ok = false;
            break;
        }
        int64_t data = kvf_png_u32(header);
        if (data > room - at - 12) {
            ok = false;
            break;
        }
        if (chunk == 0) {
            unsigned char ihdr[8];
            ok = memcmp(header + 4, "IHDR", 4) == 0 && data >= 8 && al_fread(file, ihdr, 8) == 8;
            if (!ok)
                break;
            uint32_t w = kvf_png_u32(ihdr), h = kvf_png_u32(ihdr + 4);
            if (w == 0 || h == 0 || w > KVF_IMAGE_MAX_SIDE || h > KVF_IMAGE_MAX_SIDE ||
                (uint64_t)w * h > (uint64_t)KVF_IMAGE_MAX_PIXELS) {
                ok = false;
                break;
            }
            if (width)
                *width = w;
            if (height)
                *height = h;
            data -= 8;
        }
        at += 12 + (chunk == 0 ? data + 8 : data);
        if (!al_fseek(file, data + 4, ALLEGRO_SEEK_CUR)) {
            ok = false;
            break;
        }
        if (memcmp(header + 4, "IEND", 4) == 0) {
            length = at;
            break;
        }
    }
    if (!al_fseek(file, start, ALLEGRO_SEEK_SET))
        return -1;
    return ok ? length : -1;
}

// Decodes exactly the walked bytes, so the decoder never reads past them and
// the stream is left right after the image.
static ALLEGRO_BITMAP *kvf_load_png_limited(ALLEGRO_FILE *file, int64_t limit)
{
    kvf_png_refused = true;
    uint32_t width = 0, height = 0;
    int64_t length = kvf_walk_png_f(file, limit, &width, &height);
    if (length <= 0 || length > INT32_MAX)
        return NULL;
    int64_t pixels = (int64_t)width * height;
    if (kvf_budget_depth > 0) {
        if (pixels > kvf_budget_left)
            return NULL;
        kvf_budget_left -= pixels;
    }
    unsigned char *bytes = (unsigned char *)malloc((size_t)length);
    if (!bytes)
        return NULL;
    ALLEGRO_BITMAP *bitmap = NULL;
    if (al_fread(file, bytes, (size_t)length) == (size_t)length) {
        kvf_png_refused = false;
        ALLEGRO_FILE *memfile = al_open_memfile(bytes, length, "r");
        if (memfile) {
            bitmap = al_load_bitmap_f(memfile, ".png");
            al_fclose(memfile);
        }
    }
    free(bytes);
    return bitmap;
}

ALLEGRO_BITMAP *kvf_load_png_f(ALLEGRO_FILE *file) { return kvf_load_png_limited(file, -1); }

ALLEGRO_BITMAP *kvf_load_bitmap_f(ALLEGRO_FILE *file)
{
    if (!file)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    kvf_png_refused = true;
    int32_t size = kvf_reader_i32(&reader);
    if (!kvf_reader_ok(&reader) || size <= 0)
        return NULL;
    // A length past the end of the stream is refused before anything is read.
    if (kvf_reader_left(&reader) < size)
        return NULL;
    int64_t start = al_ftell(file);
    ALLEGRO_BITMAP *bitmap = kvf_load_png_limited(file, size);
    // The record is exactly its length, whatever the PNG inside used.
    if (start < 0 || !al_fseek(file, start + size, ALLEGRO_SEEK_SET)) {
        if (bitmap)
            al_destroy_bitmap(bitmap);
        return NULL;
    }
    return bitmap;
}
