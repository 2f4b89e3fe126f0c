// Lock-step between real processes on loopback: one server and three clients,
// each its own process, with scripted input. Every client logs each frame it
// consumes (frame number, playing slots, their input and the shared generator
// afterwards); the logs must agree frame for frame. The run goes through the
// start, a pause and resume, a player leaving, a client losing its
// connection (it vanishes without a goodbye) and the end.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sorvik/sorvik.h"

static const char *GAME_NAME = "Glazwick v0.86";
static const int TICK_US = 4000;

static double now_seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int server_on_event(ENetEvent *event)
{
    // Lost connections are noticed within a second instead of ENet's default.
    if (event->type == ENET_EVENT_TYPE_CONNECT) {
        enet_peer_timeout(event->peer, 0, 500, 1000);
    }
    return 1;
}

static int run_server(int port)
{
    if (!sorvik_init()) {
        return 10;
    }
    SORVIK_SERVER *server = sorvik_create_server();
    SORVIK_GAME *game = sorvik_create_game(GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    sorvik_setup_game_controllers(game, 8, 0, 128);
    if (!sorvik_open_game_server(game, server, port, 32)) {
        return 11;
    }
    sorvik_set_server_global_callback(server, server_on_event);
    double start = now_seconds();
    int seen = 0;
    while (now_seconds() - start < 60) {
        sorvik_poll_server(server);
        sorvik_update_game_server(server, game);
        int connected = 0;
        for (int i = 0; i < server->max_clients; i++) {
            connected += server->client[i]->peer != NULL;
        }
        seen = seen > connected ? seen : connected;
        if (seen == 3 && connected == 0) {
            break;
        }
        usleep(TICK_US);
    }
    sorvik_close_server(server);
    sorvik_destroy_server(server);
    sorvik_destroy_game(game);
    sorvik_exit();
    return seen == 3 ? 0 : 12;
}

// Client side.
static SORVIK_GAME *game;
static SORVIK_CLIENT *client;
static int option[4];
static int setup_step[16];
static int in_match, paused, ended, refused;
static FILE *log_file;

static int on_game_message(SORVIK_MESSAGE *m)
{
    switch (m->type) {
    case SORVIK_GAME_MESSAGE_CHECK_ID:
        sorvik_watch_game(game);
        break;
    case SORVIK_GAME_MESSAGE_CHECK_ID_FAIL:
        refused = 1;
        break;
    case SORVIK_GAME_MESSAGE_START:
        sorvik_srand((uint32_t)option[0]);
        in_match = 1;
        fprintf(log_file, "start players=%d\n", game->player_count);
        break;
    case SORVIK_GAME_MESSAGE_PAUSE:
        paused = 1;
        fprintf(log_file, "pause\n");
        break;
    case SORVIK_GAME_MESSAGE_RESUME:
        paused = 0;
        fprintf(log_file, "resume\n");
        break;
    case SORVIK_GAME_MESSAGE_REMOVE_PLAYER:
        if (in_match) {
            fprintf(log_file, "remove %d\n", m->data_size >= 2 ? m->data[0] : -1);
        }
        break;
    case SORVIK_GAME_MESSAGE_END:
        fprintf(log_file, "end seed=%u\n", sorvik_random_seed);
        in_match = 0;
        ended = 1;
        break;
    }
    return 0;
}

static int run_client(int id, int port, const char *log_path)
{
    log_file = fopen(log_path, "w");
    if (!log_file || !sorvik_init()) {
        return 20;
    }
    game = sorvik_create_game(GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, on_game_message);
    sorvik_setup_game_controllers(game, 8, 0, 256);
    for (int &o : option) {
        sorvik_add_game_option(game, &o);
    }
    for (int p = 0; p < 16; p++) {
        sorvik_add_player_option(game, p, &setup_step[p]);
    }
    sorvik_add_game_content(game, 0, 0xC0FFEEu);
    client = sorvik_create_client();
    int connected = 0;
    // Until the server listens: on a loaded machine its start may take seconds.
    for (int attempt = 0; attempt < 300 && !connected; attempt++) {
        usleep(100000);
        connected = sorvik_connect_to_game_server(game, client, "127.0.0.1", port);
    }
    if (!connected) {
        return 21;
    }
    char name[32];
    snprintf(name, sizeof(name), "client%d", id);
    sorvik_set_client_screen_name(client, name);

    const int local = id == 0 ? 2 : 1; // client 0 plays two players
    int joined = 0, consumed = 0, tick = 0, pause_ticks = 0, left = 0, started = 0;
    double start = now_seconds();
    while (!ended && now_seconds() - start < 45) {
        sorvik_poll_client(client);
        if (refused || !client->peer) {
            return 22;
        }
        // Joining in turn: client 0 first (it becomes master), then 1, then 2.
        if (game->client && !joined && game->player_count >= (id == 0 ? 0 : id + 1)) {
            for (int c = 0; c < local; c++) {
                sorvik_connect_to_game(game, c, -1);
            }
            joined = 1;
        }
        if (id == 0 && !started && game->player_count == 4 && client->master) {
            option[0] = 12345;
            sorvik_start_game(game);
            started = 1;
        }
        if (in_match && !paused) {
            for (int c = 0; c < 4; c++) {
                if (game->controller[c]->player >= 0) {
                    unsigned h = (unsigned)(tick * 2654435761u) ^ (unsigned)(id * 97 + c * 13);
                    for (int b = 0; b < 8; b++) {
                        game->controller[c]->button[b] = (uint8_t)((h >> (b * 3)) & 1);
                    }
                }
            }
            sorvik_update_game(game, 1);
            // Client 1 falls behind and catches up every 7 ticks.
            int drain = id != 1 || tick % 7 == 0;
            while (drain && in_match && !paused && sorvik_get_input_buffer_frames(game->input_buffer) > 0) {
                sorvik_game_logic(game);
                if (!game->input_buffer) {
                    break;
                }
                char line[512];
                int n = snprintf(line, sizeof(line), "frame %d players=%d:", consumed, game->player_count);
                for (int s = 0; s < game->players; s++) {
                    if (game->player[s]->playing) {
                        n += snprintf(line + n, sizeof(line) - n, " %d=%02x", s, game->player_controller[s]->bits[0]);
                        if (game->player_controller[s]->bits[0] & 1) {
                            sorvik_rand();
                        }
                    }
                }
                sorvik_rand();
                snprintf(line + n, sizeof(line) - n, " seed=%u\n", sorvik_random_seed);
                fputs(line, log_file);
                consumed++;
            }
        }
        if (in_match && paused && id == 0 && ++pause_ticks == 25) {
            sorvik_resume_game(game);
        }
        if (id == 0 && in_match && !paused && consumed >= 40 && pause_ticks == 0) {
            sorvik_pause_game(game);
        }
        if (id == 1 && in_match && consumed >= 80 && !left) {
            sorvik_disconnect_from_game(game, 0, -1);
            left = 1;
        }
        if (id == 2 && in_match && consumed >= 120) {
            // Gone without a word: the server notices the lost connection.
            fclose(log_file);
            _exit(0);
        }
        if (id == 0 && in_match && consumed >= 240 && game->player_count == 2) {
            if (!paused) {
                sorvik_pause_game(game);
            } else {
                sorvik_end_game(game);
            }
        }
        tick++;
        usleep(TICK_US);
    }
    int ok = ended;
    sorvik_disconnect_from_game_server(game, client);
    // The game left by its client can start again as a local game.
    if (sorvik_start_game(game) != 1 || game->state != SORVIK_GAME_STATE_PLAYING) {
        ok = 0;
    }
    sorvik_destroy_client(client);
    sorvik_destroy_game(game);
    sorvik_exit();
    fclose(log_file);
    return ok ? 0 : 23;
}

static std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> lines;
    FILE *f = fopen(path.c_str(), "r");
    char buf[1024];
    while (f && fgets(buf, sizeof(buf), f)) {
        lines.push_back(buf);
    }
    if (f) {
        fclose(f);
    }
    return lines;
}

