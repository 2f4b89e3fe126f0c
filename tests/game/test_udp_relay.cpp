// The lossy loopback relay the network drives run through, on real sockets:
// the share of datagrams it drops and the delays it adds in each direction,
// that a seed repeats a run, that each client address gets a server-side
// peer of its own, and the counts it prints when it is told to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "relay_process.h"

extern char **environ;

namespace {

long long now_us()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

sockaddr_in loopback(int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

// A non-blocking UDP socket on 127.0.0.1 at a port of the kernel's choice.
int udp_socket(int *port)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = loopback(0);
    if (s < 0 || bind(s, (sockaddr *)&a, sizeof(a)) != 0)
        return -1;
    socklen_t n = sizeof(a);
    getsockname(s, (sockaddr *)&a, &n);
    *port = ntohs(a.sin_port);
    // Room for a whole burst: the test reads in the same loop it sends from.
    int size = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return s;
}

// One datagram of the traffic run: its sequence number and when it was sent
// (at the client, then again at the echoing server).
struct Stamp {
    uint32_t seq;
    long long sent_us;
};

struct TrafficResult {
    std::vector<uint32_t> at_server;    // sequence numbers in arrival order
    std::vector<double> up_ms, down_ms; // delays seen in each direction
    int echoed = 0, back = 0;
};

// `count` datagrams from one client through the relay, one a millisecond,
// each echoed by the server as soon as it arrives; then waits out the delays.
TrafficResult run_traffic(int client, int server, int relay_port, int count)
{
    TrafficResult r;
    sockaddr_in relay = loopback(relay_port);
    long long start = now_us();
    int sent = 0;
    long long quiet_until = 0;
    while (true) {
        long long now = now_us();
        if (sent < count && now >= start + sent * 1000LL) {
            Stamp s = {(uint32_t)sent, now};
            sendto(client, &s, sizeof(s), 0, (sockaddr *)&relay, sizeof(relay));
            sent++;
            if (sent == count)
                quiet_until = now + 400000; // four times the longest delay
        }
        if (sent == count && now > quiet_until)
            break;
        pollfd fds[2] = {{server, POLLIN, 0}, {client, POLLIN, 0}};
        poll(fds, 2, 1);
        Stamp s;
        sockaddr_in from;
        socklen_t n = sizeof(from);
        while (recvfrom(server, &s, sizeof(s), 0, (sockaddr *)&from, &n) == (ssize_t)sizeof(s)) {
            long long t = now_us();
            r.at_server.push_back(s.seq);
            r.up_ms.push_back((t - s.sent_us) / 1000.0);
            s.sent_us = t;
            sendto(server, &s, sizeof(s), 0, (sockaddr *)&from, n);
            r.echoed++;
            n = sizeof(from);
        }
        while (recv(client, &s, sizeof(s), 0) == (ssize_t)sizeof(s)) {
            r.down_ms.push_back((now_us() - s.sent_us) / 1000.0);
            r.back++;
        }
    }
    return r;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[(size_t)(p * (double)(v.size() - 1))];
}

// Delays of one direction, as the relay chose them: within the range,
// spread across all of it (not one fixed delay) and their middle where the
// range's is. As the two ends timed them: never below the least (a loaded
// machine only makes them later) and reaching the top of the range, so the
// relay really holds each datagram for its delay. How late they came beyond
// the choice is the machine's scheduling and not bounded.
void expect_delays(const RelayProcess &relay, const char *direction, const std::vector<double> &ms, long held)
{
    SCOPED_TRACE(direction);
    RelayProcess::Delays d;
    ASSERT_TRUE(relay.delays(direction, &d)) << relay.text;
    SCOPED_TRACE(relay.text);
    EXPECT_EQ(d.held, held);
    EXPECT_GE(d.least, 50);
    EXPECT_LE(d.tenth, 60);
    EXPECT_GE(d.middle, 70);
    EXPECT_LE(d.middle, 80);
    EXPECT_GE(d.ninetieth, 90);
    EXPECT_LE(d.most, 100);
    ASSERT_FALSE(ms.empty());
    EXPECT_GE(*std::min_element(ms.begin(), ms.end()), 50.0);
    EXPECT_GE(percentile(ms, 0.90), 90.0);
}

} // namespace

