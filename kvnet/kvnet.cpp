// kvnet/kvnet.cpp: escaped query arguments, the HTTP GET request through
// libcurl's easy interface, and the parser of the master server's replies.
#include "kvnet/kvnet.h"

#include <curl/curl.h>

#include <atomic>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static std::atomic<long> kvnet_timeout_ms(KVNET_DEFAULT_TIMEOUT_MS);
static thread_local const std::atomic<int> *kvnet_thread_abort_flag = NULL;
static thread_local long kvnet_thread_timeout_ms = 0;

void kvnet_set_thread_abort(const std::atomic<int> *abort) { kvnet_thread_abort_flag = abort; }

void kvnet_set_thread_timeout(long milliseconds) { kvnet_thread_timeout_ms = milliseconds < 0 ? 0 : milliseconds; }

// The time limit of a request made now by the calling thread.
static long kvnet_request_timeout(void)
{
    return kvnet_thread_timeout_ms > 0 ? kvnet_thread_timeout_ms : kvnet_get_timeout();
}

static bool kvnet_aborted(void) { return kvnet_thread_abort_flag && kvnet_thread_abort_flag->load() != 0; }

void kvnet_set_timeout(long milliseconds) { kvnet_timeout_ms.store(milliseconds < 1 ? 1 : milliseconds); }

long kvnet_get_timeout(void) { return kvnet_timeout_ms.load(); }

// ---- text helpers ----

void kvnet_strcpy(char *dst, const char *src, size_t size)
{
    if (!dst || size == 0)
        return;
    size_t n = 0;
    if (src) {
        while (n + 1 < size && src[n])
            n++;
        memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

// A malloc'd copy of `length` bytes of `src`, zero-terminated; NULL when
// memory runs out.
static char *kvnet_copy_span(const char *src, size_t length)
{
    char *out = (char *)malloc(length + 1);
    if (!out)
        return NULL;
    memcpy(out, src, length);
    out[length] = '\0';
    return out;
}

// The first CR LF in [from, end), or NULL. Reads only up to the match, so
// that a walk over a whole reply stays linear in it.
static const char *kvnet_find_crlf(const char *from, const char *end)
{
    while (from < end) {
        const char *cr = (const char *)memchr(from, '\r', (size_t)(end - from));
        if (!cr || cr + 1 >= end)
            return NULL;
        if (cr[1] == '\n')
            return cr;
        from = cr + 1;
    }
    return NULL;
}

// Length of the complete CR LF line starting at `line`, within a text that
// ends at `end`; false when the text ends before a CR LF.
static bool kvnet_line_length(const char *line, const char *end, size_t *length)
{
    const char *crlf = kvnet_find_crlf(line, end);
    if (!crlf)
        return false;
    *length = (size_t)(crlf - line);
    return true;
}

char *kvnet_read_line(const char *text, size_t *pos)
{
    size_t length;
    if (!text || !pos)
        return NULL;
    size_t text_length = strlen(text);
    if (*pos > text_length || !kvnet_line_length(text + *pos, text + text_length, &length))
        return NULL;
    char *line = kvnet_copy_span(text + *pos, length);
    if (line)
        *pos += length + 2;
    return line;
}

int kvnet_get_line(const char *text, size_t *pos, char *out, size_t size)
{
    size_t length;
    if (!text || !pos || !out || size == 0)
        return 0;
    size_t text_length = strlen(text);
    if (*pos > text_length || !kvnet_line_length(text + *pos, text + text_length, &length))
        return 0;
    size_t n = length < size - 1 ? length : size - 1;
    memcpy(out, text + *pos, n);
    out[n] = '\0';
    *pos += length + 2;
    return 1;
}

// ---- arguments ----

// URL escaping: every byte except ASCII letters, digits and "-._~" becomes
// "%" and two upper-case hexadecimal digits. Locale-independent on purpose.
static char *kvnet_escape(const char *text)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t n = strlen(text);
    if (n > (SIZE_MAX - 1) / 3)
        return NULL;
    char *out = (char *)malloc(n * 3 + 1);
    if (!out)
        return NULL;
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out[o++] = (char)c;
        } else {
            out[o++] = '%';
            out[o++] = hex[c >> 4];
            out[o++] = hex[c & 15];
        }
    }
    out[o] = '\0';
    return out;
}

