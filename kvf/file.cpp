// File helpers: content checksums, text floats, length-prefixed strings,
// file names inside directories, copy/size/scan/remove, the little-endian
// field writers and the bounded reader that every record loader uses.
#include "kvf/kvf.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#define KVF_CHECKSUM_CHUNK 65536    // bytes read at a time by the checksum and copy
#define KVF_SCAN_PATH_SIZE 1024     // longest directory path the scan accepts
#define KVF_SAFE_TEMP_MARK ".save-" // between a safe save's file name and its random tail
#define KVF_SAFE_TEMP_TAIL 6        // mkstemp's random tail

// ---- numeric text in the C locale ----

// One "C" locale object for the whole process; uselocale() switches only the
// calling thread, so other threads keep their own locale meanwhile.
static locale_t kvf_c_locale(void)
{
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

int kvf_snprintf_c(char *buffer, size_t size, const char *format, ...)
{
    locale_t c_locale = kvf_c_locale();
    locale_t old = c_locale ? uselocale(c_locale) : (locale_t)0;
    va_list args;
    va_start(args, format);
    int ret = vsnprintf(buffer, size, format, args);
    va_end(args);
    if (c_locale)
        uselocale(old);
    return ret;
}

double kvf_strtod_c(const char *text, char **end)
{
    locale_t c_locale = kvf_c_locale();
    if (c_locale)
        return strtod_l(text, end, c_locale);
    return strtod(text, end);
}

// ---- checksum ----

int kvf_checksum_file(const char *path)
{
    if (!path)
        return 0;
    ALLEGRO_FILE *fp = al_fopen(path, "rb");
    if (!fp)
        return 0;
    std::vector<unsigned char> chunk(KVF_CHECKSUM_CHUNK);
    uint32_t sum = 0; // wraps modulo 2^32 by definition
    size_t got;
    while ((got = al_fread(fp, chunk.data(), chunk.size())) > 0) {
        for (size_t i = 0; i < got; i++)
            sum += chunk[i];
    }
    al_fclose(fp);
    return (int)sum;
}

// ---- text floats ----
//
// Text float record: [u8 n] then n bytes of the "%f" rendering of the value
// (six decimals, '.' as decimal point), no terminator.

static float kvf_parse_float_text(const char *text)
{
    // Text that is not a number reads as 0 (strtod returns 0 then).
    return (float)kvf_strtod_c(text, NULL);
}

int kvf_fwrite_float(ALLEGRO_FILE *fp, float value)
{
    char text[KVF_TEXT_FLOAT_MAX + 1];
    int n = kvf_snprintf_c(text, sizeof(text), "%f", (double)value);
    if (n < 0)
        n = 0;
    if (n > KVF_TEXT_FLOAT_MAX)
        n = KVF_TEXT_FLOAT_MAX; // cannot happen for a float; keeps the length byte honest
    al_fputc(fp, n);
    al_fwrite(fp, text, (size_t)n);
    return 1;
}

float kvf_fread_float(ALLEGRO_FILE *fp)
{
    int n = al_fgetc(fp);
    if (n == EOF)
        return 0.0f;
    char text[KVF_TEXT_FLOAT_MAX + 1];
    size_t got = al_fread(fp, text, (size_t)n);
    text[got] = 0;
    return kvf_parse_float_text(text);
}

// ---- length-prefixed strings ----
//
// String record: [i16 n] little-endian, then n bytes of text, no terminator.

bool kvf_save_string_f(ALLEGRO_FILE *fp, const char *text)
{
    size_t length = text ? strlen(text) : 0;
    if (length > KVF_STRING_MAX)
        return false; // would not fit the signed 16-bit length
    if (al_fwrite16le(fp, (int16_t)length) != 2)
        return false;
    return length == 0 || al_fwrite(fp, text, length) == length;
}

char *kvf_load_string_f(ALLEGRO_FILE *fp)
{
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, fp);
    return kvf_reader_string(&reader);
}

// ---- file names and file-system helpers ----

char *kvf_get_filename(const ALLEGRO_PATH *directory, const char *name, char *buffer, int size)
{
    if (!directory || !name || !buffer || size <= 0)
        return NULL;
    ALLEGRO_PATH *path = al_clone_path(directory);
    if (!path)
        return NULL;
    al_set_path_filename(path, name);
    const char *text = al_path_cstr(path, '/');
    char *ret = NULL;
    // A path that does not fit leaves the buffer untouched and reports failure.
    if (text && strlen(text) < (size_t)size) {
        memcpy(buffer, text, strlen(text) + 1);
        ret = buffer;
    }
    al_destroy_path(path);
    return ret;
}

