// Player profiles: the list in memory, "glz.profiles" loaded only when whole
// and saved crash-safely.
#include "game/profile.h"
#include "kvf/kvf.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

GLZ_PROFILES glz_profiles;
bool glz_profiles_file_kept = false;
static char glz_profiles_kept_path[KVF_PATH_SIZE]; // the file glz_profiles_file_kept protects

#define GLZ_PROFILES_MAX_FILE_SIZE (4 + GLZ_PROFILE_RECORD_SIZE * GLZ_MAX_PROFILES)

static uint32_t glz_profile_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void glz_set_new_profile_entry(GLZ_PROFILES *profiles)
{
    GLZ_PROFILE *entry = &profiles->item[profiles->items];
    memset(entry->name, 0, sizeof(entry->name));
    snprintf(entry->name, sizeof(entry->name), "%s", GLZ_NEW_PROFILE_NAME);
}

// Parses a whole file image into `profiles`; false (nothing changed) unless
// the count is 0 to 255, the length is exactly that many records and every
// name ends in a zero byte.
static bool glz_parse_profiles(GLZ_PROFILES *profiles, const unsigned char *bytes, size_t size)
{
    if (size < 4)
        return false;
    int32_t count = (int32_t)glz_profile_u32(bytes);
    if (count < 0 || count > GLZ_MAX_PROFILES)
        return false;
    if (size != 4 + (size_t)count * GLZ_PROFILE_RECORD_SIZE)
        return false;
    for (int k = 0; k < count; k++) {
        const unsigned char *record = bytes + 4 + (size_t)k * GLZ_PROFILE_RECORD_SIZE;
        if (!memchr(record, 0, GLZ_PROFILE_NAME_SIZE))
            return false;
    }
    for (int k = 0; k < count; k++) {
        const unsigned char *record = bytes + 4 + (size_t)k * GLZ_PROFILE_RECORD_SIZE;
        GLZ_PROFILE *p = &profiles->item[k];
        memcpy(p->name, record, GLZ_PROFILE_NAME_SIZE);
        p->name[GLZ_PROFILE_NAME_SIZE - 1] = 0;
        kvf_utf8_sanitize(p->name, sizeof(p->name));
        const unsigned char *c = record + GLZ_PROFILE_NAME_SIZE;
        p->character = glz_profile_u32(c);
        p->wins = glz_profile_u32(c + 4);
        p->losses = glz_profile_u32(c + 8);
        p->games_played = glz_profile_u32(c + 12);
        p->shots = glz_profile_u32(c + 16);
        p->hits = glz_profile_u32(c + 20);
        p->times_hit = glz_profile_u32(c + 24);
    }
    profiles->items = count;
    glz_set_new_profile_entry(profiles);
    return true;
}

bool glz_load_profiles(GLZ_PROFILES *profiles, const char *path)
{
    glz_profiles_file_kept = false;
    if (!profiles || !path)
        return false;
    // Only a regular file is read: a FIFO or a device in its place is
    // refused at once (and kept, as an unreadable file is).
    int fd = kvf_open_regular(path, -1);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return false;
    FILE *fp = fd >= 0 ? fdopen(fd, "rb") : NULL;
    if (!fp && fd >= 0)
        close(fd);
    // One byte more than the largest valid file tells a longer one apart.
    static unsigned char bytes[GLZ_PROFILES_MAX_FILE_SIZE + 1];
    size_t size = 0;
    bool read_ok = false;
    if (fp) {
        size = fread(bytes, 1, sizeof(bytes), fp);
        read_ok = !ferror(fp);
        fclose(fp);
    }
    if (read_ok && glz_parse_profiles(profiles, bytes, size))
        return true;
    printf("Could not read %s: using the profile \"Guest\" and leaving the file unchanged.\n", path);
    glz_profiles_file_kept = true;
    snprintf(glz_profiles_kept_path, sizeof(glz_profiles_kept_path), "%s", path);
    return false;
}

bool glz_save_profiles(GLZ_PROFILES *profiles, const char *path)
{
    if (!profiles || !path)
        return false;
    if (glz_profiles_file_kept && strcmp(path, glz_profiles_kept_path) == 0) {
        printf("%s could not be read at start-up and is left unchanged.\n", path);
        return false;
    }
    int count = profiles->items;
    count = count < 0 ? 0 : count > GLZ_MAX_PROFILES ? GLZ_MAX_PROFILES : count;
    KVF_SAFE_FILE file;
    if (!kvf_safe_file_open(&file, path))
        return false;
    bool ok = kvf_write_i32(file.fp, count);
    for (int k = 0; k < count && ok; k++) {
        const GLZ_PROFILE *p = &profiles->item[k];
        char name[GLZ_PROFILE_NAME_SIZE];
        memcpy(name, p->name, sizeof(name));
        name[GLZ_PROFILE_NAME_SIZE - 1] = 0;
        const uint32_t counter[GLZ_PROFILE_COUNTERS] = {p->character, p->wins, p->losses,   p->games_played,
                                                        p->shots,     p->hits, p->times_hit};
        ok = kvf_write_bytes(file.fp, name, sizeof(name));
        for (int c = 0; c < GLZ_PROFILE_COUNTERS && ok; c++)
            ok = kvf_write_i32(file.fp, (int32_t)counter[c]);
    }
    if (!ok) {
        kvf_safe_file_abort(&file);
        return false;
    }
    return kvf_safe_file_commit(&file);
}

void glz_clear_profiles(GLZ_PROFILES *profiles)
{
    if (profiles)
        profiles->items = 0;
}

bool glz_add_profile(GLZ_PROFILES *profiles, const char *name)
{
    if (!profiles || profiles->items < 0 || profiles->items > GLZ_MAX_PROFILES - 1)
        return false;
    GLZ_PROFILE *p = &profiles->item[profiles->items];
    memset(p, 0, sizeof(*p));
    snprintf(p->name, sizeof(p->name), "%s", name ? name : "");
    kvf_utf8_sanitize(p->name, sizeof(p->name));
    profiles->items++;
    glz_set_new_profile_entry(profiles);
    return true;
}

char *glz_profiles_filename(char *buffer, int size)
{
    if (!kvf_data_path)
        return NULL;
    return kvf_get_filename(kvf_data_path, GLZ_PROFILES_FILE, buffer, size);
}
