// A fake master server for the client's tests: an HTTP/1.1 responder on
// 127.0.0.1 (a free port picked by the system) running on its own thread.
// In its normal mode it keeps a table of servers and answers list, register,
// update and remove the way the real service does; other modes misbehave on
// purpose. It logs the raw request target ("path?query") of every request,
// stops when asked and, whatever happens, by itself after its lifetime.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum FAKE_MASTER_MODE {
    FAKE_MASTER_NORMAL,     // stateful list / register / update / remove
    FAKE_MASTER_REFUSE,     // accept, then close without a word
    FAKE_MASTER_SILENT,     // read the request, never answer
    FAKE_MASTER_MANY,       // a list of 300 servers for any request
    FAKE_MASTER_HUGE,       // a 4 MiB body
    FAKE_MASTER_STATUS_500, // HTTP 500 whose body would parse as "ack"
    FAKE_MASTER_ERROR,      // "Error: ..." for every request
    FAKE_MASTER_BODY,       // the fixed body `body` with status `status` (malformed replies, redirects)
    FAKE_MASTER_ADD_ONLY,   // answers registrations as the normal mode does, holds every other request
};

// One server in the fake's table.
struct FAKE_MASTER_SERVER {
    std::string key, name, ip, port, capacity, is_private, game, version;
};

struct FAKE_MASTER {
    int listen_fd = -1;
    int port = 0;
    std::atomic<int> mode{FAKE_MASTER_NORMAL};
    std::atomic<bool> stop{false};
    std::thread thread;
    std::chrono::steady_clock::time_point deadline;
    std::mutex lock;                         // guards everything below
    std::string body;                        // reply of FAKE_MASTER_BODY
    int status = 200;                        // its HTTP status (a 3xx one comes with a Location)
    std::vector<std::string> log;            // raw request targets
    std::vector<FAKE_MASTER_SERVER> servers; // the table of normal mode
    int next_key = 1;

    ~FAKE_MASTER()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (listen_fd >= 0)
            close(listen_fd);
    }
};

static inline int fake_master_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static inline std::string fake_master_unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size() && fake_master_hex(s[i + 1]) >= 0 && fake_master_hex(s[i + 2]) >= 0) {
            out += (char)(fake_master_hex(s[i + 1]) * 16 + fake_master_hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

static inline std::map<std::string, std::string> fake_master_query(const std::string &query)
{
    std::map<std::string, std::string> args;
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos)
            args[fake_master_unescape(pair.substr(0, eq))] = fake_master_unescape(pair.substr(eq + 1));
        start = end + 1;
    }
    return args;
}

static inline std::string fake_master_entry_text(const FAKE_MASTER_SERVER &s)
{
    return "\tname: " + s.name + "\r\n\tip: " + s.ip + "\r\n\tport: " + s.port + "\r\n\tcapacity: " + s.capacity +
           "\r\n\tprivate: " + s.is_private + "\r\n\r\n";
}

// Normal mode: the answer to one request target. Status 404 for other paths.
static inline std::string fake_master_answer(FAKE_MASTER *m, const std::string &target, int *status)
{
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    auto args = fake_master_query(q == std::string::npos ? "" : target.substr(q + 1));
    std::lock_guard<std::mutex> hold(m->lock);
    *status = 200;
    if (path == "/kvnet2/master/query.php") {
        if (!args.count("game") || !args.count("version"))
            return "Error: missing game or version";
        std::string reply = "Server list\r\n\r\n";
        for (const auto &s : m->servers)
            if (s.game == args["game"] && s.version == args["version"])
                reply += fake_master_entry_text(s);
        return reply;
    }
    if (path != "/kvnet2/master/poll.php") {
        *status = 404;
        return "not found";
    }
    if (args["addServer"] == "1") {
        for (const char *need : {"port", "game", "version", "name", "password"})
            if (!args.count(need))
                return std::string("Error: missing ") + need;
        FAKE_MASTER_SERVER s;
        s.key = "key" + std::to_string(m->next_key++);
        s.name = args["name"];
        s.ip = "127.0.0.1";
        s.port = args["port"];
        s.capacity = "0/0";
        s.is_private = args["password"].empty() ? "false" : "true";
        s.game = args["game"];
        s.version = args["version"];
        m->servers.push_back(s);
        return "Server added\r\n\r\n\tkey: " + s.key + "\r\n\r\n";
    }
    for (size_t i = 0; i < m->servers.size(); i++) {
        FAKE_MASTER_SERVER &s = m->servers[i];
        if (s.key != args["key"] || s.port != args["port"])
            continue;
        if (args["pollServer"] == "1" && args.count("capacity")) {
            s.capacity = args["capacity"];
            return "ack";
        }
        if (args["removeServer"] == "1") {
            m->servers.erase(m->servers.begin() + (long)i);
            return "ack";
        }
    }
    return "Error: unknown server";
}

static inline void fake_master_send(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the client gave up
        sent += (size_t)n;
    }
}

static inline bool fake_master_over(FAKE_MASTER *m)
{
    return m->stop || std::chrono::steady_clock::now() >= m->deadline;
}

