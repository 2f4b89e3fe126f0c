// tests/support/relay_process.h: the project's loopback relay
// (tools/net/glz_udp_relay) as a process of its own, for tests that put a
// lossy or slow link between a client and a server on one machine.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

// The relay as its own process, with its stdout on a pipe.
struct RelayProcess {
    pid_t pid = -1;
    int out = -1;
    int port = 0; // where it listens
    std::string text;

    bool start(int server_port, std::vector<std::string> extra)
    {
        std::vector<std::string> args = {GLZ_BINARY_DIR "/tools/net/glz_udp_relay", "--listen", "0", "--server",
                                         std::to_string(server_port)};
        args.insert(args.end(), extra.begin(), extra.end());
        int fd[2];
        if (pipe(fd) != 0)
            return false;
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, fd[1], 1);
        posix_spawn_file_actions_addclose(&a, fd[0]);
        std::vector<char *> argv;
        for (std::string &s : args)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        int err = posix_spawn(&pid, argv[0], &a, NULL, argv.data(), environ);
        posix_spawn_file_actions_destroy(&a);
        close(fd[1]);
        out = fd[0];
        if (err != 0) {
            pid = -1;
            return false;
        }
        // The first line names the port it took.
        while (text.find('\n') == std::string::npos) {
            char buf[512];
            ssize_t n = read(out, buf, sizeof(buf));
            if (n <= 0)
                return false;
            text.append(buf, (size_t)n);
        }
        const char *at = strstr(text.c_str(), "127.0.0.1:");
        port = at ? atoi(at + 10) : 0;
        return port > 0;
    }

    // SIGTERM; what it printed at exit, and its exit status.
    int stop()
    {
        if (pid < 0)
            return -1;
        kill(pid, SIGTERM);
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof(buf))) > 0)
            text.append(buf, (size_t)n);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        close(out);
        out = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~RelayProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
        }
        if (out >= 0)
            close(out);
    }

    // The numbers of one "to server" / "to clients" count line.
    bool counts(const char *direction, long *received, long *dropped, long *forwarded, long *refused) const
    {
        std::string key = std::string("glz_udp_relay: ") + direction + ": received";
        size_t at = text.find(key);
        return at != std::string::npos &&
               sscanf(text.c_str() + at + key.size() - 8, "received %ld, dropped %ld, forwarded %ld, refused %ld",
                      received, dropped, forwarded, refused) == 4;
    }

    // The delays one direction's datagrams were given, as the relay chose
    // them, and how late its loop sent them at worst, in milliseconds.
    struct Delays {
        long held = -1;
        int least = -1, tenth = -1, middle = -1, ninetieth = -1, most = -1;
        long long late = -1;
    };
    bool delays(const char *direction, Delays *d) const
    {
        std::string key = std::string("glz_udp_relay: ") + direction + ": delays";
        size_t at = text.find(key);
        return at != std::string::npos &&
               sscanf(text.c_str() + at + key.size() - 6,
                      "delays %ld, least %d, 10th %d, middle %d, 90th %d, most %d ms, late %lld ms", &d->held,
                      &d->least, &d->tenth, &d->middle, &d->ninetieth, &d->most, &d->late) == 7;
    }
};