ALLEGRO_FILE *kvf_open_file(const ALLEGRO_PATH *directory, const char *name, const char *mode)
{
    char buffer[KVF_PATH_SIZE];
    if (!kvf_get_filename(directory, name, buffer, (int)sizeof(buffer)))
        return NULL;
    return al_fopen(buffer, mode);
}

int kvf_copy_file(const char *source, const char *destination)
{
    ALLEGRO_FILE *in = al_fopen(source, "rb");
    if (!in)
        return 0;
    ALLEGRO_FILE *out = al_fopen(destination, "wb");
    if (!out) {
        al_fclose(in);
        return 0;
    }
    std::vector<unsigned char> chunk(KVF_CHECKSUM_CHUNK);
    bool ok = true;
    size_t got;
    while ((got = al_fread(in, chunk.data(), chunk.size())) > 0) {
        if (al_fwrite(out, chunk.data(), got) != got) {
            ok = false;
            break;
        }
    }
    al_fclose(in);
    if (!al_fclose(out))
        ok = false;
    return ok ? 1 : 0;
}

int kvf_file_size(const char *path)
{
    if (!path)
        return 0;
    ALLEGRO_FS_ENTRY *entry = al_create_fs_entry(path);
    if (!entry)
        return 0;
    int size = 0;
    if (al_fs_entry_exists(entry))
        size = (int)al_get_fs_entry_size(entry);
    al_destroy_fs_entry(entry);
    return size;
}

bool kvf_scan_files(const char *path, int (*callback)(const char *name, bool is_directory, void *data), bool recursive,
                    void *data)
{
    if (!path)
        return false;
    char dir[KVF_SCAN_PATH_SIZE];
    size_t length = strlen(path);
    if (length >= sizeof(dir))
        return false;
    memcpy(dir, path, length + 1);
    if (length > 0 && dir[length - 1] == '/') {
        // A nested path ending in "./" is not scanned.
        if (recursive && length > 1 && dir[length - 2] == '.')
            return false;
        dir[length - 1] = 0;
    }
    ALLEGRO_FS_ENTRY *entry = al_create_fs_entry(dir);
    if (!entry)
        return false;
    if (!al_open_directory(entry)) {
        al_destroy_fs_entry(entry);
        return false;
    }
    ALLEGRO_FS_ENTRY *child;
    while ((child = al_read_directory(entry)) != NULL) {
        const char *name = al_get_fs_entry_name(child);
        bool is_directory = (al_get_fs_entry_mode(child) & ALLEGRO_FILEMODE_ISDIR) != 0;
        if (callback)
            callback(name, is_directory, data);
        if (is_directory)
            kvf_scan_files(name, callback, true, data);
        al_destroy_fs_entry(child);
    }
    al_close_directory(entry);
    al_destroy_fs_entry(entry);
    return true;
}

#define KVF_REMOVE_DEPTH 256 // directory levels the removal descends

// Empties the open directory `fd` (closed here). Every entry is reached
// through its parent's descriptor and a directory is opened only when it is
// not a link, so a link (to a directory or a file, or one swapped in for a
// directory meanwhile) is removed as a link and the walk never leaves the
// tree. True when a directory was found below.
static bool kvf_remove_inside(int fd, int depth)
{
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // The names first: the directory is not changed while it is read.
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    bool directories = false;
    for (const std::string &name : names) {
        int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            // A file or a link; a directory that cannot be opened goes only
            // when it is empty.
            if (unlinkat(fd, name.c_str(), 0) != 0 && errno == EISDIR) {
                directories = true;
                unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            }
            continue;
        }
        directories = true;
        if (depth < KVF_REMOVE_DEPTH)
            kvf_remove_inside(child, depth + 1);
        else
            close(child);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
    return directories;
}

int kvf_remove_directory(const char *path)
{
    if (!path)
        return 0;
    char dir[KVF_SCAN_PATH_SIZE];
    size_t length = strlen(path);
    if (length == 0 || length >= sizeof(dir))
        return 0;
    memcpy(dir, path, length + 1);
    if (length > 1 && dir[length - 1] == '/')
        dir[length - 1] = 0;
    // A link given as the tree is not followed either: only the link goes.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool directories = fd >= 0 && kvf_remove_inside(fd, 0);
    remove(dir);
    return directories ? 1 : 0;
}

