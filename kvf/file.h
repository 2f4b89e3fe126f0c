// kvf/file.h: file helpers shared by every record format: content checksums,
// text floats, length-prefixed strings, per-user file names, copy/size/scan/
// remove, and the one bounded reader every loader uses.
#pragma once
#include "kvf/base.h"

#include <stddef.h>
#include <stdint.h>

#define KVF_TEXT_FLOAT_MAX 255   // longest text of a text float
#define KVF_STRING_MAX     32767 // longest length-prefixed string

// The 32-bit wrapping sum of all bytes of a file; 0 when it cannot be opened.
int kvf_checksum_file(const char *path);

// Numeric text in the C locale whatever the process locale is: every "%f"
// written to a file and every decimal read from one goes through these.
int kvf_snprintf_c(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
double kvf_strtod_c(const char *text, char **end);

// Text float: one length byte n, then n bytes of the "%f" text (C locale).
int kvf_fwrite_float(ALLEGRO_FILE *fp, float value);
float kvf_fread_float(ALLEGRO_FILE *fp);

// Length-prefixed string: signed 16-bit little-endian length, then the bytes.
bool kvf_save_string_f(ALLEGRO_FILE *fp, const char *text);
char *kvf_load_string_f(ALLEGRO_FILE *fp); // caller frees with free()

// Path of `name` inside `directory` into `buffer`; NULL (buffer untouched)
// when it does not fit in `size` characters with its terminator.
char *kvf_get_filename(const ALLEGRO_PATH *directory, const char *name, char *buffer, int size);
ALLEGRO_FILE *kvf_open_file(const ALLEGRO_PATH *directory, const char *name, const char *mode);
int kvf_copy_file(const char *source, const char *destination);
int kvf_file_size(const char *path);
bool kvf_scan_files(const char *path, int (*callback)(const char *name, bool is_directory, void *data), bool recursive,
                    void *data);
// Removes a directory with everything in it; 1 when there were directories
// below it. Links inside (or a link given as `path`) are removed as links,
// never followed.
int kvf_remove_directory(const char *path);

// Crash-safe replacement of a file: the new contents go to a temporary file
// in the same directory, which is flushed to the disk and then renamed over
// the old file, so that a kill at any moment leaves either the old or the new
// file whole. Open, write through `fp`, then commit (or abort).
typedef struct KVF_SAFE_FILE {
    ALLEGRO_FILE *fp;              // the temporary file; NULL when not open
    int fd;                        // its descriptor (owned by fp)
    char path[KVF_PATH_SIZE];      // the file being replaced
    char temp_path[KVF_PATH_SIZE]; // the temporary file beside it
} KVF_SAFE_FILE;

// False (nothing created) when the temporary file cannot be made.
bool kvf_safe_file_open(KVF_SAFE_FILE *file, const char *path);
// Flushes, syncs and closes the temporary file and renames it over `path`;
// false (old file untouched, temporary removed) when any step fails or a
// write through `fp` failed.
bool kvf_safe_file_commit(KVF_SAFE_FILE *file);
// Closes and removes the temporary file; the old file is untouched.
void kvf_safe_file_abort(KVF_SAFE_FILE *file);
// Writes a configuration object through a safe file.
bool kvf_save_config_file_safe(const char *path, const ALLEGRO_CONFIG *config);
// Writes `size` bytes as the whole new contents of `path` through a safe file.
bool kvf_save_bytes_safe(const char *path, const void *bytes, size_t size);
// Removes the temporary files that interrupted safe saves left in
// `directory` ("<name>.save-XXXXXX"), and for each of the `count` file
// names in `names` also its temporaries of the older form "<name>.XXXXXX"
// (but for tails of lower-case letters alone, such as "backup"); only
// regular files go. The number removed.
int kvf_remove_safe_save_leftovers(const char *directory, const char *const *names, int count);

// Opens a per-user file for reading only when it is a regular file of at
// most `max_size` bytes (a link is followed to what it names): a FIFO, a
// device or a directory is refused without blocking. -1 with errno ENOENT
// or ENOTDIR when absent, EINVAL when not a regular file, EFBIG when too
// large; otherwise a descriptor the caller closes.
int kvf_open_regular(const char *path, int64_t max_size);
// The same as a stream read in binary; NULL as above.
ALLEGRO_FILE *kvf_fopen_regular(const char *path, int64_t max_size);

// Little-endian writers for record fields; each returns true when every byte
// was written.
bool kvf_write_u8(ALLEGRO_FILE *fp, int value);
bool kvf_write_i16(ALLEGRO_FILE *fp, int value);
bool kvf_write_i32(ALLEGRO_FILE *fp, int32_t value);
bool kvf_write_bytes(ALLEGRO_FILE *fp, const void *data, size_t size);
// A 16-byte record header: zero-padded magic, version byte at byte 15 (when
// version >= 0; a negative version writes no version byte, for records whose
// header is all magic).
bool kvf_write_header(ALLEGRO_FILE *fp, const char *magic, int version);

// Bounded reader over an open file. Every read checks for a short read and
// for the declared limit; the first failure latches `failed`, after which
// every read returns 0 / empty. Loaders read field by field and check
// `failed` (or kvf_reader_ok) before trusting what they built.
typedef struct KVF_FILE_READER {
    ALLEGRO_FILE *fp; // the stream being read (not owned)
    int64_t end;      // file offset the reader may not pass; -1 for unknown
    bool failed;      // a read failed or a bound was exceeded
} KVF_FILE_READER;

void kvf_reader_init(KVF_FILE_READER *reader, ALLEGRO_FILE *fp);
bool kvf_reader_ok(const KVF_FILE_READER *reader);
void kvf_reader_fail(KVF_FILE_READER *reader);
// Bytes left before `end`, or INT64_MAX when the size is not known.
int64_t kvf_reader_left(const KVF_FILE_READER *reader);
int kvf_reader_u8(KVF_FILE_READER *reader);
int kvf_reader_i16(KVF_FILE_READER *reader); // signed 16-bit little-endian
int kvf_reader_u16(KVF_FILE_READER *reader); // unsigned 16-bit little-endian
int32_t kvf_reader_i32(KVF_FILE_READER *reader);
uint32_t kvf_reader_u32(KVF_FILE_READER *reader);
float kvf_reader_float(KVF_FILE_READER *reader); // text float
bool kvf_reader_bytes(KVF_FILE_READER *reader, void *buffer, size_t size);
bool kvf_reader_skip(KVF_FILE_READER *reader, int64_t size);
// Reads `size` bytes into a char buffer of `size` bytes and always
// terminates it within the buffer (the last byte becomes 0 if needed).
bool kvf_reader_text(KVF_FILE_READER *reader, char *buffer, size_t size);
// Reads a 16-byte header; true when its magic matches (zero-padded). Stores
// byte 15 in *version when version is given.
bool kvf_reader_header(KVF_FILE_READER *reader, const char *magic, int *version);
// A count read as u8 / i16 / i32 and refused (reader fails, returns 0)
// unless 0 <= count <= max.
int kvf_reader_count_u8(KVF_FILE_READER *reader, int max);
int kvf_reader_count_i16(KVF_FILE_READER *reader, int max);
int kvf_reader_count_i32(KVF_FILE_READER *reader, int max);
// A length-prefixed string; NULL on failure (caller frees with free()).
char *kvf_reader_string(KVF_FILE_READER *reader);
