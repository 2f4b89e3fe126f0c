// Content databases and their checksum caches.
//
// Checksum cache file ("levels.ini", "characters.ini"): an INI file with one
// section per content file, named by its full path with "/" separators,
// written "[name]" and "key=value" lines (read with blanks around both
// trimmed; blank lines and lines opening with '#' skipped):
//   checksum = byte sum of the file, unsigned decimal ("%lu"), read back as
//              an unsigned 32-bit value (anything else is recomputed)
//   stamp = "<size> <mtime seconds> <mtime nanoseconds>" of the file the sum
//           was taken from; a file whose stamp differs is summed again
//   preview size = size in bytes of the preview file last found good; a
//           preview of another size is read through before it is trusted
// A warm start (stamps and previews unchanged) opens no content file: each
// directory is read once for all the extensions a builder wants, the status
// of each content file is taken relative to its open directory during that
// walk, and each preview's relative to the open preview directory; the rest
// is one hashed cache lookup per entry.
#include "game/file/database.h"
#include "kvf/hash.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <string>
#include <vector>

GLZ_DATABASE *glz_level_database = NULL;
GLZ_DATABASE *glz_character_database = NULL;
GLZ_DATABASE *glz_music_database = NULL;
GLZ_DATABASE *glz_demo_database = NULL;
int glz_database_file_count = 0;

// ---- checksum cache files ----

