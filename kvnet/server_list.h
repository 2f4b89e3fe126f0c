// kvnet/server_list.h: the public server list and the registration, update
// and removal of a hosted server at the master server.
#pragma once

#include "kvnet/base.h"

// One listed server.
typedef struct KVNET_SERVER_LIST_ENTRY {
    char name[KVNET_SERVER_NAME_SIZE];  // server name
    char address[KVNET_ADDRESS_SIZE];   // host or address text
    int port;                           // port; 0 when missing or not a port number
    char capacity[KVNET_CAPACITY_SIZE]; // "%d/%d" players of slots, as the server last reported
    int is_private;                     // 1 when the master server says "true", else 0
} KVNET_SERVER_LIST_ENTRY;

// The list of public servers of one game and version.
typedef struct KVNET_SERVER_LIST {
    char url[KVNET_URL_SIZE];                          // address of the query path
    char game[KVNET_ID_SIZE];                          // game id sent as "game"
    char version[KVNET_ID_SIZE];                       // version sent as "version"
    KVNET_SERVER_LIST_ENTRY *entry[KVNET_MAX_SERVERS]; // listed servers
    int entries;                                       // listed servers in use
} KVNET_SERVER_LIST;

// Key of the last answered registration ("" when the reply had none).
extern char kvnet_server_key[KVNET_KEY_SIZE];

// A filled list, or NULL (nothing kept) when memory runs out, a text does
// not fit its field or the query fails.
KVNET_SERVER_LIST *kvnet_get_server_list(const char *url, const char *game, const char *version);
// Queries again and replaces the entries: 1, or 0 (the old entries kept)
// on failure or a NULL list.
int kvnet_update_server_list_2(KVNET_SERVER_LIST *list);
void kvnet_clear_server_list(KVNET_SERVER_LIST *list);
void kvnet_destroy_server_list(KVNET_SERVER_LIST *list);

// kvnet_server_key (possibly empty) or NULL when the request fails; a NULL
// password is sent empty; no_poll adds "no_poll=1".
char *kvnet_register_server(const char *url, int port, const char *game, const char *version, const char *name,
                            const char *password, int no_poll);
// 1 when a reply arrived and parsed (an error reply included), -1 otherwise.
int kvnet_update_server(const char *url, int port, const char *key, const char *capacity);
int kvnet_unregister_server(const char *url, int port, const char *key);
