// kvnet/base.h: the master-server client's core: its tunables, the escaped
// argument list, the HTTP GET request and the parser of the line-based reply.
// Programs include kvnet/kvnet.h.
#pragma once

#include <stddef.h>

#include <atomic>

// ---- tunables (every constant of the client lives here) ----
#define KVNET_MAX_ARGUMENTS      256                        // name=value pairs per request
#define KVNET_REPLY_BLOCK        4096                       // the reply buffer grows in steps of this size
#define KVNET_MAX_REPLY_SIZE     (1 << 20)                  // a longer reply body fails the request
#define KVNET_MAX_FIELD_SLOTS    (1 << 20)                  // entries times the widest entry's fields; more is no reply
#define KVNET_DEFAULT_TIMEOUT_MS 10000L                     // whole-transfer time limit
#define KVNET_ABORT_CHECK_MS     20                         // longest wait between two looks at a request's abort flag
#define KVNET_ELEMENT_NAME_SIZE  256                        // name part of kvnet_get_element's output
#define KVNET_MAX_SERVERS        256                        // entries kept in a server list
#define KVNET_URL_SIZE           1024                       // a server list's query address
#define KVNET_ID_SIZE            64                         // a server list's game id and version
#define KVNET_SERVER_NAME_SIZE   256                        // a listed server's name
#define KVNET_ADDRESS_SIZE       256                        // a listed server's host or address
#define KVNET_CAPACITY_SIZE      32                         // a listed server's capacity text
#define KVNET_KEY_SIZE           1024                       // the registration key
#define KVNET_QUERY_PATH         "/kvnet2/master/query.php" // server list requests
#define KVNET_POLL_PATH          "/kvnet2/master/poll.php"  // register, update, remove

// Query arguments, stored already URL-escaped, in the order they are sent.
typedef struct KVNET_ARGUMENTS {
    char *name[KVNET_MAX_ARGUMENTS];  // escaped argument names
    char *value[KVNET_MAX_ARGUMENTS]; // escaped values
    int count;                        // pairs in use, at most KVNET_MAX_ARGUMENTS
} KVNET_ARGUMENTS;

// One "name: value" line of a reply entry.
typedef struct KVNET_DATA_FIELD {
    char *name;  // field name; NULL for an unused field slot
    char *value; // field value; NULL for an unused field slot
} KVNET_DATA_FIELD;

// One block of field lines of a reply. The parser makes each entry one
// allocation holding the record, its field slots and their texts.
typedef struct KVNET_DATA_ENTRY {
    KVNET_DATA_FIELD *field; // room for `fields` fields (the longest entry's count)
    int fields;              // field slots; trailing ones may be unused
} KVNET_DATA_ENTRY;

// A parsed master-server reply.
typedef struct KVNET_DATA {
    char *text;               // header line, or the whole text of an error/ack reply
    KVNET_DATA_ENTRY **entry; // `entries` entries
    int entries;              // 0 for an error or acknowledgement reply
} KVNET_DATA;

// The reply body as the transfer collects it.
typedef struct KVNET_REPLY {
    char *text;      // zero-terminated body so far (a zero byte inside the body ends the text early)
    size_t length;   // body bytes received
    size_t capacity; // bytes allocated: the smallest multiple of KVNET_REPLY_BLOCK above length + 1
} KVNET_REPLY;

// ---- transfer time limit ----
// The limit applies to every later request from any thread; the default is
// KVNET_DEFAULT_TIMEOUT_MS. Values below 1 ms are raised to 1 ms.
void kvnet_set_timeout(long milliseconds);
long kvnet_get_timeout(void);

// ---- the calling thread's own limits ----
// Every later request made by the calling thread ends as a failure soon
// (within about KVNET_ABORT_CHECK_MS) after *abort becomes non-zero; NULL
// (the default) lets requests run to their time limit. The flag must outlive
// the requests made under it.
void kvnet_set_thread_abort(const std::atomic<int> *abort);
// A time limit for the calling thread's later requests in place of the
// shared one; 0 (the default) goes back to the shared limit.
void kvnet_set_thread_timeout(long milliseconds);

// ---- arguments ----
KVNET_ARGUMENTS *kvnet_create_arguments(void);
void kvnet_destroy_arguments(KVNET_ARGUMENTS *args);
// Appends the pair, each escaped the URL way (every byte except ASCII
// letters, digits and "-._~" becomes "%XX"): 1, or 0 when the list is full, an argument is
// NULL or memory runs out (nothing is appended then).
int kvnet_add_argument(KVNET_ARGUMENTS *args, const char *name, const char *value);

// ---- requests ----
// HTTP GET of url?name=value&...; the reply body as a zero-terminated buffer
// the caller frees with free(), or NULL when the request fails (no answer,
// time limit, abort, a status other than 2xx (redirects are never followed
// and their bodies are no answer), body above KVNET_MAX_REPLY_SIZE).
char *kvnet_get_raw_data(const char *url, const KVNET_ARGUMENTS *args);
// Request and parse; NULL on failure.
KVNET_DATA *kvnet_get_data(const char *url, const KVNET_ARGUMENTS *args);
// The transfer's write callback: appends size * nmemb bytes to the
// KVNET_REPLY `userdata`, growing it to the next multiple of
// KVNET_REPLY_BLOCK strictly above length + n + 1 when that reaches the
// capacity. Returns the byte count, or 0 (ending the transfer) when memory
// runs out or the body would pass KVNET_MAX_REPLY_SIZE.
size_t kvnet_internal_write_function(char *ptr, size_t size, size_t nmemb, void *userdata);

// ---- replies ----
KVNET_DATA *kvnet_get_data_from_string(const char *text);
void kvnet_destroy_data(KVNET_DATA *data);
void kvnet_destroy_data_entry(KVNET_DATA_ENTRY *entry);
// Value of the first field `name` of entry `entry`, or NULL.
const char *kvnet_get_data_entry_field(const KVNET_DATA *data, int entry, const char *name);
// For a text "Error" + two separators + message: the message; otherwise NULL.
const char *kvnet_get_error(const KVNET_DATA *data);
// Splits a field line: the name into out[0..255], the value from out[256]
// (both truncated and terminated). 1 for a field line, 0 for a line without
// ":" or an output smaller than KVNET_ELEMENT_NAME_SIZE + 1 bytes.
int kvnet_get_element(const char *line, char *out, size_t length);

// ---- text helpers ----
// Copies at most size - 1 bytes and always terminates dst (size > 0).
void kvnet_strcpy(char *dst, const char *src, size_t size);
// The next complete CR LF line from text[*pos] as a malloc'd text without the
// CR LF; *pos moves past the CR LF. NULL when no complete line remains.
char *kvnet_read_line(const char *text, size_t *pos);
// As kvnet_read_line, into out (truncated to size - 1 bytes). 1, or 0 when
// no complete line remains.
int kvnet_get_line(const char *text, size_t *pos, char *out, size_t size);
