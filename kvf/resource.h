// kvf/resource.h: the resource manager. Bitmaps and fonts are loaded through
// a handler chosen by type number and remembered (handler, file, offset,
// option, flags, file interface, owner pointer) so that they can all be
// destroyed and loaded again into the same pointers after the display is
// lost, cloned, or destroyed one by one. Also the length-prefixed PNG that
// the framework's and the game's files embed.
#pragma once
#include "kvf/base.h"

#define KVF_MAX_RESOURCE_HANDLERS  16   // handler slots, type numbers 0 to 15
#define KVF_MAX_RESOURCES          1024 // tracked resource records
#define KVF_RESOURCE_FILENAME_SIZE 256  // file name stored per record

// Built-in handler types.
#define KVF_RESOURCE_TYPE_BITMAP         0 // bitmap (option 0: length-prefixed PNG, else raw PNG in a stream)
#define KVF_RESOURCE_TYPE_TTF_FONT       1 // TrueType font, option = size
#define KVF_RESOURCE_TYPE_BITMAP_FONT    2 // bitmap font (option non-zero: colour-keyed glyph sheet)
#define KVF_RESOURCE_TYPE_GENERATED_FONT 3 // KVF_FONT generated from a font file, option = size
#define KVF_RESOURCE_TYPE_SAVED_FONT     4 // KVF_FONT read from a saved sheet and its ".ini"

// Loads a resource: from `file` (positioned at it) when given, else from
// `filename`, at `offset` when non-zero. Returns the resource or NULL.
typedef void *(*KVF_RESOURCE_LOAD_PROC)(ALLEGRO_FILE *file, const char *filename, int option, int flags, int offset);
typedef void (*KVF_RESOURCE_DESTROY_PROC)(void *resource);

typedef struct KVF_RESOURCE_HANDLER {
    KVF_RESOURCE_LOAD_PROC load;       // NULL: the slot loads nothing
    KVF_RESOURCE_DESTROY_PROC destroy; // NULL: the resource is never destroyed by the manager
} KVF_RESOURCE_HANDLER;

// One tracked resource.
typedef struct KVF_RESOURCE {
    int type;                                     // handler type
    char filename[KVF_RESOURCE_FILENAME_SIZE];    // file passed to the load
    int offset;                                   // byte offset inside the file (0: the file itself)
    int option;                                   // handler option
    int flags;                                    // handler flags
    const ALLEGRO_FILE_INTERFACE *file_interface; // file interface current at the load
    void *owner;                                  // address of the program's pointer to the resource
} KVF_RESOURCE;

extern KVF_RESOURCE_HANDLER kvf_resource_handler[KVF_MAX_RESOURCE_HANDLERS];
extern KVF_RESOURCE *kvf_resource[KVF_MAX_RESOURCES];
extern int kvf_resources;

void kvf_register_resource_handler(int type, KVF_RESOURCE_LOAD_PROC load, KVF_RESOURCE_DESTROY_PROC destroy);

// `owner` is the address of the program's pointer (for example an
// ALLEGRO_BITMAP **); the resource is stored there and returned.
void *kvf_load_resource(void *owner, int type, const char *filename, int option, int flags, int offset);
// The same from an open stream; the recorded offset is the stream's position.
// Without a file name the resource is loaded but not tracked.
void *kvf_load_resource_f(void *owner, int type, ALLEGRO_FILE *file, const char *filename, int option, int flags);
// True when tracked (now destroyed and forgotten); false when untracked.
bool kvf_destroy_resource(void *resource);
// Destroys a tracked resource but keeps its record; the record's index or -1.
int kvf_unload_resource(void *resource);
void kvf_remove_resource(int index);
// Records owned by the pointer at `from` now belong to the pointer at `to`
// (forgotten when `to` is NULL): for tables whose slots move or are freed.
void kvf_retarget_resources(void *from, void *to);
// Forgets every record whose owner pointer lies in the `size` bytes at `first`.
void kvf_forget_resources(void *first, size_t size);
void kvf_unload_resources(void);
void kvf_reload_resources(void);
// Loads a tracked resource again into *owner (and tracks the copy).
void *kvf_clone_resource(void *owner, void *resource);
void kvf_show_resources(void);

// Length-prefixed PNG: [u32 n] little-endian, then n bytes of a PNG file.
bool kvf_save_bitmap_f(ALLEGRO_FILE *file, ALLEGRO_BITMAP *bitmap);
ALLEGRO_BITMAP *kvf_load_bitmap_f(ALLEGRO_FILE *file);
// PNG files: their 8-byte signature, and the big-endian 32-bit numbers of
// their chunk headers.
extern const unsigned char kvf_png_signature[8];
uint32_t kvf_png_u32(const unsigned char *bytes);
// A PNG file at the stream's position, refused before decoding when its
// chunk list does not fit the stream, its header is damaged, or it declares
// an image beyond KVF_IMAGE_MAX_SIDE or KVF_IMAGE_MAX_PIXELS or beyond what
// is left of the content file's budget (a few bytes could otherwise ask for
// gigabytes). Decoded from exactly its bytes; the stream is left after it.
ALLEGRO_BITMAP *kvf_load_png_f(ALLEGRO_FILE *file);
// Walks the PNG at the stream's position (at most `limit` bytes, -1 for the
// rest of the stream) and returns its length up to the end of IEND, with the
// image size from IHDR; -1 when it is damaged, cut or out of bounds. The
// position is left where it was.
int64_t kvf_walk_png_f(ALLEGRO_FILE *file, int64_t limit, uint32_t *width, uint32_t *height);
// True when the last PNG stream read on this thread was refused before it was
// decoded (so trying to decode it again in another way is pointless).
bool kvf_png_was_refused(void);
// Every content file reader opens a budget of KVF_IMAGE_BUDGET_PIXELS decoded
// pixels for all the PNG images of the file; nested readers share the
// outermost one.
void kvf_begin_image_budget(void);
void kvf_end_image_budget(void);
// Holds a budget open for the scope of one reader.
struct KVF_IMAGE_BUDGET_SCOPE {
    KVF_IMAGE_BUDGET_SCOPE() { kvf_begin_image_budget(); }
    ~KVF_IMAGE_BUDGET_SCOPE() { kvf_end_image_budget(); }
    KVF_IMAGE_BUDGET_SCOPE(const KVF_IMAGE_BUDGET_SCOPE &) = delete;
    KVF_IMAGE_BUDGET_SCOPE &operator=(const KVF_IMAGE_BUDGET_SCOPE &) = delete;
};