KVNET_ARGUMENTS *kvnet_create_arguments(void) { return (KVNET_ARGUMENTS *)calloc(1, sizeof(KVNET_ARGUMENTS)); }

void kvnet_destroy_arguments(KVNET_ARGUMENTS *args)
{
    if (!args)
        return;
    for (int i = 0; i < args->count && i < KVNET_MAX_ARGUMENTS; i++) {
        free(args->name[i]);
        free(args->value[i]);
    }
    free(args);
}

int kvnet_add_argument(KVNET_ARGUMENTS *args, const char *name, const char *value)
{
    if (!args || !name || !value || args->count < 0 || args->count >= KVNET_MAX_ARGUMENTS)
        return 0;
    char *escaped_name = kvnet_escape(name);
    char *escaped_value = kvnet_escape(value);
    if (!escaped_name || !escaped_value) {
        free(escaped_name);
        free(escaped_value);
        return 0;
    }
    args->name[args->count] = escaped_name;
    args->value[args->count] = escaped_value;
    args->count++;
    return 1;
}

// ---- request ----

size_t kvnet_internal_write_function(char *ptr, size_t size, size_t nmemb, void *userdata)
{
    KVNET_REPLY *reply = (KVNET_REPLY *)userdata;
    if (!reply || !reply->text)
        return 0;
    if (nmemb != 0 && size > SIZE_MAX / nmemb)
        return 0;
    size_t n = size * nmemb;
    // Bodies above the cap end the transfer with an error.
    if (n > (size_t)KVNET_MAX_REPLY_SIZE - reply->length)
        return 0;
    size_t need = reply->length + n + 1;
    if (need >= reply->capacity) {
        size_t capacity = (need / KVNET_REPLY_BLOCK + 1) * KVNET_REPLY_BLOCK;
        char *grown = (char *)realloc(reply->text, capacity);
        if (!grown)
            return 0;
        reply->text = grown;
        reply->capacity = capacity;
    }
    if (n)
        memcpy(reply->text + reply->length, ptr, n);
    reply->length += n;
    reply->text[reply->length] = '\0';
    return n;
}

// libcurl's global set-up, done once for all threads.
static bool kvnet_global_init(void)
{
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// url, then "?" or "&", escaped name, "=", escaped value for each argument;
// a malloc'd text or NULL.
static char *kvnet_build_address(const char *url, const KVNET_ARGUMENTS *args)
{
    int count = args ? args->count : 0;
    if (count < 0 || count > KVNET_MAX_ARGUMENTS)
        return NULL;
    size_t length = strlen(url);
    for (int i = 0; i < count; i++) {
        if (!args->name[i] || !args->value[i])
            return NULL;
        length += 2 + strlen(args->name[i]) + strlen(args->value[i]);
    }
    char *address = (char *)malloc(length + 1);
    if (!address)
        return NULL;
    size_t o = strlen(url);
    memcpy(address, url, o);
    for (int i = 0; i < count; i++) {
        size_t n = strlen(args->name[i]);
        size_t v = strlen(args->value[i]);
        address[o++] = i == 0 ? '?' : '&';
        memcpy(address + o, args->name[i], n);
        o += n;
        address[o++] = '=';
        memcpy(address + o, args->value[i], v);
        o += v;
    }
    address[o] = '\0';
    return address;
}

// The transfer's progress callback: a non-zero return ends the transfer
// with an error once the calling thread's abort flag is raised.
static int kvnet_progress(void *userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    (void)userdata;
    return kvnet_aborted() ? 1 : 0;
}

// Runs a set-up transfer to its end through a multi handle, looking at the
// abort flag at least every KVNET_ABORT_CHECK_MS (the easy interface may
// sleep a whole second between looks on a silent connection). True when
// the transfer completed without an error.
static bool kvnet_perform(CURL *curl)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return false;
    bool ok = false;
    if (curl_multi_add_handle(multi, curl) == CURLM_OK) {
        int running = 1;
        while (!kvnet_aborted()) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            if (!running) {
                int left = 0;
                CURLMsg *message;
                while ((message = curl_multi_info_read(multi, &left)) != NULL)
                    if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                        ok = message->data.result == CURLE_OK;
                break;
            }
            if (curl_multi_poll(multi, NULL, 0, KVNET_ABORT_CHECK_MS, NULL) != CURLM_OK)
                break;
        }
        curl_multi_remove_handle(multi, curl);
    }
    curl_multi_cleanup(multi);
    return ok;
}

