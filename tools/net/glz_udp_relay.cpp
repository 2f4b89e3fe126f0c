// A lossy UDP relay on loopback, standing in for a real network between game
// processes on one machine (the kernel here has no traffic shaping):
//
//   glz_udp_relay --listen L --server S [--drop F] [--delay MIN MAX] [--seed N]
//
// Listens on 127.0.0.1:L and forwards every datagram to 127.0.0.1:S through
// one upstream socket per client address, so the server sees each client as
// a peer of its own, and the server's answers back to that client. In each
// direction a fraction F of the datagrams (default 0.1) is dropped and every
// other one is held for a uniform MIN to MAX milliseconds (default 50 to 100)
// before it goes on; datagrams leave in the order their delays give, so they
// may overtake each other as on a real network. Drops and delays come from a
// seeded generator of the relay's own, one stream per direction, so a run
// repeats. L may be 0: the first line printed names the port taken.
// Everything is bounded: clients, held datagrams, datagram size. SIGTERM or
// SIGINT ends it; it then prints, per direction, the delays it chose (least,
// tenth, middle, ninetieth hundredth and most, in whole milliseconds) and how
// late its loop sent them at worst, then its counts, and exits with 0.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define RELAY_MAX_CLIENTS    64               // client addresses served at once
#define RELAY_MAX_HELD       4096             // datagrams waiting for their delay
#define RELAY_MAX_DATAGRAM   4096             // bytes; ENet's largest datagram
#define RELAY_CLIENT_IDLE_US (30 * 1000000LL) // an idle client's slot may be taken after this
#define RELAY_MAX_DELAY_MS   10000
#define RELAY_STALL_US       1000000LL // a gap between the loop's turns reported as a stall

enum { TO_SERVER = 0, TO_CLIENT = 1, DIRECTIONS = 2 };

struct RelayCounts {
    long received;                         // datagrams read
    long dropped;                          // dropped on purpose (the loss fraction)
    long forwarded;                        // sent on after their delay
    long refused;                          // lost to a bound: held queue full, too large, no client slot, send failed
    long delays;                           // delays chosen (datagrams held)
    long delay_ms[RELAY_MAX_DELAY_MS + 1]; // how many of them were of each whole millisecond
    long long latest_us;                   // the most a datagram left after its due time
};

struct RelayClient {
    bool used;
    int generation;          // held datagrams of an earlier owner of the slot are discarded
    struct sockaddr_in from; // the client's address
    int upstream;            // socket connected to the server
    long long last_us;       // last datagram either way
};

struct RelayHeld {
    long long due_us;
    long long order; // arrival order, for equal due times
    int direction;
    int client;
    int generation;
    int size;
    unsigned char data[RELAY_MAX_DATAGRAM];
};

struct Relay {
    int listen_socket;
    struct sockaddr_in server;
    double drop;
    int delay_min_ms, delay_max_ms;
    uint64_t random[DIRECTIONS];
    RelayClient client[RELAY_MAX_CLIENTS];
    int clients_seen;
    RelayHeld held[RELAY_MAX_HELD];
    int heap[RELAY_MAX_HELD]; // indices into held, a min-heap by due time
    int heap_size;
    int free_list[RELAY_MAX_HELD];
    int free_count;
    long long arrivals;
    RelayCounts count[DIRECTIONS];
    long long last_turn_us;   // the loop's last turn (0: none yet)
    long long longest_gap_us; // its longest gap between turns
};

static volatile sig_atomic_t relay_stop = 0;

static void on_signal(int) { relay_stop = 1; }

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// splitmix64: small, fast and the same everywhere.
static uint64_t next_random(uint64_t *state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A uniform value in [0, 1).
static double next_unit(uint64_t *state) { return (double)(next_random(state) >> 11) / 9007199254740992.0; }

static bool held_earlier(const Relay *r, int a, int b)
{
    const RelayHeld *x = &r->held[a], *y = &r->held[b];
    return x->due_us < y->due_us || (x->due_us == y->due_us && x->order < y->order);
}

static void heap_push(Relay *r, int index)
{
    int at = r->heap_size++;
    r->heap[at] = index;
    while (at > 0) {
        int parent = (at - 1) / 2;
        if (!held_earlier(r, r->heap[at], r->heap[parent]))
            break;
        int t = r->heap[at];
        r->heap[at] = r->heap[parent];
        r->heap[parent] = t;
        at = parent;
    }
}

static int heap_pop(Relay *r)
{
    int top = r->heap[0];
    r->heap[0] = r->heap[--r->heap_size];
    int at = 0;
    for (;;) {
        int l = 2 * at + 1, rr = l + 1, best = at;
        if (l < r->heap_size && held_earlier(r, r->heap[l], r->heap[best]))
            best = l;
        if (rr < r->heap_size && held_earlier(r, r->heap[rr], r->heap[best]))
            best = rr;
        if (best == at)
            break;
        int t = r->heap[at];
        r->heap[at] = r->heap[best];
        r->heap[best] = t;
        at = best;
    }
    return top;
}

static int open_udp(const struct sockaddr_in *bind_to)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    if (bind_to && bind(s, (const struct sockaddr *)bind_to, sizeof(*bind_to)) < 0) {
        close(s);
        return -1;
    }
    return s;
}