// ---- little-endian writers ----

// ---- crash-safe file replacement ----

bool kvf_safe_file_open(KVF_SAFE_FILE *file, const char *path)
{
    memset(file, 0, sizeof(*file));
    file->fd = -1;
    if (!path || !*path)
        return false;
    // An existing link is followed, so the file it names is replaced and the
    // link stays.
    char resolved[PATH_MAX];
    const char *target = realpath(path, resolved) ? resolved : path;
    int n = snprintf(file->path, sizeof(file->path), "%s", target);
    if (n < 0 || (size_t)n >= sizeof(file->path))
        return false;
    n = snprintf(file->temp_path, sizeof(file->temp_path), "%s" KVF_SAFE_TEMP_MARK "XXXXXX", file->path);
    if (n < 0 || (size_t)n >= sizeof(file->temp_path))
        return false;
    // Only a regular file is replaced: a FIFO, a device or a directory in
    // its place (or named by the link) stays as it is.
    struct stat st;
    bool exists = stat(file->path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    int fd = mkstemp(file->temp_path);
    if (fd < 0)
        return false;
    // The new file gets the old one's permissions (mkstemp makes it private).
    fchmod(fd, exists ? (st.st_mode & 07777) : 0644);
    file->fp = al_fopen_fd(fd, "wb");
    if (!file->fp) {
        close(fd);
        unlink(file->temp_path);
        return false;
    }
    file->fd = fd;
    return true;
}

void kvf_safe_file_abort(KVF_SAFE_FILE *file)
{
    if (!file->fp)
        return;
    al_fclose(file->fp);
    file->fp = NULL;
    file->fd = -1;
    unlink(file->temp_path);
}

// Makes a finished rename durable: the directory entry itself is synced.
static void kvf_sync_directory_of(const char *path)
{
    char dir[KVF_PATH_SIZE];
    snprintf(dir, sizeof(dir), "%s", path);
    char *slash = strrchr(dir, '/');
    if (!slash)
        snprintf(dir, sizeof(dir), ".");
    else if (slash == dir)
        dir[1] = 0;
    else
        *slash = 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool kvf_safe_file_commit(KVF_SAFE_FILE *file)
{
    if (!file->fp)
        return false;
    bool ok = !al_ferror(file->fp) && al_fflush(file->fp) && !al_ferror(file->fp) && fsync(file->fd) == 0;
    ok = al_fclose(file->fp) && ok;
    file->fp = NULL;
    file->fd = -1;
    if (ok && rename(file->temp_path, file->path) == 0) {
        kvf_sync_directory_of(file->path);
        return true;
    }
    unlink(file->temp_path);
    return false;
}

bool kvf_save_config_file_safe(const char *path, const ALLEGRO_CONFIG *config)
{
    if (!config)
        return false;
    KVF_SAFE_FILE file;
    if (!kvf_safe_file_open(&file, path))
        return false;
    if (!al_save_config_file_f(file.fp, config)) {
        kvf_safe_file_abort(&file);
        return false;
    }
    return kvf_safe_file_commit(&file);
}

bool kvf_save_bytes_safe(const char *path, const void *bytes, size_t size)
{
    KVF_SAFE_FILE file;
    if (!kvf_safe_file_open(&file, path))
        return false;
    if (!kvf_write_bytes(file.fp, bytes, size)) {
        kvf_safe_file_abort(&file);
        return false;
    }
    return kvf_safe_file_commit(&file);
}

// True when `tail` is what mkstemp puts in place of "XXXXXX".
static bool kvf_is_temp_tail(const char *tail)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (strlen(tail) != KVF_SAFE_TEMP_TAIL)
        return false;
    for (int i = 0; i < KVF_SAFE_TEMP_TAIL; i++) {
        if (!strchr(letters, tail[i]))
            return false;
    }
    return true;
}

// True when `name` is "<own>.XXXXXX" for one of the names given. A tail
// of lower-case letters alone is taken for a name a person gave (such as
// "glz.ini.backup"), which mkstemp makes only now and then.
static bool kvf_is_old_temp(const char *name, size_t length, const char *const *names, int count)
{
    for (int i = 0; names && i < count; i++) {
        size_t own = names[i] ? strlen(names[i]) : 0;
        if (!own || length != own + 1 + KVF_SAFE_TEMP_TAIL || memcmp(name, names[i], own) != 0 || name[own] != '.')
            continue;
        const char *tail = name + own + 1;
        if (kvf_is_temp_tail(tail) && strspn(tail, "abcdefghijklmnopqrstuvwxyz") < KVF_SAFE_TEMP_TAIL)
            return true;
    }
    return false;
}

int kvf_remove_safe_save_leftovers(const char *directory, const char *const *own_names, int count)
{
    if (!directory || !*directory)
        return 0;
    int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    std::vector<std::string> found;
    const size_t mark = strlen(KVF_SAFE_TEMP_MARK);
    while (struct dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        size_t length = strlen(name);
        const char *tail = name + length - (length > KVF_SAFE_TEMP_TAIL ? KVF_SAFE_TEMP_TAIL : length);
        bool ours = length > mark + KVF_SAFE_TEMP_TAIL && memcmp(tail - mark, KVF_SAFE_TEMP_MARK, mark) == 0 &&
                    kvf_is_temp_tail(tail);
        if (ours || kvf_is_old_temp(name, length, own_names, count))
            found.push_back(name);
    }
    int removed = 0;
    for (const std::string &name : found) {
        // Only a regular file: a link or a directory of that name is not ours.
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(fd, name.c_str(), 0) == 0)
            removed++;
    }
    closedir(dir);
    return removed;
}