namespace {

uint64_t name_hash(const char *name, size_t length) { return kvf_fnv1a(KVF_FNV1A_BASIS, name, length); }

// Appends `length` bytes and a zero byte to the cache's text; their offset.
uint32_t cache_store(GLZ_CHECKSUM_CACHE *cache, const char *text, size_t length)
{
    uint32_t at = (uint32_t)cache->text.size();
    cache->text.insert(cache->text.end(), text, text + length);
    cache->text.push_back(0);
    return at;
}

const char *cache_text(const GLZ_CHECKSUM_CACHE *cache, uint32_t at) { return cache->text.data() + at; }

void index_insert(std::vector<int> *index, const std::vector<GLZ_CHECKSUM_SECTION> &sections, int number)
{
    size_t mask = index->size() - 1;
    size_t slot = (size_t)sections[(size_t)number].hash & mask;
    while ((*index)[slot] >= 0)
        slot = (slot + 1) & mask;
    (*index)[slot] = number;
}

// Keeps the index at most half full; true when it was rebuilt (with every
// section in it).
bool index_grow(GLZ_CHECKSUM_CACHE *cache, size_t sections)
{
    if (sections * 2 < cache->index.size())
        return false;
    size_t size = cache->index.empty() ? 64 : cache->index.size() * 2;
    while (size < sections * 2 + 2)
        size *= 2;
    cache->index.assign(size, -1);
    for (size_t i = 0; i < cache->section.size(); i++)
        index_insert(&cache->index, cache->section, (int)i);
    return true;
}

// Appends a section whose name is already in the text.
int append_section(GLZ_CHECKSUM_CACHE *cache, uint32_t name, size_t length, uint64_t hash)
{
    GLZ_CHECKSUM_SECTION s;
    s.name = name;
    s.name_length = (uint32_t)length;
    s.hash = hash;
    s.first = s.last = -1;
    cache->section.push_back(s);
    int number = (int)cache->section.size() - 1;
    if (!index_grow(cache, cache->section.size()))
        index_insert(&cache->index, cache->section, number);
    return number;
}

int find_section(const GLZ_CHECKSUM_CACHE *cache, const char *name, size_t length, uint64_t hash)
{
    if (cache->index.empty())
        return -1;
    size_t mask = cache->index.size() - 1;
    for (size_t slot = (size_t)hash & mask; cache->index[slot] >= 0; slot = (slot + 1) & mask) {
        const GLZ_CHECKSUM_SECTION &s = cache->section[(size_t)cache->index[slot]];
        if (s.hash == hash && s.name_length == length && memcmp(cache_text(cache, s.name), name, length) == 0)
            return cache->index[slot];
    }
    return -1;
}

int find_section(const GLZ_CHECKSUM_CACHE *cache, const char *name)
{
    if (!cache || !name)
        return -1;
    size_t length = strlen(name);
    return find_section(cache, name, length, name_hash(name, length));
}

// The section of that name, added at the end when it is new.
int add_section(GLZ_CHECKSUM_CACHE *cache, const char *name, size_t length)
{
    uint64_t hash = name_hash(name, length);
    int found = find_section(cache, name, length, hash);
    if (found >= 0)
        return found;
    return append_section(cache, cache_store(cache, name, length), length, hash);
}

int find_key(const GLZ_CHECKSUM_CACHE *cache, int section, const char *key, size_t length)
{
    for (int k = cache->section[(size_t)section].first; k >= 0; k = cache->key[(size_t)k].next) {
        const GLZ_CHECKSUM_KEY &entry = cache->key[(size_t)k];
        if (!entry.removed && entry.key_length == length && memcmp(cache_text(cache, entry.key), key, length) == 0)
            return k;
    }
    return -1;
}

// Sets a key of a section. With `value_at` set, the value is already in
// the text at that offset; otherwise it is stored.
void set_key(GLZ_CHECKSUM_CACHE *cache, int section, const char *key, size_t key_length, const char *value,
             size_t value_length, const uint32_t *value_at, const uint32_t *key_at)
{
    uint32_t stored = value_at ? *value_at : cache_store(cache, value, value_length);
    int found = find_key(cache, section, key, key_length);
    if (found >= 0) {
        cache->key[(size_t)found].value = stored;
        cache->key[(size_t)found].value_length = (uint32_t)value_length;
        return;
    }
    GLZ_CHECKSUM_KEY entry;
    entry.key = key_at ? *key_at : cache_store(cache, key, key_length);
    entry.key_length = (uint32_t)key_length;
    entry.value = stored;
    entry.value_length = (uint32_t)value_length;
    entry.next = -1;
    entry.removed = false;
    int number = (int)cache->key.size();
    cache->key.push_back(entry);
    GLZ_CHECKSUM_SECTION &s = cache->section[(size_t)section];
    if (s.last >= 0)
        cache->key[(size_t)s.last].next = number;
    else
        s.first = number;
    s.last = number;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

GLZ_CHECKSUM_CACHE *glz_create_checksum_cache(void) { return new (std::nothrow) GLZ_CHECKSUM_CACHE(); }

void glz_destroy_checksum_cache(GLZ_CHECKSUM_CACHE *cache) { delete cache; }

// The whole file appended to `text`; false when it cannot be read.
bool read_whole_file(const char *path, std::vector<char> *text)
{
    // Only a regular file of bounded size: a FIFO or a device in its place
    // would block or never end.
    int fd = kvf_open_regular(path, GLZ_DATABASE_MAX_CACHE_SIZE);
    if (fd < 0)
        return false;
    struct stat st;
    size_t start = text->size(), length = 0;
    // Room for the whole file and one byte more, so that the read that finds
    // its end needs no more room.
    text->resize(start + (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0x7FFFFFF0 ? (size_t)st.st_size + 1
                                                                                                : 16384));
    bool ok = true;
    for (;;) {
        if (start + length == text->size())
            text->resize(text->size() + 16384); // grown meanwhile: read on
        ssize_t n = read(fd, text->data() + start + length, text->size() - start - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        length += (size_t)n;
        if (length > (size_t)GLZ_DATABASE_MAX_CACHE_SIZE) { // grew meanwhile
            ok = false;
            break;
        }
    }
    close(fd);
    text->resize(start + length);
    return ok;
}

GLZ_CHECKSUM_CACHE *glz_load_checksum_cache(const char *path)
{
    if (!path)
        return NULL;
    GLZ_CHECKSUM_CACHE *cache = glz_create_checksum_cache();
    if (!cache)
        return NULL;
    add_section(cache, "", 0); // keys before any section
    // The file's bytes follow in the cache's text and are parsed in place:
    // each name, key and value gets its zero byte where it ends.
    std::vector<char> &text = cache->text;
    size_t start = text.size();
    if (!read_whole_file(path, &text)) {
        glz_destroy_checksum_cache(cache);
        return NULL;
    }
    size_t end_of_text = text.size();
    text.push_back(0);        // the last line's end
    char *data = text.data(); // the text does not grow while parsing
    size_t lines = 1;
    for (const char *at = data + start; (at = (const char *)memchr(at, '\n', (size_t)(data + end_of_text - at))); at++)
        lines++;
    cache->key.reserve(lines);
    cache->section.reserve(lines / 2 + 2);
    index_grow(cache, lines / 2 + 2);
    int section = 0;
    size_t at = start;
    while (at < end_of_text) {
        const char *newline = (const char *)memchr(data + at, '\n', end_of_text - at);
        size_t end = newline ? (size_t)(newline - data) : end_of_text;
        size_t from = at, to = end;
        at = end + 1;
        while (from < to && is_blank(data[from]))
            from++;
        while (to > from && (is_blank(data[to - 1]) || data[to - 1] == '\r'))
            to--;
        if (from == to || data[from] == '#')
            continue;
        if (data[from] == '[') {
            size_t close = to;
            while (close > from && data[close - 1] != ']')
                close--;
            if (close > from + 1) { // a ']' after the '[': the name ends at the last one
                data[close - 1] = 0;
                size_t name_length = close - 1 - (from + 1);
                uint64_t hash = name_hash(data + from + 1, name_length);
                int found = find_section(cache, data + from + 1, name_length, hash);
                section = found >= 0 ? found : append_section(cache, (uint32_t)(from + 1), name_length, hash);
            }
            continue;
        }
        const char *equals_at = (const char *)memchr(data + from, '=', to - from);
        if (!equals_at)
            continue;
        size_t equals = (size_t)(equals_at - data);
        size_t key_to = equals;
        while (key_to > from && (is_blank(data[key_to - 1]) || data[key_to - 1] == '\r'))
            key_to--;
        size_t value_from = equals + 1;
        while (value_from < to && is_blank(data[value_from]))
            value_from++;
        data[key_to] = 0;
        data[to] = 0;
        uint32_t key_at = (uint32_t)from, value_at = (uint32_t)value_from;
        set_key(cache, section, data + from, key_to - from, NULL, to - value_from, &value_at, &key_at);
    }
    return cache;
}

bool glz_save_checksum_cache(const GLZ_CHECKSUM_CACHE *cache, const char *path)
{
    if (!cache || !path)
        return false;
    std::string text;
    for (const GLZ_CHECKSUM_SECTION &section : cache->section) {
        bool header = section.name_length == 0; // the top keys have none
        for (int k = section.first; k >= 0; k = cache->key[(size_t)k].next) {
            const GLZ_CHECKSUM_KEY &key = cache->key[(size_t)k];
            if (key.removed)
                continue;
            if (!header) {
                text += '[';
                text.append(cache_text(cache, section.name), section.name_length);
                text += "]\n";
                header = true;
            }
            text.append(cache_text(cache, key.key), key.key_length);
            text += '=';
            text.append(cache_text(cache, key.value), key.value_length);
            text += '\n';
        }
    }
    // Beside the old file and renamed over it: a kill or a full disk while
    // saving leaves the old cache whole.
    return kvf_save_bytes_safe(path, text.data(), text.size());
}

const char *glz_get_checksum_cache_value(const GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key)
{
    int s = find_section(cache, section);
    if (s < 0 || !key)
        return NULL;
    int k = find_key(cache, s, key, strlen(key));
    return k < 0 ? NULL : cache_text(cache, cache->key[(size_t)k].value);
}

void glz_set_checksum_cache_value(GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key, const char *value)
{
    if (!cache || !section || !key || !value)
        return;
    int s = add_section(cache, section, strlen(section));
    set_key(cache, s, key, strlen(key), value, strlen(value), NULL, NULL);
}

void glz_remove_checksum_cache_key(GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key)
{
    int s = find_section(cache, section);
    if (s < 0 || !key)
        return;
    int k = find_key(cache, s, key, strlen(key));
    if (k >= 0)
        cache->key[(size_t)k].removed = true;
}

// ---- directory walks and entries ----

namespace {

void (*database_callback)(ALLEGRO_PATH *path) = NULL;

// What the walk knows of a content file: its status, when it was taken.
typedef struct FILE_STATUS {
    bool known;       // the fields below are filled
    long long size;   // bytes
    long long mtime;  // modification time, seconds
    long nanoseconds; // and nanoseconds
} FILE_STATUS;

void status_from_stat(FILE_STATUS *status, const struct stat *st)
{
    status->known = true;
    status->size = (long long)st->st_size;
    status->mtime = (long long)st->st_mtim.tv_sec;
    status->nanoseconds = (long)st->st_mtim.tv_nsec;
}

// A directory once entered, so that a link back up the tree is not followed.
typedef struct WALKED_DIRECTORY {
    dev_t device;
    ino_t inode;
} WALKED_DIRECTORY;

struct WALK;
// Called for each file found: `walk->path` holds its full path, of which
// the first `directory_length` bytes are its directory's.
typedef void (*WALK_VISIT)(struct WALK *walk, size_t directory_length, int extension, const FILE_STATUS *status);

// One walk: what it looks for, where it is and whom it tells.
typedef struct WALK {
    const char *const *extension;           // wanted extensions, exact, dot included
    int extensions;                         // how many
    bool want_status;                       // take each found file's status
    std::vector<WALKED_DIRECTORY> walked;   // directories entered
    WALK_VISIT visit;                       // per found file
    void *data;                             // the visitor's
    char path[GLZ_DATABASE_WALK_PATH_SIZE]; // directory being read, then "/<name>" of the one visited
} WALK;

// The first wanted extension that equals the text from the name's last dot.
int matching_extension(const WALK *walk, const char *name)
{
    const char *dot = strrchr(name, '.');
    if (!dot)
        return -1;
    for (int e = 0; e < walk->extensions; e++) {
        if (walk->extension[e] && strcmp(dot, walk->extension[e]) == 0)
            return e;
    }
    return -1;
}

// Walks the directory in `walk->path` (`length` bytes) depth first in
// reading order, visiting every file with a wanted extension. False when
// that directory cannot be read.
bool walk_directory(WALK *walk, size_t length, int depth)
{
    DIR *dir = opendir(walk->path);
    if (!dir)
        return false;
    struct stat st;
    if (fstat(dirfd(dir), &st) == 0) {
        for (const WALKED_DIRECTORY &w : walk->walked) {
            if (w.device == st.st_dev && w.inode == st.st_ino) {
                closedir(dir);
                return true;
            }
        }
        walk->walked.push_back({st.st_dev, st.st_ino});
    }
    struct dirent *item;
    while ((item = readdir(dir)) != NULL) {
        const char *name = item->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        size_t name_length = strlen(name);
        // A directory the system opened is shorter than its path limit, so
        // its path, "/" and a name always fit.
        if (length + 1 + name_length >= sizeof(walk->path))
            continue;
        FILE_STATUS status = {false, 0, 0, 0};
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // Links are followed to what they name; loops end at `walked`.
            if (fstatat(dirfd(dir), name, &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            status_from_stat(&status, &st);
        }
        int extension = -1;
        if (type == DT_DIR) {
            if (depth >= GLZ_DATABASE_MAX_DEPTH)
                continue;
        } else if (type != DT_REG || (extension = matching_extension(walk, name)) < 0) {
            continue;
        }
        walk->path[length] = '/';
        memcpy(walk->path + length + 1, name, name_length + 1);
        if (type == DT_DIR) {
            walk_directory(walk, length + 1 + name_length, depth + 1);
        } else {
            if (walk->want_status && !status.known && fstatat(dirfd(dir), name, &st, 0) == 0)
                status_from_stat(&status, &st);
            walk->visit(walk, length, extension, &status);
        }
        walk->path[length] = 0;
    }
    closedir(dir);
    return true;
}

// Starts a walk at `directory` (a full path); false when the directory
// cannot be read.
bool walk_from(WALK *walk, const std::string &directory)
{
    if (directory.size() >= sizeof(walk->path))
        return false; // longer than any directory the system opens
    memcpy(walk->path, directory.c_str(), directory.size() + 1);
    walk->walked.clear();
    return walk_directory(walk, directory.size(), 0);
}

// The directory as a full path without a trailing "/": relative names are
// taken from the working directory, so that the cache of one
// installation never answers for another sharing the same user directory.
std::string full_directory(const char *directory)
{
    std::string text = directory ? directory : "";
    if (text.empty() || text[0] != '/') {
        char *cwd = al_get_current_directory();
        std::string base = cwd ? cwd : ".";
        al_free(cwd);
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        text = text.empty() ? base : base + "/" + text;
    }
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

void count_visit(WALK *, size_t, int, const FILE_STATUS *) { glz_database_file_count++; }

// Path objects of entries: cloned from the path of the directory last
// seen (parsing each full path costs several times more). A path that the
// platform would read otherwise than its text (a "\" in it, or a directory
// ending in "/") is parsed whole, as the entry's text is then not its own
// path object's.
typedef struct PATH_MAKER {
    ALLEGRO_PATH *directory; // path object of the directory last seen, or NULL
    std::string text;        // that directory's text
} PATH_MAKER;

void path_maker_free(PATH_MAKER *maker)
{
    if (maker->directory)
        al_destroy_path(maker->directory);
    maker->directory = NULL;
}

// `exact` tells whether the path object's text is `path` itself.
ALLEGRO_PATH *path_maker_make(PATH_MAKER *maker, const char *path, size_t directory_length, bool *exact)
{
    *exact = false;
    if (strchr(path, '\\') || directory_length == 0 || path[directory_length - 1] == '/' ||
        path[directory_length] != '/')
        return al_create_path(path);
    if (!maker->directory || maker->text.size() != directory_length ||
        memcmp(maker->text.data(), path, directory_length) != 0) {
        path_maker_free(maker);
        maker->text.assign(path, directory_length);
        maker->directory = al_create_path_for_directory(maker->text.c_str());
        if (!maker->directory)
            return NULL;
    }
    ALLEGRO_PATH *made = al_clone_path(maker->directory);
    if (made) {
        al_set_path_filename(made, path + directory_length + 1);
        *exact = true;
    }
    return made;
}

// A path can name a cache section only when it cannot break the INI lines.
bool section_safe(const char *path) { return !strpbrk(path, "\r\n]"); }

// The stored checksum: unsigned decimal that fits in 32 bits, else absent.
bool parse_checksum(const char *text, uint32_t *checksum)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = NULL;
    unsigned long long value = strtoull(text, &end, 10);
    if (errno != 0 || !end || *end != 0 || value > 0xFFFFFFFFull)
        return false;
    *checksum = (uint32_t)value;
    return true;
}

// Decimal text of `value` at `at` (which has room for 24 bytes); the end.
template <typename T>
char *put_decimal(char *at, T value)
{
    return std::to_chars(at, at + 24, value).ptr;
}

// "<size> <mtime> <nanoseconds>", zero-terminated.
void format_stamp(char *buffer, const FILE_STATUS *status)
{
    char *at = put_decimal(buffer, status->size);
    *at++ = ' ';
    at = put_decimal(at, status->mtime);
    *at++ = ' ';
    at = put_decimal(at, status->nanoseconds);
    *at = 0;
}

uint32_t compute_checksum(const char *path) { return (uint32_t)kvf_checksum_file(path); }

const char *section_value(const GLZ_CHECKSUM_CACHE *cache, int section, const char *key)
{
    if (section < 0)
        return NULL;
    int k = find_key(cache, section, key, strlen(key));
    return k < 0 ? NULL : cache_text(cache, cache->key[(size_t)k].value);
}

void set_section_value(GLZ_CHECKSUM_CACHE *cache, int section, const char *key, const char *value)
{
    set_key(cache, section, key, strlen(key), value, strlen(value), NULL, NULL);
}

// Appends one entry for `path`, with the status the walk took (or NULL).
// `path_object` (NULL: made from `path`) becomes the entry's. `section` is
// set to the cache section the entry's checksum lives in, or -1.
GLZ_DATABASE_ENTRY *add_entry(GLZ_DATABASE *database, const char *path, ALLEGRO_PATH *path_object,
                              const FILE_STATUS *status, int flags, int *section)
{
    *section = -1;
    if (!database || !path || database->entries >= database->capacity) {
        if (path_object)
            al_destroy_path(path_object);
        return NULL;
    }
    GLZ_DATABASE_ENTRY *entry = (GLZ_DATABASE_ENTRY *)calloc(1, sizeof(GLZ_DATABASE_ENTRY));
    if (!entry) {
        if (path_object)
            al_destroy_path(path_object);
        return NULL;
    }
    entry->path = path_object ? path_object : al_create_path(path);
    if (!entry->path) {
        free(entry);
        return NULL;
    }
    if (!(flags & GLZ_DATABASE_FLAG_NO_CHECKSUM)) {
        if (database->config && section_safe(path)) {
            GLZ_CHECKSUM_CACHE *cache = database->config;
            FILE_STATUS own = {false, 0, 0, 0};
            if (!status || !status->known) {
                struct stat st;
                if (stat(path, &st) == 0)
                    status_from_stat(&own, &st);
                status = &own;
            }
            char stamp[80];
            format_stamp(stamp, status);
            int s = find_section(cache, path);
            const char *stored = section_value(cache, s, GLZ_DATABASE_KEY_STAMP);
            bool fresh = status->known && stored && strcmp(stored, stamp) == 0;
            if (!fresh || !parse_checksum(section_value(cache, s, GLZ_DATABASE_KEY_CHECKSUM), &entry->checksum)) {
                entry->checksum = compute_checksum(path);
                char text[24];
                *put_decimal(text, (unsigned long)entry->checksum) = 0;
                if (s < 0)
                    s = add_section(cache, path, strlen(path));
                set_section_value(cache, s, GLZ_DATABASE_KEY_CHECKSUM, text);
                set_section_value(cache, s, GLZ_DATABASE_KEY_STAMP, status->known ? stamp : "");
                // A new sum names another preview file; its size is not known yet.
                int k = find_key(cache, s, GLZ_DATABASE_KEY_PREVIEW_SIZE, strlen(GLZ_DATABASE_KEY_PREVIEW_SIZE));
                if (k >= 0)
                    cache->key[(size_t)k].removed = true;
            }
            *section = s;
        } else {
            entry->checksum = compute_checksum(path);
        }
    }
    database->entry[database->entries++] = entry;
    return entry;
}

void destroy_entry(GLZ_DATABASE_ENTRY *entry)
{
    if (!entry)
        return;
    if (entry->path)
        al_destroy_path(entry->path);
    free(entry->preview);
    free(entry);
}

// glz_database_add_files: each file found becomes an entry at once.
typedef struct ADD_WALK {
    GLZ_DATABASE *database;
    int flags;
    PATH_MAKER maker;
} ADD_WALK;

void add_visit(WALK *walk, size_t directory_length, int, const FILE_STATUS *status)
{
    ADD_WALK *add = (ADD_WALK *)walk->data;
    bool exact;
    ALLEGRO_PATH *object = path_maker_make(&add->maker, walk->path, directory_length, &exact);
    if (!object)
        return;
    int section;
    GLZ_DATABASE_ENTRY *entry = add_entry(add->database, walk->path, object, status, add->flags, &section);
    if (entry && database_callback)
        database_callback(entry->path);
}

// ---- builders ----

// The files a builder's walks found, in the order they were found.
typedef struct FOUND_FILE {
    size_t path;             // offset of the full path in FOUND_FILES.text
    size_t directory_length; // bytes of its directory's part
    int directory;           // which of the builder's directories
    int extension;           // which of its extensions
    FILE_STATUS status;      // taken by the walk, when asked for
} FOUND_FILE;

typedef struct FOUND_FILES {
    std::vector<char> text;       // the paths, each zero-terminated
    std::vector<FOUND_FILE> file; // every file found
    int directory;                // directory being walked
} FOUND_FILES;

void found_visit(WALK *walk, size_t directory_length, int extension, const FILE_STATUS *status)
{
    FOUND_FILES *found = (FOUND_FILES *)walk->data;
    size_t length = directory_length + strlen(walk->path + directory_length);
    FOUND_FILE file = {found->text.size(), directory_length, found->directory, extension, *status};
    found->text.insert(found->text.end(), walk->path, walk->path + length + 1);
    found->file.push_back(file);
}

// Every file below the directories with one of the extensions: one walk
// per directory finds them all, in reading order.
void find_files(FOUND_FILES *found, const std::vector<std::string> &directories, const char *const *extensions,
                int count, bool want_status)
{
    found->text.reserve(16384);
    found->file.reserve(256);
    WALK walk;
    walk.extension = extensions;
    walk.extensions = count;
    walk.want_status = want_status;
    walk.visit = found_visit;
    walk.data = found;
    for (size_t d = 0; d < directories.size(); d++) {
        found->directory = (int)d;
        walk_from(&walk, full_directory(directories[d].c_str()));
    }
    // Within each directory by path, so that the order (and so the first
    // entries, and which ones a full content list holds) does not hang on
    // the order the file system lists them in.
    const char *text = found->text.data();
    std::stable_sort(found->file.begin(), found->file.end(), [text](const FOUND_FILE &a, const FOUND_FILE &b) {
        if (a.directory != b.directory)
            return a.directory < b.directory;
        return strcmp(text + a.path, text + b.path) < 0;
    });
}

// Adds the files found, directory by directory and, within each, extension
// by extension (the order of separate walks per directory and extension).
// `sections` gets, per entry, its cache section (-1: none) or -2 when the
// section is to be found by the entry path object's own text.
GLZ_DATABASE *add_found_files(const FOUND_FILES *found, const char *cache, int directories, int extensions, int flags,
                              int create_flags, std::vector<int> *sections)
{
    // The count the last per-directory, per-extension count would leave.
    glz_database_file_count = 0;
    for (const FOUND_FILE &f : found->file)
        glz_database_file_count += f.directory == directories - 1 && f.extension == extensions - 1;
    GLZ_DATABASE *database = glz_create_database(cache, (int)found->file.size(), create_flags);
    if (!database)
        return NULL;
    if (sections)
        sections->reserve(found->file.size());
    PATH_MAKER maker = {NULL, std::string()};
    for (int d = 0; d < directories; d++) {
        for (int e = 0; e < extensions; e++) {
            for (const FOUND_FILE &f : found->file) {
                if (f.directory != d || f.extension != e)
                    continue;
                const char *path = found->text.data() + f.path;
                bool exact;
                ALLEGRO_PATH *object = path_maker_make(&maker, path, f.directory_length, &exact);
                if (!object)
                    continue;
                int section;
                GLZ_DATABASE_ENTRY *entry = add_entry(database, path, object, &f.status, flags, &section);
                if (!entry)
                    continue;
                if (sections)
                    sections->push_back(exact ? section : -2);
                if (database_callback)
                    database_callback(entry->path);
            }
        }
    }
    path_maker_free(&maker);
    return database;
}

// The preview-cache directory of one kind, "<user data>/preview_cache/<kind>/".
ALLEGRO_PATH *preview_directory(const char *kind)
{
    if (!kvf_data_path)
        return NULL;
    ALLEGRO_PATH *path = al_clone_path(kvf_data_path);
    if (!path)
        return NULL;
    al_set_path_filename(path, NULL);
    al_append_path_component(path, GLZ_DATABASE_PREVIEW_DIRECTORY);
    al_append_path_component(path, kind);
    return path;
}

typedef struct PREVIEW_KIND {
    const char *directory;                                    // subdirectory of the preview cache
    const char *magic;                                        // the first bytes of its files
    int size;                                                 // bytes of the returned path string
    bool (*create)(const char *content, const char *preview); // builds the preview file
    bool (*check)(const char *preview);                       // reads it through
} PREVIEW_KIND;

bool check_character_preview(const char *path)
{
    GLZ_CHARACTER_PREVIEW *preview = glz_load_character_preview(path);
    glz_destroy_character_preview(preview);
    return preview != NULL;
}

bool check_level_preview(const char *path)
{
    GLZ_LEVEL_PREVIEW *preview = glz_load_level_preview(path);
    glz_destroy_level_preview(preview);
    return preview != NULL;
}

const PREVIEW_KIND character_kind = {"characters", "ZQCP", GLZ_DATABASE_CHARACTER_PATH_SIZE,
                                     glz_create_character_preview_from_character, check_character_preview};
const PREVIEW_KIND level_kind = {"levels", "ZQLP", GLZ_DATABASE_LEVEL_PATH_SIZE, glz_create_level_preview_from_level,
                                 check_level_preview};

// Where one kind's preview files go: the directory's text (ending in "/")
// and, while a builder runs, the directory held open so that each preview's
// status is taken relative to it.
typedef struct PREVIEW_PLACE {
    std::string directory; // "<user data>/preview_cache/<kind>/"
    int fd;                // the directory opened, or -1
} PREVIEW_PLACE;

int open_directory(const char *path) { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// With `make`, the directory is made when it cannot be opened, and opened.
bool preview_place(const PREVIEW_KIND *kind, bool make, PREVIEW_PLACE *place)
{
    place->fd = -1;
    ALLEGRO_PATH *path = preview_directory(kind->directory);
    if (!path)
        return false;
    place->directory = al_path_cstr(path, '/');
    al_destroy_path(path);
    if (make) {
        place->fd = open_directory(place->directory.c_str());
        if (place->fd < 0) {
            al_make_directory(place->directory.c_str());
            place->fd = open_directory(place->directory.c_str());
        }
    }
    return true;
}

bool preview_status(const PREVIEW_PLACE *place, const char *name, const char *full, struct stat *st)
{
    if (place->fd >= 0)
        return fstatat(place->fd, name, st, 0) == 0;
    return stat(full, st) == 0;
}

// Which cache section an entry's preview size lives in: `number` when it
// is known (>= 0), else the section called `name` (NULL: none).
typedef struct PREVIEW_SECTION {
    int number;       // the section, or -1
    const char *name; // or its name, when `number` is -1
} PREVIEW_SECTION;

const char *preview_size_value(const GLZ_DATABASE *database, const PREVIEW_SECTION *section)
{
    if (section->number >= 0)
        return section_value(database->config, section->number, GLZ_DATABASE_KEY_PREVIEW_SIZE);
    return section->name ? glz_get_checksum_cache_value(database->config, section->name, GLZ_DATABASE_KEY_PREVIEW_SIZE)
                         : NULL;
}

void set_preview_size(GLZ_DATABASE *database, const PREVIEW_SECTION *section, const char *size)
{
    if (section->number >= 0)
        set_section_value(database->config, section->number, GLZ_DATABASE_KEY_PREVIEW_SIZE, size);
    else if (section->name)
        glz_set_checksum_cache_value(database->config, section->name, GLZ_DATABASE_KEY_PREVIEW_SIZE, size);
}

// True when the preview file opens as a regular file and starts with its
// kind's magic and the zero byte after it.
bool preview_header_ok(const PREVIEW_PLACE *place, const char *name, const PREVIEW_KIND *kind)
{
    int fd = place->fd >= 0 ? openat(place->fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                            : open((place->directory + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char header[5];
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, header, sizeof(header), 0) == 5 &&
              memcmp(header, kind->magic, 4) == 0 && header[4] == 0;
    close(fd);
    return ok;
}

// True when the preview file exists and is known good: of the size recorded
// when it was last found good, or read through now without fault.
bool preview_usable(GLZ_DATABASE *database, const PREVIEW_SECTION *section, const PREVIEW_PLACE *place,
                    const char *name, const char *preview, const PREVIEW_KIND *kind)
{
    struct stat st;
    if (!preview_status(place, name, preview, &st) || !S_ISREG(st.st_mode))
        return false;
    char size[24];
    *put_decimal(size, (long long)st.st_size) = 0;
    bool cached = database->config && (section->number >= 0 || section->name);
    if (cached) {
        // The size alone does not tell a file overwritten in place: its
        // header must still be a preview's.
        const char *stored = preview_size_value(database, section);
        if (stored && strcmp(stored, size) == 0 && preview_header_ok(place, name, kind))
            return true;
    }
    if (!kind->check(preview))
        return false;
    if (cached)
        set_preview_size(database, section, size);
    return true;
}

void record_preview_size(GLZ_DATABASE *database, const PREVIEW_SECTION *section, const char *preview)
{
    struct stat st;
    if (!database->config || (section->number < 0 && !section->name) || stat(preview, &st) != 0)
        return;
    char size[24];
    *put_decimal(size, (long long)st.st_size) = 0;
    set_preview_size(database, section, size);
}

// `section`: the entry's cache section when the builder knows it (-1:
// none), or -2 to find it by the text of the entry's path object.
char *database_create_preview(GLZ_DATABASE *database, int index, int flags, const PREVIEW_KIND *kind,
                              const PREVIEW_PLACE *place, int section)
{
    if (!database || index < 0 || index >= database->entries || !database->entry[index])
        return NULL;
    GLZ_DATABASE_ENTRY *entry = database->entry[index];
    char name[32];
    char *end = put_decimal(name, (unsigned long)entry->checksum);
    memcpy(end, GLZ_DATABASE_PREVIEW_EXTENSION, sizeof(GLZ_DATABASE_PREVIEW_EXTENSION));
    size_t name_length = (size_t)(end - name) + sizeof(GLZ_DATABASE_PREVIEW_EXTENSION) - 1;
    size_t length = place->directory.size() + name_length;
    if (length >= (size_t)kind->size)
        return NULL;
    char *result = (char *)malloc((size_t)kind->size);
    if (!result)
        return NULL;
    memcpy(result, place->directory.data(), place->directory.size());
    memcpy(result + place->directory.size(), name, name_length + 1);
    const char *content = NULL; // the content file's path, made when needed
    PREVIEW_SECTION where = {section >= 0 ? section : -1, NULL};
    if (section == -2) {
        content = al_path_cstr(entry->path, '/');
        where.name = section_safe(content) ? content : NULL;
    }
    bool ready = !(flags & GLZ_DATABASE_FLAG_REGENERATE) && preview_usable(database, &where, place, name, result, kind);
    if (!ready) {
        if (!content)
            content = al_path_cstr(entry->path, '/');
        if (!kind->create(content, result)) {
            free(result);
            return NULL;
        }
        record_preview_size(database, &where, result);
    }
    return result;
}

char *database_create_one_preview(GLZ_DATABASE *database, int index, int flags, const PREVIEW_KIND *kind)
{
    PREVIEW_PLACE place;
    if (!preview_place(kind, false, &place))
        return NULL;
    return database_create_preview(database, index, flags, kind, &place, -2);
}

// "<user data>/<name>" as text; empty without a user data directory.
std::string user_path(const char *name)
{
    if (!kvf_data_path)
        return std::string();
    std::string base = al_path_cstr(kvf_data_path, '/');
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + name;
}

// Leaves out the entries whose preview could not be made, keeping order.
void drop_entries_without_preview(GLZ_DATABASE *database)
{
    int kept = 0;
    for (int i = 0; i < database->entries; i++) {
        GLZ_DATABASE_ENTRY *entry = database->entry[i];
        if (entry->preview)
            database->entry[kept++] = entry;
        else
            destroy_entry(entry);
    }
    for (int i = kept; i < database->entries; i++)
        database->entry[i] = NULL;
    database->entries = kept;
}

// Levels and characters: install and user directories, two extensions each,
// a checksum cache and one preview per entry.
GLZ_DATABASE *build_content_database(const char *kind, const char *extension, const char *legacy_extension,
                                     const char *cache, const PREVIEW_KIND *preview_kind)
{
    if (!kvf_data_path)
        return NULL;
    std::string install = std::string("data/") + kind;
    std::vector<std::string> directories = {full_directory(install.c_str()), user_path(kind)};
    const char *extensions[2] = {extension, legacy_extension};
    FOUND_FILES found;
    find_files(&found, directories, extensions, 2, true);
    int regenerate = glz_regenerate_cache ? GLZ_DATABASE_FLAG_REGENERATE : 0;
    std::vector<int> sections;
    GLZ_DATABASE *database = add_found_files(&found, user_path(cache).c_str(), 2, 2, 0, regenerate, &sections);
    if (!database)
        return NULL;
    PREVIEW_PLACE place;
    if (preview_place(preview_kind, true, &place)) {
        for (int i = 0; i < database->entries; i++)
            database->entry[i]->preview =
                database_create_preview(database, i, regenerate, preview_kind, &place, sections[(size_t)i]);
        if (place.fd >= 0)
            close(place.fd);
    }
    drop_entries_without_preview(database);
    return database;
}

// A database without checksums over the given directories and extensions.
GLZ_DATABASE *build_plain_database(const std::vector<std::string> &directories,
                                   const std::vector<const char *> &extensions)
{
    FOUND_FILES found;
    find_files(&found, directories, extensions.data(), (int)extensions.size(), false);
    return add_found_files(&found, NULL, (int)directories.size(), (int)extensions.size(), GLZ_DATABASE_FLAG_NO_CHECKSUM,
                           0, NULL);
}

void replace_database(GLZ_DATABASE **slot, GLZ_DATABASE *database)
{
    if (*slot)
        glz_destroy_database(*slot);
    *slot = database;
}

} // namespace

GLZ_DATABASE *glz_create_database(const char *filename, int capacity, int flags)
{
    GLZ_DATABASE *database = (GLZ_DATABASE *)calloc(1, sizeof(GLZ_DATABASE));
    if (!database)
        return NULL;
    if (capacity < 0)
        capacity = 0;
    // One slot more than asked, so that an empty database has an array too.
    database->entry = (GLZ_DATABASE_ENTRY **)calloc((size_t)capacity + 1, sizeof(GLZ_DATABASE_ENTRY *));
    if (!database->entry) {
        free(database);
        return NULL;
    }
    database->capacity = capacity;
    if (!filename)
        return database;
    snprintf(database->filename, sizeof(database->filename), "%s", filename);
    if (!(flags & GLZ_DATABASE_FLAG_REGENERATE))
        database->config = glz_load_checksum_cache(filename);
    if (!database->config)
        database->config = glz_create_checksum_cache();
    if (!database->config) {
        free(database->entry);
        free(database);
        return NULL;
    }
    return database;
}

void glz_destroy_database(GLZ_DATABASE *database)
{
    if (!database)
        return;
    if (database->config) {
        if (database->filename[0] && !glz_save_checksum_cache(database->config, database->filename))
            printf("Could not save %s.\n", database->filename);
        glz_destroy_checksum_cache(database->config);
    }
    for (int i = 0; i < database->entries; i++)
        destroy_entry(database->entry[i]);
    free(database->entry);
    free(database);
}

int glz_database_count_files(const char *directory, const char *extension, int flags)
{
    if (!(flags & GLZ_DATABASE_FLAG_RECURSIVE))
        glz_database_file_count = 0;
    WALK walk;
    walk.extension = &extension;
    walk.extensions = 1;
    walk.want_status = false;
    walk.visit = count_visit;
    walk.data = NULL;
    walk_from(&walk, full_directory(directory));
    return glz_database_file_count;
}

bool glz_database_add_files(GLZ_DATABASE *database, const char *directory, const char *extension, int flags)
{
    if (!database)
        return false;
    ADD_WALK add = {database, flags & ~GLZ_DATABASE_FLAG_RECURSIVE, {NULL, std::string()}};
    WALK walk;
    walk.extension = &extension;
    walk.extensions = 1;
    walk.want_status = database->config && !(flags & GLZ_DATABASE_FLAG_NO_CHECKSUM);
    walk.visit = add_visit;
    walk.data = &add;
    bool read = walk_from(&walk, full_directory(directory));
    path_maker_free(&add.maker);
    return read;
}

GLZ_DATABASE_ENTRY *glz_database_add_file(GLZ_DATABASE *database, const char *path, int flags)
{
    int section;
    return add_entry(database, path, NULL, NULL, flags, &section);
}

int glz_database_find_entry(const GLZ_DATABASE *database, uint32_t checksum)
{
    for (int i = 0; database && i < database->entries; i++) {
        if (database->entry[i]->checksum == checksum)
            return i;
    }
    return -1;
}

void glz_set_database_callback(void (*callback)(ALLEGRO_PATH *path)) { database_callback = callback; }

char *glz_character_database_create(GLZ_DATABASE *database, int index, int flags)
{
    return database_create_one_preview(database, index, flags, &character_kind);
}

char *glz_level_database_create(GLZ_DATABASE *database, int index, int flags)
{
    return database_create_one_preview(database, index, flags, &level_kind);
}

namespace {

// The entry of `database` whose preview is `preview_path`, made again when
// it was not remade yet in this run; true when it was.
bool remake_preview(GLZ_DATABASE *database, const char *preview_path, const PREVIEW_KIND *kind)
{
    for (int i = 0; database && i < database->entries; i++) {
        GLZ_DATABASE_ENTRY *entry = database->entry[i];
        if (!entry || !entry->preview || strcmp(entry->preview, preview_path) != 0)
            continue;
        if (entry->remade)
            return false;
        entry->remade = true;
        // Made over a menu: no loading screen.
        GLZ_PREVIEW_PROGRESS progress = glz_get_preview_progress_callback();
        glz_set_preview_progress_callback(NULL);
        bool made = kind->create(al_path_cstr(entry->path, '/'), entry->preview);
        glz_set_preview_progress_callback(progress);
        return made;
    }
    return false;
}

// Loads the preview, remaking it once when it does not load.
template <typename T>
T *load_or_remake(const char *preview_path, T *(*load)(const char *), GLZ_DATABASE *database, const PREVIEW_KIND *kind)
{
    if (!preview_path)
        return NULL;
    T *preview = load(preview_path);
    if (!preview && remake_preview(database, preview_path, kind))
        preview = load(preview_path);
    return preview;
}

} // namespace

GLZ_CHARACTER_PREVIEW *glz_database_load_character_preview(const char *preview_path)
{
    return load_or_remake(preview_path, glz_load_character_preview, glz_character_database, &character_kind);
}

GLZ_LEVEL_PREVIEW *glz_database_load_level_preview(const char *preview_path)
{
    return load_or_remake(preview_path, glz_load_level_preview, glz_level_database, &level_kind);
}

bool glz_build_level_database(void)
{
    GLZ_DATABASE *database = build_content_database("levels", ".zql", ".zwl", "levels.ini", &level_kind);
    if (!database)
        return false;
    replace_database(&glz_level_database, database);
    // A configured level that is gone gives way to the first level there is.
    if (database->entries > 0 && glz_database_find_entry(database, glz_level_hash) < 0)
        glz_level_hash = database->entry[0]->checksum;
    return true;
}

bool glz_build_character_database(void)
{
    GLZ_DATABASE *database = build_content_database("characters", ".zqc", ".zwc", "characters.ini", &character_kind);
    if (!database)
        return false;
    replace_database(&glz_character_database, database);
    return true;
}

bool glz_build_music_database(void)
{
    std::vector<std::string> directories = {full_directory("data/music/bgm"), full_directory("data/levels")};
    if (kvf_data_path) {
        directories.push_back(user_path("music"));
        directories.push_back(user_path("levels"));
    }
    const char *count_text = glz_config ? al_get_config_value(glz_config, "Music", "Locations") : NULL;
    long count = count_text ? strtol(count_text, NULL, 10) : 0;
    if (count > GLZ_DATABASE_MAX_MUSIC_LOCATIONS)
        count = GLZ_DATABASE_MAX_MUSIC_LOCATIONS;
    for (long i = 1; i <= count; i++) {
        char key[32];
        snprintf(key, sizeof(key), "Location %ld", i);
        const char *location = al_get_config_value(glz_config, "Music", key);
        if (location && *location)
            directories.push_back(full_directory(location));
    }
    GLZ_DATABASE *database = build_plain_database(directories, {".ogg", ".flac", ".it", ".s3m", ".mod"});
    if (!database)
        return false;
    replace_database(&glz_music_database, database);
    return true;
}

bool glz_build_demo_database(void)
{
    std::vector<std::string> directories = {full_directory("data/demos")};
    if (kvf_data_path)
        directories.push_back(user_path("replays"));
    GLZ_DATABASE *database = build_plain_database(directories, {".zqr"});
    if (!database)
        return false;
    replace_database(&glz_demo_database, database);
    return true;
}