static struct sockaddr_in loopback(int port)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

static bool same_address(const struct sockaddr_in *a, const struct sockaddr_in *b)
{
    return a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
}

static void release_client(Relay *r, int i)
{
    RelayClient *c = &r->client[i];
    if (c->upstream >= 0)
        close(c->upstream);
    c->upstream = -1;
    c->used = false;
    c->generation++;
}

// The slot of a client address, made on its first datagram; -1 when every
// slot is busy.
static int find_client(Relay *r, const struct sockaddr_in *from, long long now)
{
    int free_slot = -1, idle_slot = -1;
    for (int i = 0; i < RELAY_MAX_CLIENTS; i++) {
        RelayClient *c = &r->client[i];
        if (c->used && same_address(&c->from, from))
            return i;
        if (!c->used && free_slot < 0)
            free_slot = i;
        if (c->used && now - c->last_us > RELAY_CLIENT_IDLE_US &&
            (idle_slot < 0 || c->last_us < r->client[idle_slot].last_us))
            idle_slot = i;
    }
    int i = free_slot >= 0 ? free_slot : idle_slot;
    if (i < 0)
        return -1;
    if (r->client[i].used)
        release_client(r, i);
    struct sockaddr_in any = loopback(0);
    int s = open_udp(&any);
    if (s < 0)
        return -1;
    if (connect(s, (const struct sockaddr *)&r->server, sizeof(r->server)) < 0) {
        close(s);
        return -1;
    }
    RelayClient *c = &r->client[i];
    c->used = true;
    c->from = *from;
    c->upstream = s;
    c->last_us = now;
    r->clients_seen++;
    return i;
}

// One received datagram: dropped, refused or held for its delay.
static void take(Relay *r, int direction, int client, const unsigned char *data, int size, long long now)
{
    RelayCounts *n = &r->count[direction];
    n->received++;
    uint64_t *random = &r->random[direction];
    // Both draws happen for every datagram, so a run's drops do not depend
    // on the delays drawn before them, nor the other way round.
    bool drop = next_unit(random) < r->drop;
    double delay_unit = next_unit(random);
    if (drop) {
        n->dropped++;
        return;
    }
    if (size > RELAY_MAX_DATAGRAM || r->free_count == 0) {
        n->refused++;
        return;
    }
    int index = r->free_list[--r->free_count];
    RelayHeld *h = &r->held[index];
    long long span_us = (long long)(r->delay_max_ms - r->delay_min_ms) * 1000;
    h->due_us = now + (long long)r->delay_min_ms * 1000 + (long long)(delay_unit * (double)(span_us + 1));
    h->order = r->arrivals++;
    h->direction = direction;
    h->client = client;
    h->generation = r->client[client].generation;
    h->size = size;
    memcpy(h->data, data, (size_t)size);
    heap_push(r, index);
    long long delay_ms = (h->due_us - now) / 1000;
    if (delay_ms >= 0 && delay_ms <= RELAY_MAX_DELAY_MS) {
        n->delays++;
        n->delay_ms[delay_ms]++;
    }
}