char *kvnet_get_raw_data(const char *url, const KVNET_ARGUMENTS *args)
{
    if (!url || !kvnet_global_init() || kvnet_aborted())
        return NULL;
    KVNET_REPLY reply;
    reply.text = (char *)calloc(1, KVNET_REPLY_BLOCK);
    reply.length = 0;
    reply.capacity = KVNET_REPLY_BLOCK;
    if (!reply.text)
        return NULL;
    CURL *curl = curl_easy_init();
    char *address = curl ? kvnet_build_address(url, args) : NULL;
    if (!address) {
        if (curl)
            curl_easy_cleanup(curl);
        free(reply.text);
        return NULL;
    }

    // The game calls this from several threads: no signals (they would hit
    // any thread); plain HTTP only, since addresses carry no scheme; an HTTP
    // error status is a failed request, not a reply.
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, address) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "http") == CURLE_OK &&
#if LIBCURL_VERSION_NUM >= 0x075500
              curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
#else
              curl_easy_setopt(curl, CURLOPT_PROTOCOLS, (long)CURLPROTO_HTTP) == CURLE_OK &&
#endif
              curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kvnet_request_timeout()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              // A declared length above the cap fails before any body is read.
              curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, (long)KVNET_MAX_REPLY_SIZE) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, kvnet_internal_write_function) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, kvnet_progress) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (ok)
        ok = kvnet_perform(curl);
    // Only a 2xx status is an answer: a redirect's body (never followed) is not one.
    long status = 0;
    if (ok)
        ok = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 && status <= 299;
    curl_easy_cleanup(curl);
    free(address);
    if (!ok) {
        free(reply.text);
        return NULL;
    }
    return reply.text;
}

KVNET_DATA *kvnet_get_data(const char *url, const KVNET_ARGUMENTS *args)
{
    char *text = kvnet_get_raw_data(url, args);
    if (!text)
        return NULL;
    KVNET_DATA *data = kvnet_get_data_from_string(text);
    free(text);
    return data;
}

// ---- reply parser ----
//
// Reply format (every line ends with CR LF; the text ends at its first zero
// byte):
//   error reply   text of more than 4 characters beginning with "Error", or of
//                 at least 3 beginning with "ack": kept whole, no entries
//   header line   any text, kept as `text`
//   empty line    ends the header
//   entry         one or more field lines, then an empty line
//   field line    one leading character (ignored), the name up to the first
//                 ":", one separator character (ignored), the value to the
//                 end of the line
// The entry count is the number of CR LF CR LF sequences minus one (the
// header's); a text without any is no reply. Each empty line moves on to the
// next entry. Field lines before the first empty line (a header of several
// lines), lines without ":" and lines beyond the counted entries are dropped;
// a text after the last CR LF is ignored. Every entry has room for as many
// fields as the widest one; a reply whose entries times that width exceeds
// KVNET_MAX_FIELD_SLOTS is no reply.

