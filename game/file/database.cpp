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
// A warm start (stamps and previews unchanged) opens no content file: one
// cache lookup and one status call of the preview file per entry, beside the
// status the directory walk takes of each content file.
#include "game/file/database.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

GLZ_DATABASE *glz_level_database = NULL;
GLZ_DATABASE *glz_character_database = NULL;
GLZ_DATABASE *glz_music_database = NULL;
GLZ_DATABASE *glz_demo_database = NULL;
int glz_database_file_count = 0;

__attribute__((weak)) bool glz_regenerate_cache = false;
__attribute__((weak)) uint32_t glz_level_hash = 0;
__attribute__((weak)) ALLEGRO_CONFIG *glz_config = NULL;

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

typedef void (*WALK_VISIT)(const std::string &path, const FILE_STATUS *status, void *data);

bool extension_matches(const char *name, const char *extension)
{
    const char *dot = strrchr(name, '.');
    return dot && extension && strcmp(dot, extension) == 0;
}

// Walks `directory` depth first in reading order, visiting every file with
// the extension. Returns false when `directory` itself cannot be read.
bool walk_directory(const std::string &directory, const char *extension, bool want_status, int depth,
                    std::vector<WALKED_DIRECTORY> *walked, WALK_VISIT visit, void *data)
{
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return false;
    struct stat st;
    if (fstat(dirfd(dir), &st) == 0) {
        for (const WALKED_DIRECTORY &w : *walked) {
            if (w.device == st.st_dev && w.inode == st.st_ino) {
                closedir(dir);
                return true;
            }
        }
        walked->push_back({st.st_dev, st.st_ino});
    }
    struct dirent *item;
    while ((item = readdir(dir)) != NULL) {
        const char *name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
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
        std::string path = directory + "/" + name;
        if (type == DT_DIR) {
            if (depth < GLZ_DATABASE_MAX_DEPTH)
                walk_directory(path, extension, want_status, depth + 1, walked, visit, data);
        } else if (type == DT_REG && extension_matches(name, extension)) {
            if (want_status && !status.known && fstatat(dirfd(dir), name, &st, 0) == 0)
                status_from_stat(&status, &st);
            visit(path, &status, data);
        }
    }
    closedir(dir);
    return true;
}

// The directory as a full path without a trailing "/": relative names are
// taken from the working directory, so that the cache of one installation
// never answers for another sharing the same user directory.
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

void count_visit(const std::string &, const FILE_STATUS *, void *)
{
    glz_database_file_count++;
}

typedef struct ADD_WALK {
    GLZ_DATABASE *database;
    int flags;
} ADD_WALK;

GLZ_DATABASE_ENTRY *add_entry(GLZ_DATABASE *database, const char *path, const FILE_STATUS *status, int flags);

void add_visit(const std::string &path, const FILE_STATUS *status, void *data)
{
    ADD_WALK *walk = (ADD_WALK *)data;
    GLZ_DATABASE_ENTRY *entry = add_entry(walk->database, path.c_str(), status, walk->flags);
    if (entry && database_callback)
        database_callback(entry->path);
}

// A path can name a cache section only when it cannot break the INI lines.
bool section_safe(const char *path)
{
    return !strpbrk(path, "\r\n]");
}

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

void format_stamp(char *buffer, size_t size, const FILE_STATUS *status)
{
    snprintf(buffer, size, "%lld %lld %ld", status->size, status->mtime, status->nanoseconds);
}

uint32_t compute_checksum(const char *path)
{
    return (uint32_t)kvf_checksum_file(path);
}