// Sends every held datagram whose time has come, in due order.
static void release_due(Relay *r, long long now)
{
    while (r->heap_size > 0 && r->held[r->heap[0]].due_us <= now) {
        int index = heap_pop(r);
        RelayHeld *h = &r->held[index];
        RelayClient *c = &r->client[h->client];
        RelayCounts *n = &r->count[h->direction];
        if (now - h->due_us > n->latest_us)
            n->latest_us = now - h->due_us;
        ssize_t sent = -1;
        if (c->used && c->generation == h->generation) {
            if (h->direction == TO_SERVER)
                sent = send(c->upstream, h->data, (size_t)h->size, 0);
            else
                sent = sendto(r->listen_socket, h->data, (size_t)h->size, 0, (const struct sockaddr *)&c->from,
                              sizeof(c->from));
        }
        if (sent == h->size)
            n->forwarded++;
        else
            n->refused++;
        r->free_list[r->free_count++] = index;
    }
}

// Reads every datagram waiting on a socket. A datagram longer than the
// buffer arrives cut (MSG_TRUNC gives its real size) and is refused. Each is
// timed when it is read: one that came in while the loop ran would otherwise
// take an earlier time and leave before its least delay.
static void drain(Relay *r, int socket_fd, int direction, int client_hint)
{
    static unsigned char buffer[RELAY_MAX_DATAGRAM];
    for (int reads = 0; reads < 1024; reads++) {
        struct sockaddr_in from;
        socklen_t from_size = sizeof(from);
        ssize_t size = recvfrom(socket_fd, buffer, sizeof(buffer), MSG_TRUNC, (struct sockaddr *)&from, &from_size);
        if (size < 0)
            return; // EAGAIN, or an ICMP error of an earlier send: nothing to read now
        long long now = now_us();
        int client = client_hint;
        if (direction == TO_SERVER) {
            client = find_client(r, &from, now);
            if (client < 0) {
                r->count[direction].received++;
                r->count[direction].refused++;
                continue;
            }
        }
        r->client[client].last_us = now;
        take(r, direction, client, buffer, (int)size, now);
    }
}

// The delay of rank `at` (from 0) among the chosen ones, in sorted order.
static int delay_at(const RelayCounts *n, long at)
{
    long seen = 0;
    for (int ms = 0; ms <= RELAY_MAX_DELAY_MS; ms++) {
        seen += n->delay_ms[ms];
        if (seen > at)
            return ms;
    }
    return -1;
}

static void print_counts(const Relay *r)
{
    static const char *const name[DIRECTIONS] = {"to server", "to clients"};
    for (int d = 0; d < DIRECTIONS; d++) {
        const RelayCounts *n = &r->count[d];
        long last = n->delays > 0 ? n->delays - 1 : 0;
        printf("glz_udp_relay: %s: delays %ld, least %d, 10th %d, middle %d, 90th %d, most %d ms, late %lld ms\n",
               name[d], n->delays, delay_at(n, 0), delay_at(n, (long)(0.1 * (double)last)),
               delay_at(n, (long)(0.5 * (double)last)), delay_at(n, (long)(0.9 * (double)last)), delay_at(n, last),
               n->latest_us / 1000);
    }
    for (int d = 0; d < DIRECTIONS; d++) {
        const RelayCounts *n = &r->count[d];
        printf("glz_udp_relay: %s: received %ld, dropped %ld, forwarded %ld, refused %ld\n", name[d], n->received,
               n->dropped, n->forwarded, n->refused);
    }
    printf("glz_udp_relay: clients %d, still held %d, longest gap between turns %lld ms\n", r->clients_seen,
           r->heap_size, r->longest_gap_us / 1000);
    fflush(stdout);
}

static void usage(void)
{
    fprintf(stderr, "usage: glz_udp_relay --listen PORT --server PORT [--drop FRACTION] [--delay MIN_MS MAX_MS] "
                    "[--seed N]\n");
}