int kvf_open_regular(const char *path, int64_t max_size)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking, so that a FIFO put in the file's place opens at once and
    // is then refused; a regular file reads the same either way.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno ? errno : EIO;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (max_size >= 0 && (int64_t)st.st_size > max_size)
        error = EFBIG;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

ALLEGRO_FILE *kvf_fopen_regular(const char *path, int64_t max_size)
{
    int fd = kvf_open_regular(path, max_size);
    if (fd < 0)
        return NULL;
    ALLEGRO_FILE *fp = al_fopen_fd(fd, "rb");
    if (!fp) {
        close(fd);
        errno = EIO;
    }
    return fp;
}

bool kvf_write_u8(ALLEGRO_FILE *fp, int value) { return al_fputc(fp, value & 0xFF) != EOF; }

bool kvf_write_i16(ALLEGRO_FILE *fp, int value) { return al_fwrite16le(fp, (int16_t)value) == 2; }

bool kvf_write_i32(ALLEGRO_FILE *fp, int32_t value) { return al_fwrite32le(fp, value) == 4; }

bool kvf_write_bytes(ALLEGRO_FILE *fp, const void *data, size_t size)
{
    return size == 0 || al_fwrite(fp, data, size) == size;
}

bool kvf_write_header(ALLEGRO_FILE *fp, const char *magic, int version)
{
    unsigned char header[16];
    memset(header, 0, sizeof(header));
    size_t length = magic ? strlen(magic) : 0;
    size_t room = version >= 0 ? 15 : 16;
    if (length > room)
        length = room;
    if (length)
        memcpy(header, magic, length);
    if (version >= 0)
        header[15] = (unsigned char)version;
    return al_fwrite(fp, header, sizeof(header)) == sizeof(header);
}

// ---- bounded reader ----

void kvf_reader_init(KVF_FILE_READER *reader, ALLEGRO_FILE *fp)
{
    reader->fp = fp;
    reader->failed = fp == NULL;
    reader->end = -1;
    if (fp) {
        int64_t size = al_fsize(fp);
        if (size >= 0)
            reader->end = size;
    }
}

bool kvf_reader_ok(const KVF_FILE_READER *reader) { return !reader->failed; }

void kvf_reader_fail(KVF_FILE_READER *reader) { reader->failed = true; }

int64_t kvf_reader_left(const KVF_FILE_READER *reader)
{
    if (reader->failed)
        return 0;
    if (reader->end < 0)
        return INT64_MAX;
    int64_t pos = al_ftell(reader->fp);
    if (pos < 0)
        return INT64_MAX;
    return pos >= reader->end ? 0 : reader->end - pos;
}

bool kvf_reader_bytes(KVF_FILE_READER *reader, void *buffer, size_t size)
{
    if (size == 0)
        return !reader->failed;
    if (!reader->failed && (uint64_t)kvf_reader_left(reader) < (uint64_t)size)
        reader->failed = true;
    if (!reader->failed && al_fread(reader->fp, buffer, size) != size)
        reader->failed = true;
    if (reader->failed) {
        if (buffer)
            memset(buffer, 0, size);
        return false;
    }
    return true;
}