GLZ_DATABASE_ENTRY *add_entry(GLZ_DATABASE *database, const char *path, const FILE_STATUS *status, int flags)
{
    if (!database || !path || database->entries >= database->capacity)
        return NULL;
    GLZ_DATABASE_ENTRY *entry = (GLZ_DATABASE_ENTRY *)calloc(1, sizeof(GLZ_DATABASE_ENTRY));
    if (!entry)
        return NULL;
    entry->path = al_create_path(path);
    if (!entry->path) {
        free(entry);
        return NULL;
    }
    if (!(flags & GLZ_DATABASE_FLAG_NO_CHECKSUM)) {
        if (database->config && section_safe(path)) {
            FILE_STATUS own = {false, 0, 0, 0};
            if (!status || !status->known) {
                struct stat st;
                if (stat(path, &st) == 0)
                    status_from_stat(&own, &st);
                status = &own;
            }
            char stamp[96];
            format_stamp(stamp, sizeof(stamp), status);
            const char *stored = glz_get_checksum_cache_value(database->config, path, GLZ_DATABASE_KEY_STAMP);
            bool fresh = status->known && stored && strcmp(stored, stamp) == 0;
            if (!fresh ||
                !parse_checksum(glz_get_checksum_cache_value(database->config, path, GLZ_DATABASE_KEY_CHECKSUM),
                                &entry->checksum)) {
                entry->checksum = compute_checksum(path);
                char text[32];
                snprintf(text, sizeof(text), "%lu", (unsigned long)entry->checksum);
                glz_set_checksum_cache_value(database->config, path, GLZ_DATABASE_KEY_CHECKSUM, text);
                glz_set_checksum_cache_value(database->config, path, GLZ_DATABASE_KEY_STAMP, status->known ? stamp : "");
                // A new sum names another preview file; its size is not known yet.
                glz_remove_checksum_cache_key(database->config, path, GLZ_DATABASE_KEY_PREVIEW_SIZE);
            }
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
    const char *directory;                         // subdirectory of the preview cache
    int size;                                      // bytes of the returned path string
    bool (*create)(const char *content, const char *preview); // builds the preview file
    bool (*check)(const char *preview);            // reads it through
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

const PREVIEW_KIND character_kind = {"characters", GLZ_DATABASE_CHARACTER_PATH_SIZE,
                                     glz_create_character_preview_from_character, check_character_preview};
const PREVIEW_KIND level_kind = {"levels", GLZ_DATABASE_LEVEL_PATH_SIZE, glz_create_level_preview_from_level,
                                 check_level_preview};

// Where one kind's preview files go: the directory's text (ending in "/")
// and, while a builder runs, the directory held open so that each preview's
// status is taken relative to it.
typedef struct PREVIEW_PLACE {
    std::string directory; // "<user data>/preview_cache/<kind>/"
    int fd;                // the directory opened, or -1
} PREVIEW_PLACE;

bool preview_place(const PREVIEW_KIND *kind, bool open_directory, PREVIEW_PLACE *place)
{
    place->fd = -1;
    ALLEGRO_PATH *path = preview_directory(kind->directory);
    if (!path)
        return false;
    place->directory = al_path_cstr(path, '/');
    al_destroy_path(path);
    if (open_directory)
        place->fd = open(place->directory.c_str(), O_RDONLY | O_DIRECTORY);
    return true;
}

bool preview_status(const PREVIEW_PLACE *place, const char *name, const char *full, struct stat *st)
{
    if (place->fd >= 0)
        return fstatat(place->fd, name, st, 0) == 0;
    return stat(full, st) == 0;
}

// True when the preview file exists and is known good: of the size recorded
// when it was last found good, or read through now without fault.
bool preview_usable(GLZ_DATABASE *database, const char *section, const PREVIEW_PLACE *place, const char *name,
                    const char *preview, const PREVIEW_KIND *kind)
{
    struct stat st;
    if (!preview_status(place, name, preview, &st) || !S_ISREG(st.st_mode))
        return false;
    char size[32];
    snprintf(size, sizeof(size), "%lld", (long long)st.st_size);
    bool cached = database->config && section;
    if (cached) {
        const char *stored = glz_get_checksum_cache_value(database->config, section, GLZ_DATABASE_KEY_PREVIEW_SIZE);
        if (stored && strcmp(stored, size) == 0)
            return true;
    }
    if (!kind->check(preview))
        return false;
    if (cached)
        glz_set_checksum_cache_value(database->config, section, GLZ_DATABASE_KEY_PREVIEW_SIZE, size);
    return true;
}

void record_preview_size(GLZ_DATABASE *database, const char *section, const char *preview)
{
    struct stat st;
    if (!database->config || !section || stat(preview, &st) != 0)
        return;
    char size[32];
    snprintf(size, sizeof(size), "%lld", (long long)st.st_size);
    glz_set_checksum_cache_value(database->config, section, GLZ_DATABASE_KEY_PREVIEW_SIZE, size);
}

char *database_create_preview(GLZ_DATABASE *database, int index, int flags, const PREVIEW_KIND *kind,
                              const PREVIEW_PLACE *place)
{
    if (!database || index < 0 || index >= database->entries || !database->entry[index])
        return NULL;
    GLZ_DATABASE_ENTRY *entry = database->entry[index];
    char name[32];
    snprintf(name, sizeof(name), "%lu" GLZ_DATABASE_PREVIEW_EXTENSION, (unsigned long)entry->checksum);
    size_t length = place->directory.size() + strlen(name);
    if (length >= (size_t)kind->size)
        return NULL;
    char *result = (char *)malloc((size_t)kind->size);
    if (!result)
        return NULL;
    snprintf(result, (size_t)kind->size, "%s%s", place->directory.c_str(), name);
    const char *content = al_path_cstr(entry->path, '/');
    const char *section = section_safe(content) ? content : NULL;
    bool ready = !(flags & GLZ_DATABASE_FLAG_REGENERATE) &&
                 preview_usable(database, section, place, name, result, kind);
    if (!ready) {
        if (!kind->create(content, result)) {
            free(result);
            return NULL;
        }
        record_preview_size(database, section, result);
    }
    return result;
}

char *database_create_one_preview(GLZ_DATABASE *database, int index, int flags, const PREVIEW_KIND *kind)
{
    PREVIEW_PLACE place;
    if (!preview_place(kind, false, &place))
        return NULL;
    return database_create_preview(database, index, flags, kind, &place);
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

void make_preview_directory(const char *kind)
{
    ALLEGRO_PATH *path = preview_directory(kind);
    if (!path)
        return;
    al_make_directory(al_path_cstr(path, '/'));
    al_destroy_path(path);
}

// Levels and characters: install and user directories, two extensions each,
// a checksum cache and one preview per entry.
GLZ_DATABASE *build_content_database(const char *kind, const char *extension, const char *legacy_extension,
                                     const char *cache, const PREVIEW_KIND *preview_kind)
{
    if (!kvf_data_path)
        return NULL;
    std::string install = std::string("data/") + kind;
    std::string directories[2] = {full_directory(install.c_str()), user_path(kind)};
    int capacity = 0;
    for (const std::string &d : directories) {
        capacity += glz_database_count_files(d.c_str(), extension, 0);
        capacity += glz_database_count_files(d.c_str(), legacy_extension, 0);
    }
    int regenerate = glz_regenerate_cache ? GLZ_DATABASE_FLAG_REGENERATE : 0;
    GLZ_DATABASE *database = glz_create_database(user_path(cache).c_str(), capacity, regenerate);
    if (!database)
        return NULL;
    for (const std::string &d : directories) {
        glz_database_add_files(database, d.c_str(), extension, 0);
        glz_database_add_files(database, d.c_str(), legacy_extension, 0);
    }
    make_preview_directory(preview_kind->directory);
    PREVIEW_PLACE place;
    if (preview_place(preview_kind, true, &place)) {
        for (int i = 0; i < database->entries; i++)
            database->entry[i]->preview = database_create_preview(database, i, regenerate, preview_kind, &place);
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
    int capacity = 0;
    for (const std::string &d : directories) {
        for (const char *e : extensions)
            capacity += glz_database_count_files(d.c_str(), e, 0);
    }
    GLZ_DATABASE *database = glz_create_database(NULL, capacity, 0);
    if (!database)
        return NULL;
    for (const std::string &d : directories) {
        for (const char *e : extensions)
            glz_database_add_files(database, d.c_str(), e, GLZ_DATABASE_FLAG_NO_CHECKSUM);
    }
    return database;
}

void replace_database(GLZ_DATABASE **slot, GLZ_DATABASE *database)
{
    if (*slot)
        glz_destroy_database(*slot);
    *slot = database;
}

} // namespace

// ---- checksum cache files ----

namespace {

std::string trimmed(const std::string &text, size_t from, size_t to)
{
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        from++;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t' || text[to - 1] == '\r'))
        to--;
    return text.substr(from, to - from);
}

GLZ_CHECKSUM_SECTION *find_section(const GLZ_CHECKSUM_CACHE *cache, const char *name)
{
    if (!cache || !name)
        return NULL;
    auto found = cache->index.find(name);
    if (found == cache->index.end())
        return NULL;
    return const_cast<GLZ_CHECKSUM_SECTION *>(&cache->section[found->second]);
}

GLZ_CHECKSUM_SECTION *add_section(GLZ_CHECKSUM_CACHE *cache, const std::string &name)
{
    auto found = cache->index.find(name);
    if (found != cache->index.end())
        return &cache->section[found->second];
    cache->index[name] = cache->section.size();
    cache->section.push_back({name, {}});
    return &cache->section.back();
}

} // namespace

GLZ_CHECKSUM_CACHE *glz_create_checksum_cache(void)
{
    return new (std::nothrow) GLZ_CHECKSUM_CACHE();
}

void glz_destroy_checksum_cache(GLZ_CHECKSUM_CACHE *cache)
{
    delete cache;
}

GLZ_CHECKSUM_CACHE *glz_load_checksum_cache(const char *path)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    std::string text;
    char buffer[16384];
    size_t n;
    while ((n = al_fread(file, buffer, sizeof(buffer))) > 0)
        text.append(buffer, n);
    bool failed = al_ferror(file);
    al_fclose(file);
    GLZ_CHECKSUM_CACHE *cache = failed ? NULL : glz_create_checksum_cache();
    if (!cache)
        return NULL;
    GLZ_CHECKSUM_SECTION *section = add_section(cache, ""); // keys before any section
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trimmed(text, at, end);
        at = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close != std::string::npos && close > 0)
                section = add_section(cache, line.substr(1, close - 1));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = trimmed(line, 0, equals);
        std::string value = trimmed(line, equals + 1, line.size());
        bool replaced = false;
        for (auto &pair : section->key) {
            if (pair.first == key) {
                pair.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            section->key.push_back({key, value});
    }
    return cache;
}

bool glz_save_checksum_cache(const GLZ_CHECKSUM_CACHE *cache, const char *path)
{
    if (!cache || !path)
        return false;
    std::string text;
    for (const GLZ_CHECKSUM_SECTION &section : cache->section) {
        if (section.key.empty())
            continue;
        if (!section.name.empty())
            text += "[" + section.name + "]\n";
        for (const auto &pair : section.key)
            text += pair.first + "=" + pair.second + "\n";
    }
    ALLEGRO_FILE *file = al_fopen(path, "wb");
    if (!file)
        return false;
    bool ok = al_fwrite(file, text.data(), text.size()) == text.size();
    return al_fclose(file) && ok;
}

const char *glz_get_checksum_cache_value(const GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key)
{
    const GLZ_CHECKSUM_SECTION *s = find_section(cache, section);
    if (!s || !key)
        return NULL;
    for (const auto &pair : s->key) {
        if (pair.first == key)
            return pair.second.c_str();
    }
    return NULL;
}

void glz_set_checksum_cache_value(GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key,
                                  const char *value)
{
    if (!cache || !section || !key || !value)
        return;
    GLZ_CHECKSUM_SECTION *s = add_section(cache, section);
    for (auto &pair : s->key) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    s->key.push_back({key, value});
}

void glz_remove_checksum_cache_key(GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key)
{
    GLZ_CHECKSUM_SECTION *s = find_section(cache, section);
    if (!s || !key)
        return;
    for (size_t i = 0; i < s->key.size(); i++) {
        if (s->key[i].first == key) {
            s->key.erase(s->key.begin() + (long)i);
            return;
        }
    }
}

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
        if (database->filename[0])
            glz_save_checksum_cache(database->config, database->filename);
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
    std::vector<WALKED_DIRECTORY> walked;
    walk_directory(full_directory(directory), extension, false, 0, &walked, count_visit, NULL);
    return glz_database_file_count;
}

bool glz_database_add_files(GLZ_DATABASE *database, const char *directory, const char *extension, int flags)
{
    if (!database)
        return false;
    ADD_WALK walk = {database, flags & ~GLZ_DATABASE_FLAG_RECURSIVE};
    std::vector<WALKED_DIRECTORY> walked;
    bool want_status = database->config && !(flags & GLZ_DATABASE_FLAG_NO_CHECKSUM);
    return walk_directory(full_directory(directory), extension, want_status, 0, &walked, add_visit, &walk);
}

GLZ_DATABASE_ENTRY *glz_database_add_file(GLZ_DATABASE *database, const char *path, int flags)
{
    return add_entry(database, path, NULL, flags);
}

int glz_database_find_entry(const GLZ_DATABASE *database, uint32_t checksum)
{
    for (int i = 0; database && i < database->entries; i++) {
        if (database->entry[i]->checksum == checksum)
            return i;
    }
    return -1;
}

void glz_set_database_callback(void (*callback)(ALLEGRO_PATH *path))
{
    database_callback = callback;
}

char *glz_character_database_create(GLZ_DATABASE *database, int index, int flags)
{
    return database_create_one_preview(database, index, flags, &character_kind);
}

char *glz_level_database_create(GLZ_DATABASE *database, int index, int flags)
{
    return database_create_one_preview(database, index, flags, &level_kind);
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
    GLZ_DATABASE *database =
        build_content_database("characters", ".zqc", ".zwc", "characters.ini", &character_kind);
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