static bool parse_long(const char *s, long lo, long hi, long *out)
{
    char *end = NULL;
    errno = 0;
    long v = s ? strtol(s, &end, 10) : 0;
    if (!s || !*s || *end || errno || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

int main(int argc, char **argv)
{
    static Relay relay; // large: static storage
    Relay *r = &relay;
    long listen_port = -1, server_port = -1, min_ms = 50, max_ms = 100, seed = 1;
    double drop = 0.1;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool ok = true;
        if (!strcmp(a, "--listen") && i + 1 < argc)
            ok = parse_long(argv[++i], 0, 65535, &listen_port);
        else if (!strcmp(a, "--server") && i + 1 < argc)
            ok = parse_long(argv[++i], 1, 65535, &server_port);
        else if (!strcmp(a, "--delay") && i + 2 < argc) {
            ok = parse_long(argv[i + 1], 0, RELAY_MAX_DELAY_MS, &min_ms) &&
                 parse_long(argv[i + 2], min_ms, RELAY_MAX_DELAY_MS, &max_ms);
            i += 2;
        } else if (!strcmp(a, "--seed") && i + 1 < argc)
            ok = parse_long(argv[++i], 0, 0x7FFFFFFFL, &seed);
        else if (!strcmp(a, "--drop") && i + 1 < argc) {
            char *end = NULL;
            drop = strtod(argv[++i], &end);
            ok = end && !*end && drop >= 0.0 && drop <= 1.0;
        } else
            ok = false;
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (listen_port < 0 || server_port < 0) {
        usage();
        return 2;
    }
    r->drop = drop;
    r->delay_min_ms = (int)min_ms;
    r->delay_max_ms = (int)max_ms;
    r->random[TO_SERVER] = (uint64_t)seed;
    r->random[TO_CLIENT] = (uint64_t)seed ^ 0xA5A5A5A5A5A5A5A5ULL;
    r->server = loopback((int)server_port);
    for (int i = 0; i < RELAY_MAX_CLIENTS; i++)
        r->client[i].upstream = -1;
    for (int i = 0; i < RELAY_MAX_HELD; i++)
        r->free_list[i] = RELAY_MAX_HELD - 1 - i;
    r->free_count = RELAY_MAX_HELD;

    struct sockaddr_in here = loopback((int)listen_port);
    r->listen_socket = open_udp(&here);
    if (r->listen_socket < 0) {
        fprintf(stderr, "glz_udp_relay: cannot listen on 127.0.0.1:%ld: %s\n", listen_port, strerror(errno));
        return 1;
    }
    socklen_t size = sizeof(here);
    getsockname(r->listen_socket, (struct sockaddr *)&here, &size);

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_signal; // no SA_RESTART: poll returns at once
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    signal(SIGPIPE, SIG_IGN);

    printf("glz_udp_relay: listening on 127.0.0.1:%d, server 127.0.0.1:%ld, drop %.3f, delay %ld..%ld ms, seed %ld\n",
           ntohs(here.sin_port), server_port, drop, min_ms, max_ms, seed);
    fflush(stdout);

    struct pollfd fds[1 + RELAY_MAX_CLIENTS];
    int fd_client[1 + RELAY_MAX_CLIENTS];
    while (!relay_stop) {
        long long now = now_us();
        // A turn waits 100 ms at most: a gap of a second is this process
        // stalled, everything it holds late by as much. Said as it ends, so
        // that a lost connection can be told from one.
        if (r->last_turn_us > 0) {
            long long gap = now - r->last_turn_us;
            if (gap > r->longest_gap_us)
                r->longest_gap_us = gap;
            if (gap >= RELAY_STALL_US) {
                printf("glz_udp_relay: stall %lld ms\n", gap / 1000);
                fflush(stdout);
            }
        }
        r->last_turn_us = now;
        release_due(r, now);
        int n = 0;
        fds[n].fd = r->listen_socket;
        fds[n].events = POLLIN;
        fd_client[n++] = -1;
        for (int i = 0; i < RELAY_MAX_CLIENTS; i++) {
            if (!r->client[i].used)
                continue;
            fds[n].fd = r->client[i].upstream;
            fds[n].events = POLLIN;
            fd_client[n++] = i;
        }
        int timeout_ms = 100;
        if (r->heap_size > 0) {
            long long wait_us = r->held[r->heap[0]].due_us - now;
            timeout_ms = wait_us <= 0 ? 0 : (int)((wait_us + 999) / 1000);
            if (timeout_ms > 100)
                timeout_ms = 100;
        }
        int ready = poll(fds, (nfds_t)n, timeout_ms);
        if (ready <= 0)
            continue;
        for (int i = 0; i < n; i++) {
            if (!(fds[i].revents & (POLLIN | POLLERR)))
                continue;
            if (fd_client[i] < 0)
                drain(r, fds[i].fd, TO_SERVER, -1);
            else if (r->client[fd_client[i]].used && r->client[fd_client[i]].upstream == fds[i].fd)
                drain(r, fds[i].fd, TO_CLIENT, fd_client[i]);
        }
    }
    print_counts(r);
    for (int i = 0; i < RELAY_MAX_CLIENTS; i++) {
        if (r->client[i].used)
            release_client(r, i);
    }
    close(r->listen_socket);
    return 0;
}