static inline void fake_master_handle(FAKE_MASTER *m, int fd)
{
    int mode = m->mode;
    if (mode == FAKE_MASTER_REFUSE)
        return;
    // Read the request head (at most 64 KiB, at most 5 s).
    std::string request;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        if (fake_master_over(m) || std::chrono::steady_clock::now() >= give_up)
            return;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return;
        request.append(buf, (size_t)n);
    }
    // "GET <target> HTTP/1.1"
    size_t a = request.find(' ');
    size_t b = a == std::string::npos ? a : request.find(' ', a + 1);
    std::string target = b == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
    {
        std::lock_guard<std::mutex> hold(m->lock);
        m->log.push_back(target);
    }
    int status = 200;
    std::string body;
    if (mode == FAKE_MASTER_ADD_ONLY)
        mode = target.find("addServer=1") != std::string::npos ? FAKE_MASTER_NORMAL : FAKE_MASTER_SILENT;
    switch (mode) {
    case FAKE_MASTER_SILENT:
        // Hold the connection until the client hangs up or the fake stops.
        while (!fake_master_over(m)) {
            struct pollfd p = {fd, POLLIN, 0};
            char buf[256];
            if (poll(&p, 1, 50) > 0 && recv(fd, buf, sizeof(buf), 0) <= 0)
                break;
        }
        return;
    case FAKE_MASTER_MANY:
        body = "Server list\r\n\r\n";
        for (int i = 0; i < 300; i++) {
            FAKE_MASTER_SERVER s{"",
                                 "server" + std::to_string(i),
                                 "10.0.0." + std::to_string(i % 250),
                                 "5566",
                                 "1/16",
                                 "false",
                                 "GLZ",
                                 "0.86"};
            body += fake_master_entry_text(s);
        }
        break;
    case FAKE_MASTER_HUGE: {
        // Built once per process: it is sent many times.
        static const std::string huge = [] {
            std::string text = "Server list\r\n\r\n";
            text.reserve(4u << 20);
            while (text.size() < (4u << 20))
                text += "\tname: filler filler filler filler filler filler filler filler\r\n";
            return text + "\r\n";
        }();
        std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(huge.size()) +
            "\r\nConnection: close\r\n\r\n";
        fake_master_send(fd, head);
        fake_master_send(fd, huge);
        return;
    }
    case FAKE_MASTER_STATUS_500:
        status = 500;
        body = "ack";
        break;
    case FAKE_MASTER_ERROR:
        body = "Error: the master server is closed";
        break;
    case FAKE_MASTER_BODY: {
        std::lock_guard<std::mutex> hold(m->lock);
        body = m->body;
        status = m->status;
        break;
    }
    default:
        body = fake_master_answer(m, target, &status);
        break;
    }
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Other") +
                       "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                       (status >= 300 && status < 400 ? "\r\nLocation: " + target : std::string()) +
                       "\r\nConnection: close\r\n\r\n";
    fake_master_send(fd, head + body);
}

static inline void fake_master_run(FAKE_MASTER *m)
{
    while (!fake_master_over(m)) {
        struct pollfd p = {m->listen_fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        int fd = accept(m->listen_fd, NULL, NULL);
        if (fd < 0)
            continue;
        fake_master_handle(m, fd);
        close(fd);
    }
}

// Starts listening on 127.0.0.1; false when no socket could be set up.
static inline bool fake_master_start(FAKE_MASTER *m, int mode, int lifetime_seconds = 60)
{
    // Loopback requests must never be routed through a proxy of the environment.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    m->mode = mode;
    m->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime_seconds);
    m->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (m->listen_fd < 0)
        return false;
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (bind(m->listen_fd, (struct sockaddr *)&addr, sizeof(addr)) != 0 || listen(m->listen_fd, 16) != 0 ||
        getsockname(m->listen_fd, (struct sockaddr *)&addr, &len) != 0)
        return false;
    m->port = ntohs(addr.sin_port);
    m->thread = std::thread(fake_master_run, m);
    return true;
}

// The address of `path` on the fake, in the scheme-less form the game uses.
static inline std::string fake_master_url(const FAKE_MASTER *m, const char *path)
{
    return "127.0.0.1:" + std::to_string(m->port) + path;
}

static inline std::vector<std::string> fake_master_log(FAKE_MASTER *m)
{
    std::lock_guard<std::mutex> hold(m->lock);
    return m->log;
}

static inline void fake_master_set_body(FAKE_MASTER *m, const std::string &body, int status = 200)
{
    std::lock_guard<std::mutex> hold(m->lock);
    m->body = body;
    m->status = status;
    m->mode = FAKE_MASTER_BODY;
}

// Requests the fake has logged so far.
static inline size_t fake_master_requests(FAKE_MASTER *m)
{
    std::lock_guard<std::mutex> hold(m->lock);
    return m->log.size();
}

static inline void fake_master_add(FAKE_MASTER *m, const FAKE_MASTER_SERVER &s)
{
    std::lock_guard<std::mutex> hold(m->lock);
    m->servers.push_back(s);
}

// A loopback port with nothing listening on it.
static inline int fake_master_closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (fd >= 0 && bind(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0 &&
        getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}
