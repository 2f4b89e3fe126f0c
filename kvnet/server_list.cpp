// kvnet/server_list.cpp: the public server list (query path) and the
// registration, update and removal of a hosted server (poll path).
#include "kvnet/kvnet.h"
#include "kvf/utf8.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char kvnet_server_key[KVNET_KEY_SIZE];

// Copies src into a field of `size` bytes; false (dst untouched) when it
// does not fit, so an address is never cut short silently.
static bool kvnet_copy_whole(char *dst, const char *src, size_t size)
{
    if (!src || strlen(src) >= size)
        return false;
    kvnet_strcpy(dst, src, size);
    return true;
}

// A decimal port number; 0 for anything that is not one (empty, trailing
// junk, out of 0..65535).
static int kvnet_parse_port(const char *text)
{
    if (!text || !*text)
        return 0;
    char *end = NULL;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return 0;
    return (int)value;
}

// Builds an argument list from name/value pairs (count pairs); NULL when any
// pair cannot be added.
static KVNET_ARGUMENTS *kvnet_make_arguments(const char *const *pairs, int count)
{
    KVNET_ARGUMENTS *args = kvnet_create_arguments();
    if (!args)
        return NULL;
    for (int i = 0; i < count; i++) {
        if (!kvnet_add_argument(args, pairs[2 * i], pairs[2 * i + 1])) {
            kvnet_destroy_arguments(args);
            return NULL;
        }
    }
    return args;
}

// Frees entry[0..count) of an entry array and clears the slots.
static void kvnet_free_entries(KVNET_SERVER_LIST_ENTRY **entry, int count)
{
    for (int i = 0; i < count && i < KVNET_MAX_SERVERS; i++) {
        free(entry[i]);
        entry[i] = NULL;
    }
}

void kvnet_clear_server_list(KVNET_SERVER_LIST *list)
{
    if (!list)
        return;
    kvnet_free_entries(list->entry, list->entries);
    list->entries = 0;
}

void kvnet_destroy_server_list(KVNET_SERVER_LIST *list)
{
    if (!list)
        return;
    kvnet_clear_server_list(list);
    free(list);
}

int kvnet_update_server_list_2(KVNET_SERVER_LIST *list)
{
    if (!list)
        return 0;
    const char *pairs[] = {"game", list->game, "version", list->version};
    KVNET_ARGUMENTS *args = kvnet_make_arguments(pairs, 2);
    if (!args)
        return 0;
    KVNET_DATA *data = kvnet_get_data(list->url, args);
    kvnet_destroy_arguments(args);
    if (!data)
        return 0;

    // Fill new records first, so a failed allocation keeps the old list.
    // Entries beyond KVNET_MAX_SERVERS are not kept.
    KVNET_SERVER_LIST_ENTRY *fresh[KVNET_MAX_SERVERS] = {};
    int count = data->entries < KVNET_MAX_SERVERS ? data->entries : KVNET_MAX_SERVERS;
    for (int i = 0; i < count; i++) {
        KVNET_SERVER_LIST_ENTRY *entry = (KVNET_SERVER_LIST_ENTRY *)calloc(1, sizeof(KVNET_SERVER_LIST_ENTRY));
        if (!entry) {
            kvnet_free_entries(fresh, i);
            kvnet_destroy_data(data);
            return 0;
        }
        const char *value;
        if ((value = kvnet_get_data_entry_field(data, i, "name")))
            kvnet_strcpy(entry->name, value, sizeof(entry->name));
        kvf_utf8_sanitize(entry->name, sizeof(entry->name));
        if ((value = kvnet_get_data_entry_field(data, i, "ip")))
            kvnet_strcpy(entry->address, value, sizeof(entry->address));
        kvf_utf8_sanitize(entry->address, sizeof(entry->address));
        entry->port = kvnet_parse_port(kvnet_get_data_entry_field(data, i, "port"));
        if ((value = kvnet_get_data_entry_field(data, i, "capacity")))
            kvnet_strcpy(entry->capacity, value, sizeof(entry->capacity));
        kvf_utf8_sanitize(entry->capacity, sizeof(entry->capacity));
        value = kvnet_get_data_entry_field(data, i, "private");
        entry->is_private = value && strcmp(value, "true") == 0;
        fresh[i] = entry;
    }
    kvnet_destroy_data(data);

    kvnet_clear_server_list(list);
    memcpy(list->entry, fresh, sizeof(fresh));
    list->entries = count;
    return 1;
}

KVNET_SERVER_LIST *kvnet_get_server_list(const char *url, const char *game, const char *version)
{
    KVNET_SERVER_LIST *list = (KVNET_SERVER_LIST *)calloc(1, sizeof(KVNET_SERVER_LIST));
    if (!list)
        return NULL;
    if (!kvnet_copy_whole(list->url, url, sizeof(list->url)) ||
        !kvnet_copy_whole(list->game, game, sizeof(list->game)) ||
        !kvnet_copy_whole(list->version, version, sizeof(list->version)) || !kvnet_update_server_list_2(list)) {
        kvnet_destroy_server_list(list);
        return NULL;
    }
    return list;
}

char *kvnet_register_server(const char *url, int port, const char *game, const char *version, const char *name,
                            const char *password, int no_poll)
{
    char port_text[16];
    snprintf(port_text, sizeof(port_text), "%d", port);
    const char *pairs[] = {"addServer", "1",     "port", port_text, "game",     game,
                           "version",   version, "name", name,      "password", password ? password : "",
                           "no_poll",   "1"};
    KVNET_ARGUMENTS *args = kvnet_make_arguments(pairs, no_poll ? 7 : 6);
    if (!args)
        return NULL;
    KVNET_DATA *data = kvnet_get_data(url, args);
    kvnet_destroy_arguments(args);
    if (!data)
        return NULL;
    kvnet_server_key[0] = '\0';
    const char *key = kvnet_get_data_entry_field(data, 0, "key");
    if (key)
        kvnet_strcpy(kvnet_server_key, key, sizeof(kvnet_server_key));
    kvnet_destroy_data(data);
    return kvnet_server_key;
}

// Sends a poll-path request and reports whether a reply parsed.
static int kvnet_poll(const char *url, const char *const *pairs, int count)
{
    KVNET_ARGUMENTS *args = kvnet_make_arguments(pairs, count);
    if (!args)
        return -1;
    KVNET_DATA *data = kvnet_get_data(url, args);
    kvnet_destroy_arguments(args);
    if (!data)
        return -1;
    kvnet_destroy_data(data);
    return 1;
}

int kvnet_update_server(const char *url, int port, const char *key, const char *capacity)
{
    char port_text[16];
    snprintf(port_text, sizeof(port_text), "%d", port);
    const char *pairs[] = {"pollServer", "1", "port", port_text, "key", key, "capacity", capacity};
    return kvnet_poll(url, pairs, 4);
}

int kvnet_unregister_server(const char *url, int port, const char *key)
{
    char port_text[16];
    snprintf(port_text, sizeof(port_text), "%d", port);
    const char *pairs[] = {"removeServer", "1", "port", port_text, "key", key};
    return kvnet_poll(url, pairs, 3);
}