bool kvf_reader_skip(KVF_FILE_READER *reader, int64_t size)
{
    if (reader->failed)
        return false;
    if (size < 0 || kvf_reader_left(reader) < size) {
        reader->failed = true;
        return false;
    }
    if (reader->end >= 0) {
        if (!al_fseek(reader->fp, size, ALLEGRO_SEEK_CUR))
            reader->failed = true;
        return !reader->failed;
    }
    // Size unknown: read through so that a short stream is noticed.
    unsigned char chunk[4096];
    while (size > 0 && !reader->failed) {
        size_t step = size > (int64_t)sizeof(chunk) ? sizeof(chunk) : (size_t)size;
        kvf_reader_bytes(reader, chunk, step);
        size -= (int64_t)step;
    }
    return !reader->failed;
}

int kvf_reader_u8(KVF_FILE_READER *reader)
{
    unsigned char b[1];
    return kvf_reader_bytes(reader, b, 1) ? b[0] : 0;
}

int kvf_reader_i16(KVF_FILE_READER *reader)
{
    unsigned char b[2];
    if (!kvf_reader_bytes(reader, b, 2))
        return 0;
    return (int16_t)(uint16_t)(b[0] | (b[1] << 8));
}

int kvf_reader_u16(KVF_FILE_READER *reader)
{
    unsigned char b[2];
    if (!kvf_reader_bytes(reader, b, 2))
        return 0;
    return b[0] | (b[1] << 8);
}

uint32_t kvf_reader_u32(KVF_FILE_READER *reader)
{
    unsigned char b[4];
    if (!kvf_reader_bytes(reader, b, 4))
        return 0;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

int32_t kvf_reader_i32(KVF_FILE_READER *reader) { return (int32_t)kvf_reader_u32(reader); }

float kvf_reader_float(KVF_FILE_READER *reader)
{
    int n = kvf_reader_u8(reader);
    char text[KVF_TEXT_FLOAT_MAX + 1];
    if (!kvf_reader_bytes(reader, text, (size_t)n))
        return 0.0f;
    text[n] = 0;
    return kvf_parse_float_text(text);
}

bool kvf_reader_text(KVF_FILE_READER *reader, char *buffer, size_t size)
{
    if (size == 0)
        return !reader->failed;
    bool ok = kvf_reader_bytes(reader, buffer, size);
    if (!memchr(buffer, 0, size))
        buffer[size - 1] = 0;
    kvf_utf8_sanitize(buffer, size); // a file's text is shown: valid UTF-8 only
    return ok;
}

bool kvf_reader_header(KVF_FILE_READER *reader, const char *magic, int *version)
{
    unsigned char header[16];
    if (!kvf_reader_bytes(reader, header, sizeof(header)))
        return false;
    if (version)
        *version = header[15];
    unsigned char expected[16];
    memset(expected, 0, sizeof(expected));
    size_t length = magic ? strlen(magic) : 0;
    if (length > sizeof(expected))
        length = sizeof(expected);
    if (length)
        memcpy(expected, magic, length);
    // Byte 15 holds the version unless the magic itself fills the header.
    size_t compared = length == sizeof(expected) ? sizeof(expected) : 15;
    return memcmp(header, expected, compared) == 0;
}

static int kvf_reader_bound(KVF_FILE_READER *reader, int64_t count, int max)
{
    if (reader->failed)
        return 0;
    if (count < 0 || count > max) {
        reader->failed = true;
        return 0;
    }
    return (int)count;
}

int kvf_reader_count_u8(KVF_FILE_READER *reader, int max)
{
    return kvf_reader_bound(reader, kvf_reader_u8(reader), max);
}

int kvf_reader_count_i16(KVF_FILE_READER *reader, int max)
{
    return kvf_reader_bound(reader, kvf_reader_i16(reader), max);
}

int kvf_reader_count_i32(KVF_FILE_READER *reader, int max)
{
    return kvf_reader_bound(reader, kvf_reader_i32(reader), max);
}

char *kvf_reader_string(KVF_FILE_READER *reader)
{
    int length = kvf_reader_count_i16(reader, KVF_STRING_MAX);
    if (!kvf_reader_ok(reader))
        return NULL;
    if (kvf_reader_left(reader) < length) {
        kvf_reader_fail(reader);
        return NULL;
    }
    char *text = (char *)malloc((size_t)length + 1);
    if (!text) {
        kvf_reader_fail(reader);
        return NULL;
    }
    if (!kvf_reader_bytes(reader, text, (size_t)length)) {
        free(text);
        return NULL;
    }
    text[length] = 0;
    return text;
}