int main()
{
    int port = 20000 + (int)((unsigned)getpid() % 4000u) * 10 + 9;
    char dir[] = "/tmp/sorvik_lockstep_XXXXXX";
    if (!mkdtemp(dir)) {
        return 1;
    }
    pid_t server = fork();
    if (server == 0) {
        _exit(run_server(port));
    }
    std::vector<pid_t> clients;
    std::vector<std::string> logs;
    for (int id = 0; id < 3; id++) {
        logs.push_back(std::string(dir) + "/client" + std::to_string(id) + ".log");
        pid_t pid = fork();
        if (pid == 0) {
            _exit(run_client(id, port, logs.back().c_str()));
        }
        clients.push_back(pid);
        usleep(300000);
    }
    int failed = 0;
    for (int id = 0; id < 3; id++) {
        int status = 0;
        waitpid(clients[id], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "client %d failed: status %d\n", id, status);
            failed = 1;
        }
    }
    int status = 0;
    waitpid(server, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "server failed: status %d\n", status);
        failed = 1;
    }
    std::vector<std::string> a = read_lines(logs[0]), b = read_lines(logs[1]), c = read_lines(logs[2]);
    // Clients 0 and 1 stay to the end: identical logs. Client 2's log is the
    // same up to where it vanished.
    if (a != b) {
        fprintf(stderr, "clients 0 and 1 differ\n");
        for (size_t i = 0; i < a.size() || i < b.size(); i++) {
            const char *la = i < a.size() ? a[i].c_str() : "(none)\n";
            const char *lb = i < b.size() ? b[i].c_str() : "(none)\n";
            if (strcmp(la, lb) != 0) {
                fprintf(stderr, "line %zu:\n  0: %s  1: %s", i, la, lb);
                break;
            }
        }
        failed = 1;
    }
    if (c.size() < 100 || c.size() > a.size() || !std::equal(c.begin(), c.end(), a.begin())) {
        fprintf(stderr, "client 2's log (%zu lines) is not a prefix of client 0's\n", c.size());
        failed = 1;
    }
    // The run went through every stage.
    const char *stages[] = {"start players=4", "pause", "resume", "remove 2", "remove 3", "end seed="};
    for (const char *stage : stages) {
        bool found = false;
        for (const std::string &line : a) {
            found = found || line.compare(0, strlen(stage), stage) == 0;
        }
        if (!found) {
            fprintf(stderr, "stage missing: %s\n", stage);
            failed = 1;
        }
    }
    fprintf(stderr, "%zu lines compared\n", a.size());
    if (!failed) {
        for (const std::string &log : logs) {
            unlink(log.c_str());
        }
        rmdir(dir);
    }
    return failed;
}