// Splits a field line of `length` bytes into name and value spans; false
// when no ":" follows the leading character.
static bool kvnet_split_field(const char *line, size_t length, size_t *name_length, size_t *value_start,
                              size_t *value_length)
{
    if (length < 1)
        return false;
    const char *colon = (const char *)memchr(line + 1, ':', length - 1);
    if (!colon)
        return false;
    size_t c = (size_t)(colon - line);
    *name_length = c - 1;
    *value_start = c + 1 < length ? c + 2 : length;
    *value_length = length - *value_start;
    return true;
}

int kvnet_get_element(const char *line, char *out, size_t length)
{
    if (!line || !out || length < KVNET_ELEMENT_NAME_SIZE + 1)
        return 0;
    size_t n, vs, vn;
    if (!kvnet_split_field(line, strlen(line), &n, &vs, &vn)) {
        out[0] = '\0';
        out[KVNET_ELEMENT_NAME_SIZE] = '\0';
        return 0;
    }
    size_t value_room = length - KVNET_ELEMENT_NAME_SIZE - 1;
    if (n > KVNET_ELEMENT_NAME_SIZE - 1)
        n = KVNET_ELEMENT_NAME_SIZE - 1;
    if (vn > value_room)
        vn = value_room;
    memcpy(out, line + 1, n);
    out[n] = '\0';
    memcpy(out + KVNET_ELEMENT_NAME_SIZE, line + vs, vn);
    out[KVNET_ELEMENT_NAME_SIZE + vn] = '\0';
    return 1;
}

// An entry is one block with its field slots and texts (see the parser).
void kvnet_destroy_data_entry(KVNET_DATA_ENTRY *entry) { free(entry); }

void kvnet_destroy_data(KVNET_DATA *data)
{
    if (!data)
        return;
    if (data->entry) {
        for (int i = 0; i < data->entries; i++)
            kvnet_destroy_data_entry(data->entry[i]);
        free(data->entry);
    }
    free(data->text);
    free(data);
}

// Walks the lines after the header. Without `data` it only counts the field
// lines of each counted entry into `counts` and the bytes their texts need
// into `bytes`; with it, it stores them into each entry's own block, `bytes`
// then counting what is used of it.
static void kvnet_walk_fields(const char *body, const char *end, int entries, int *counts, size_t *bytes,
                              KVNET_DATA *data)
{
    long current = -1; // no entry before the first empty line
    const char *line = body;
    size_t length;
    while (line < end && kvnet_line_length(line, end, &length)) {
        size_t name_length, value_start, value_length;
        if (length == 0) {
            if (current < entries)
                current++;
        } else if (current >= 0 && current < entries &&
                   kvnet_split_field(line, length, &name_length, &value_start, &value_length)) {
            if (!data) {
                counts[current]++;
                bytes[current] += name_length + value_length + 2;
            } else {
                KVNET_DATA_ENTRY *entry = data->entry[current];
                int slot = counts[current];
                if (slot < entry->fields) {
                    char *texts = (char *)(entry->field + entry->fields) + bytes[current];
                    memcpy(texts, line + 1, name_length);
                    texts[name_length] = '\0';
                    memcpy(texts + name_length + 1, line + value_start, value_length);
                    texts[name_length + 1 + value_length] = '\0';
                    entry->field[slot].name = texts;
                    entry->field[slot].value = texts + name_length + 1;
                    bytes[current] += name_length + value_length + 2;
                    counts[current]++;
                }
            }
        }
        line += length + 2;
    }
}