TEST(UdpRelay, DropsATenthAndDelaysFiftyToHundredMillisecondsEachWay)
{
    int server_port = 0, client_port = 0;
    int server = udp_socket(&server_port), client = udp_socket(&client_port);
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    RelayProcess relay;
    ASSERT_TRUE(relay.start(server_port, {"--seed", "7"})) << relay.text;
    const int count = 1000;
    TrafficResult r = run_traffic(client, server, relay.port, count);

    // Up: about 900 of 1000 arrive (a binomial spread of about 10).
    EXPECT_GE((int)r.at_server.size(), 860);
    EXPECT_LE((int)r.at_server.size(), 940);
    // Down: of the echoes, again about nine in ten.
    EXPECT_GE(r.back, r.echoed * 86 / 100);
    EXPECT_LE(r.back, r.echoed * 94 / 100);
    printf("to server: %zu of %d, %.1f to %.1f ms; to client: %d of %d, %.1f to %.1f ms\n", r.at_server.size(), count,
           percentile(r.up_ms, 0), percentile(r.up_ms, 1), r.back, r.echoed, percentile(r.down_ms, 0),
           percentile(r.down_ms, 1));
    // Sent a millisecond apart with delays spread over 50, datagrams overtake
    // each other: the relay keeps no order of its own.
    int overtaken = 0;
    for (size_t i = 1; i < r.at_server.size(); i++)
        overtaken += r.at_server[i] < r.at_server[i - 1];
    EXPECT_GT(overtaken, 50);

    // Its counts agree with what the two ends saw.
    ASSERT_EQ(relay.stop(), 0) << relay.text;
    long received, dropped, forwarded, refused;
    ASSERT_TRUE(relay.counts("to server", &received, &dropped, &forwarded, &refused)) << relay.text;
    EXPECT_EQ(received, count);
    EXPECT_EQ(forwarded, (long)r.at_server.size());
    EXPECT_EQ(dropped, count - forwarded);
    EXPECT_EQ(refused, 0);
    ASSERT_TRUE(relay.counts("to clients", &received, &dropped, &forwarded, &refused)) << relay.text;
    EXPECT_EQ(received, r.echoed);
    EXPECT_EQ(forwarded, r.back);
    EXPECT_EQ(refused, 0);
    expect_delays(relay, "to server", r.up_ms, (long)r.at_server.size());
    expect_delays(relay, "to clients", r.down_ms, r.back);

    // The same seed drops the same datagrams again; another seed others.
    auto delivered = [&](const char *seed) {
        RelayProcess again;
        EXPECT_TRUE(again.start(server_port, {"--seed", seed, "--delay", "1", "1"})) << again.text;
        TrafficResult t = run_traffic(client, server, again.port, count);
        again.stop();
        return std::set<uint32_t>(t.at_server.begin(), t.at_server.end());
    };
    std::set<uint32_t> first(r.at_server.begin(), r.at_server.end());
    EXPECT_EQ(delivered("7"), first);
    EXPECT_NE(delivered("8"), first);
    close(server);
    close(client);
}

TEST(UdpRelay, EachClientAddressIsAPeerOfItsOwnAndGetsOnlyItsAnswers)
{
    int server_port = 0, a_port = 0, b_port = 0;
    int server = udp_socket(&server_port), a = udp_socket(&a_port), b = udp_socket(&b_port);
    ASSERT_GE(server, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    RelayProcess relay;
    ASSERT_TRUE(relay.start(server_port, {"--drop", "0", "--delay", "1", "2"})) << relay.text;
    sockaddr_in to = loopback(relay.port);
    const int each = 20;
    for (int i = 0; i < each; i++) {
        char ma = 'a', mb = 'b';
        sendto(a, &ma, 1, 0, (sockaddr *)&to, sizeof(to));
        sendto(b, &mb, 1, 0, (sockaddr *)&to, sizeof(to));
    }
    // The server answers each datagram with its own letter in capitals.
    std::set<int> peers_a, peers_b;
    int got_a = 0, got_b = 0, wrong = 0;
    long long until = now_us() + 5000000;
    while ((got_a < each || got_b < each) && now_us() < until) {
        pollfd fds[3] = {{server, POLLIN, 0}, {a, POLLIN, 0}, {b, POLLIN, 0}};
        poll(fds, 3, 10);
        char m;
        sockaddr_in from;
        socklen_t n = sizeof(from);
        while (recvfrom(server, &m, 1, 0, (sockaddr *)&from, &n) == 1) {
            int port = ntohs(from.sin_port);
            (m == 'a' ? peers_a : peers_b).insert(port);
            char answer = (char)(m - 'a' + 'A');
            sendto(server, &answer, 1, 0, (sockaddr *)&from, n);
            n = sizeof(from);
        }
        while (recv(a, &m, 1, 0) == 1)
            m == 'A' ? got_a++ : wrong++;
        while (recv(b, &m, 1, 0) == 1)
            m == 'B' ? got_b++ : wrong++;
    }
    EXPECT_EQ(got_a, each);
    EXPECT_EQ(got_b, each);
    EXPECT_EQ(wrong, 0);
    // One server-side address per client, kept for all its datagrams, and
    // neither is the client's own: the relay's upstream sockets.
    ASSERT_EQ(peers_a.size(), 1u);
    ASSERT_EQ(peers_b.size(), 1u);
    EXPECT_NE(*peers_a.begin(), *peers_b.begin());
    EXPECT_NE(*peers_a.begin(), a_port);
    EXPECT_NE(*peers_b.begin(), b_port);

    ASSERT_EQ(relay.stop(), 0) << relay.text;
    EXPECT_NE(relay.text.find("clients 2,"), std::string::npos) << relay.text;
    long received, dropped, forwarded, refused;
    ASSERT_TRUE(relay.counts("to server", &received, &dropped, &forwarded, &refused)) << relay.text;
    EXPECT_EQ(received, 2 * each);
    EXPECT_EQ(forwarded, 2 * each);
    EXPECT_EQ(dropped, 0);
    close(server);
    close(a);
    close(b);
}

TEST(UdpRelay, RefusesBadArguments)
{
    // A table of command lines that must not start a relay.
    const std::vector<std::vector<std::string>> cases = {
        {"--server", "5566"},                   // no listening port
        {"--listen", "0"},                      // no server port
        {"--listen", "0", "--server", "0"},     // port 0 is no server
        {"--listen", "0", "--server", "70000"}, // beyond the ports
        {"--listen", "0", "--server", "5566", "--drop", "1.5"},
        {"--listen", "0", "--server", "5566", "--drop", "x"},
        {"--listen", "0", "--server", "5566", "--delay", "100", "50"}, // max below min
        {"--listen", "0", "--server", "5566", "--delay", "50"},        // a missing bound
        {"--listen", "0", "--server", "5566", "--what"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {GLZ_BINARY_DIR "/tools/net/glz_udp_relay"};
        args.insert(args.end(), c.begin(), c.end());
        std::vector<char *> argv;
        for (std::string &s : args)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, NULL, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string line;
        for (const auto &s : c)
            line += s + " ";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << line;
    }
}