KVNET_DATA *kvnet_get_data_from_string(const char *text)
{
    if (!text)
        return NULL;
    size_t text_length = strlen(text);
    if ((text_length > 4 && strncmp(text, "Error", 5) == 0) || (text_length >= 3 && strncmp(text, "ack", 3) == 0)) {
        KVNET_DATA *data = (KVNET_DATA *)calloc(1, sizeof(KVNET_DATA));
        if (!data)
            return NULL;
        data->text = kvnet_copy_span(text, text_length);
        if (!data->text) {
            free(data);
            return NULL;
        }
        return data;
    }

    // Count blocks: a CR LF followed by another CR LF ends one.
    const char *end = text + text_length;
    long blocks = 0;
    for (const char *p = text; (p = kvnet_find_crlf(p, end)) != NULL;) {
        if (p + 3 < end && p[2] == '\r' && p[3] == '\n') {
            blocks++;
            p += 4;
        } else {
            p += 2;
        }
    }
    if (blocks < 1 || blocks - 1 > (long)(INT32_MAX / 2))
        return NULL;
    int entries = (int)(blocks - 1);

    size_t header_length;
    if (!kvnet_line_length(text, end, &header_length))
        return NULL;
    const char *body = text + header_length + 2;

    KVNET_DATA *data = (KVNET_DATA *)calloc(1, sizeof(KVNET_DATA));
    int *counts = (int *)calloc((size_t)entries + 1, sizeof(int));
    size_t *bytes = (size_t *)calloc((size_t)entries + 1, sizeof(size_t));
    if (!data || !counts || !bytes) {
        free(data);
        free(counts);
        free(bytes);
        return NULL;
    }
    data->text = kvnet_copy_span(text, header_length);
    bool ok = data->text != NULL;

    // Every entry gets room for as many fields as the longest one.
    int capacity = 0;
    if (ok) {
        kvnet_walk_fields(body, end, entries, counts, bytes, NULL);
        for (int i = 0; i < entries; i++)
            if (counts[i] > capacity)
                capacity = counts[i];
        // One very wide entry among many empty ones would otherwise give
        // every entry that width: a reply of a few hundred kilobytes asking
        // for gigabytes.
        if ((unsigned long long)entries * (unsigned long long)capacity > KVNET_MAX_FIELD_SLOTS)
            ok = false;
        if (ok && entries > 0) {
            data->entry = (KVNET_DATA_ENTRY **)calloc((size_t)entries, sizeof(KVNET_DATA_ENTRY *));
            ok = data->entry != NULL;
        }
    }
    if (ok)
        data->entries = entries;
    // One block per entry: the record, its field slots and their texts, so
    // that a long reply costs few allocations.
    for (int i = 0; ok && i < entries; i++) {
        size_t size = sizeof(KVNET_DATA_ENTRY) + (size_t)capacity * sizeof(KVNET_DATA_FIELD) + bytes[i];
        KVNET_DATA_ENTRY *entry = (KVNET_DATA_ENTRY *)calloc(1, size);
        data->entry[i] = entry;
        if (!entry) {
            ok = false;
            break;
        }
        entry->field = capacity > 0 ? (KVNET_DATA_FIELD *)(entry + 1) : NULL;
        entry->fields = capacity;
    }
    if (ok) {
        memset(counts, 0, ((size_t)entries + 1) * sizeof(int));
        memset(bytes, 0, ((size_t)entries + 1) * sizeof(size_t));
        kvnet_walk_fields(body, end, entries, counts, bytes, data);
    }
    free(counts);
    free(bytes);
    if (!ok) {
        kvnet_destroy_data(data);
        return NULL;
    }
    return data;
}

const char *kvnet_get_data_entry_field(const KVNET_DATA *data, int entry, const char *name)
{
    if (!data || !name || entry < 0 || entry >= data->entries || !data->entry || !data->entry[entry])
        return NULL;
    const KVNET_DATA_ENTRY *e = data->entry[entry];
    for (int i = 0; i < e->fields; i++)
        if (e->field[i].name && e->field[i].value && strcmp(e->field[i].name, name) == 0)
            return e->field[i].value;
    return NULL;
}

const char *kvnet_get_error(const KVNET_DATA *data)
{
    if (!data || !data->text || strlen(data->text) < 8 || strncmp(data->text, "Error", 5) != 0)
        return NULL;
    return data->text + 7;
}
