// A hostile game server for the crafted-packet drive: the real game joins it
// by address, and it answers with messages whose slots, counts and texts lie
// outside what the game's readers may take, then with well-formed ones that
// show the game still follows its server.
//
//   glz_fake_server --port P
//
// Each connection is one session, in order:
//   1     the hello is accepted; once the game asks to watch, a burst of
//         crafted game-channel and chat messages (slot 200 and the first
//         slot past the last, counts of 1000 or 255 with few entries,
//         truncated payloads, names longer than their buffers, unknown
//         types), then a good chat line, and after a pause a good refusal
//         of the hello naming version "Glazwick v9.99";
//   2..5  the hello is refused with a crafted refusal (a name longer than
//         any buffer, a count beyond the payload, a name without its zero
//         byte, an empty payload);
//   6+    the hello is refused well-formed again.
//
//   glz_fake_server --port P --mode hostile --level FILE [--seed S]
//                   [--random-sessions N] [--packets N]
//
// A server that sends well-formed messages out of place, in order:
//   1     the hello accepted; once the game watches: slot 0's choice of the
//         level FILE (its checksum, the sum of its bytes), then a flood of
//         300 starts, one per pass of the loop; a while after the flood a
//         refusal of the hello (the match running) followed by another start;
//   2     the hello accepted; once the game watches: a resume and a pause
//         with no match, and a while later a refusal;
//   3..   N sessions (default 2) of seeded random traffic: well-formed
//         messages of every type, in the lobby and then around a started
//         match with its frames, each changed at random (counts, slots,
//         lengths, texts, types), at most --packets (default 400) per
//         session, then a refusal;
//   then  the hello is refused well-formed.
//   glz_fake_server --port P --mode unfaithful --level FILE
//
// A server that strands, freezes or rewrites its client, in order:
//   1     the hello's answer, slot 0's choice of the level FILE and a start,
//         all at once; an end 1.5 s later, and the connection closed 2 s
//         after that;
//   2     once the game watches: a four-player match of 180 frames (3 s),
//         then nothing while the connection is kept (pause requests are
//         not answered);
//   3     once the game watches: a four-player match flooded with 60
//         frames per server tick for 10 s, then its end, and the
//         connection closed 2 s later;
//   4     once the game watches: the game options, every value 0x7fffffff;
//   then  the hello is refused well-formed.
//   glz_fake_server --port P --mode pause --level FILE
//
// A server that confirms a pause and then says nothing, in order:
//   1     once the game watches: a four-player match of 180 frames (3 s),
//         then a pause, and nothing more while the connection is kept;
//   2     the client made master with the hello's answer; once it watches:
//         a four-player match whose frames go on until the client asks for
//         a pause, which is confirmed; nothing more after it (its resume
//         and end requests are not answered) while the connection is kept;
//   then  the hello is refused well-formed.
// Every step is printed on standard output; a connection's end says who
// ended it. SIGTERM ends it.
#include "sorvik/sorvik.h"

#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define FAKE_GOOD_VERSION   "Glazwick v9.99"
#define FAKE_GOOD_CHAT_NAME "fake"
#define FAKE_GOOD_CHAT_TEXT "crafted packets sent"
#define FAKE_REFUSAL_PAUSE  1.5 // seconds between the good chat line and the refusal

static volatile sig_atomic_t fake_stop = 0;
static void on_signal(int) { fake_stop = 1; }

// One payload under construction; bytes beyond the buffer are not written.
struct FakePayload {
    unsigned char b[SORVIK_MAX_PAYLOAD];
    int n;
};

static void put_byte(FakePayload *p, int v)
{
    if (p->n < (int)sizeof(p->b))
        p->b[p->n++] = (unsigned char)v;
}
static void put_word(FakePayload *p, int v)
{
    put_byte(p, v & 0xFF);
    put_byte(p, (v >> 8) & 0xFF);
}
static void put_long(FakePayload *p, long v)
{
    put_word(p, (int)(v & 0xFFFF));
    put_word(p, (int)((v >> 16) & 0xFFFF));
}
static void put_bytes(FakePayload *p, int value, int count)
{
    for (int i = 0; i < count; i++)
        put_byte(p, value);
}
static void put_text(FakePayload *p, const char *text) // [w n][text\0]
{
    int n = (int)strlen(text) + 1;
    put_word(p, n);
    for (int i = 0; i < n; i++)
        put_byte(p, text[i]);
}

static SORVIK_SERVER *fake_server = NULL;
static ENetPeer *fake_peer = NULL;
static int fake_session = 0;
static int fake_sent = 0;
static double fake_refuse_at = -1; // session 1: when the good refusal goes

// The hostile mode (see the head of the file).
static bool fake_hostile = false;
static uint32_t fake_level = 0; // checksum of the level slot 0 chooses
static unsigned fake_seed = 1;  // random sessions: the generator's seed
static int fake_random_sessions = 2;
static int fake_packets = 400;   // per random session
static int fake_floods_left = 0; // session 1: starts still to send
static bool fake_start_after_refusal = false;
static int fake_random_left = 0; // a random session: messages still to send
static int fake_random_sent = 0;
static bool fake_random_match = false; // the random traffic has started a match
#define FAKE_FLOOD_STARTS          300
#define FAKE_HOSTILE_REFUSAL_PAUSE 1.5 // seconds after the flood (or the pause) before the refusal

// The unfaithful mode (see the head of the file).
static bool fake_unfaithful = false;
static double fake_end_at = -1;      // when the session's end message goes
static double fake_close_at = -1;    // when the server closes the connection
static bool fake_closing = false;    // the server closed it
static double fake_frames_from = -1; // when the session's frames began
static double fake_frames_for = 0;   // seconds they go on
static double fake_frame_rate = 0;   // frames a second
static long fake_frames_sent = 0;
static long fake_frames_total = 0; // frames to send at most (0: as many as the time gives)
#define FAKE_TICK_RATE 60.0        // a real server's frames a second

// The pause mode (see the head of the file).
static bool fake_pause = false;
static bool fake_paused = false; // the session's pause went out
#define FAKE_FLOOD_PER_TICK 60   // session 3: frames per server tick
#define FAKE_FLOOD_SECONDS  10.0
#define FAKE_SILENT_AFTER   180 // session 2: frames before the silence
#define FAKE_MATCH_PLAYERS  4
#define FAKE_END_PAUSE      1.5 // session 1: seconds from the start to the end
#define FAKE_CLOSE_PAUSE    2.0 // seconds from an end to the closed connection

static double now_s(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void send_payload(int channel, int type, const FakePayload *p)
{
    if (!fake_peer)
        return;
    if (sorvik_send_packet(fake_peer, channel, sorvik_build_packet(type, p ? p->b : NULL, p ? p->n : 0)))
        fake_sent++;
}

static void send_empty(int channel, int type) { send_payload(channel, type, NULL); }

static void refuse_well_formed(void)
{
    FakePayload p = {};
    put_text(&p, FAKE_GOOD_VERSION);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, &p);
    printf("session %d: hello refused as %s\n", fake_session, FAKE_GOOD_VERSION);
}

// Messages 64 and 65, [c n][c slot] x n, with lists the reader must bound.
static void crafted_typing(int type)
{
    FakePayload p = {};
    send_payload(SORVIK_CHANNEL_GAME, type, &p); // no count at all
    p = {};
    put_byte(&p, 255); // 255 slots announced, three present
    put_bytes(&p, 200, 3);
    send_payload(SORVIK_CHANNEL_GAME, type, &p);
    p = {};
    put_byte(&p, 255); // 255 times slot 200
    put_bytes(&p, 200, 255);
    send_payload(SORVIK_CHANNEL_GAME, type, &p);
    p = {};
    put_byte(&p, 16); // the slots past the last, 16 to 31
    for (int s = 16; s < 32; s++)
        put_byte(&p, s);
    send_payload(SORVIK_CHANNEL_GAME, type, &p);
    p = {};
    put_byte(&p, 2); // the top slot values
    put_byte(&p, 255);
    put_byte(&p, 128);
    send_payload(SORVIK_CHANNEL_GAME, type, &p);
}

// Every slot the game's callback takes from a payload, out of range.
static const int fake_bad_slots[] = {200, 16, 255, -1, 32767, -32768};

static void crafted_game_messages(void)
{
    crafted_typing(64);
    crafted_typing(65);
    for (int slot : fake_bad_slots) {
        FakePayload p = {};
        put_word(&p, 0); // 0 CONNECT [w controller][w slot]
        put_word(&p, slot);
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CONNECT, &p);
        p = {};
        put_word(&p, slot); // 3 ADD_PLAYER [w slot][w n][name]
        put_text(&p, "evil");
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_ADD_PLAYER, &p);
        p = {};
        put_word(&p, slot); // 4 REMOVE_PLAYER [w slot]
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_REMOVE_PLAYER, &p);
        p = {};
        put_word(&p, slot); // 6 PLAYER_OPTIONS [w slot][w n][name][w count][l value] x count
        put_text(&p, "evil");
        put_word(&p, 1);
        put_long(&p, 6);
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, &p);
        p = {};
        put_word(&p, slot); // 12 SELECT_CONTENT [w slot][w row][l id]
        put_word(&p, 0);
        put_long(&p, 1);
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_SELECT_CONTENT, &p);
        p = {};
        put_word(&p, 0); // 12 with the row out of range
        put_word(&p, slot);
        put_long(&p, 1);
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_SELECT_CONTENT, &p);
        p = {};
        put_word(&p, slot); // 20 SELECT_PLAYER, 23 GAME_OPTION [w index][l value]
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_SELECT_PLAYER, &p);
        put_long(&p, 1);
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_GAME_OPTION, &p);
    }
    FakePayload p = {};
    put_word(&p, 1000); // 0 with controller 1000 for slot 0
    put_word(&p, 0);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CONNECT, &p);
    // Names longer than their buffers, and counts beyond the payload.
    p = {};
    put_word(&p, 1);
    put_word(&p, 1000); // a name of 1000 bytes
    put_bytes(&p, 'N', 1000);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_ADD_PLAYER, &p);
    p = {};
    put_word(&p, 1);
    put_word(&p, 300); // 300 bytes without a zero byte
    put_bytes(&p, 'N', 300);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_ADD_PLAYER, &p);
    p = {};
    put_word(&p, 1);
    put_word(&p, 50); // 50 announced, 3 present
    put_bytes(&p, 'N', 3);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_ADD_PLAYER, &p);
    p = {};
    put_word(&p, 0);
    put_text(&p, "evil");
    put_word(&p, 1000); // 1000 option values announced, 3 present
    for (int i = 0; i < 3; i++)
        put_long(&p, 6);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, &p);
    p = {};
    put_word(&p, 0);
    put_text(&p, "evil");
    put_word(&p, 129); // one more than a slot's options, all present
    for (int i = 0; i < 129; i++)
        put_long(&p, 6);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, &p);
    p = {};
    put_word(&p, 1); // 11 CONTENT_LIST [w row][w n][l id] x n: 1000 announced, 10 present
    put_word(&p, 1000);
    for (int i = 0; i < 10; i++)
        put_long(&p, i + 1);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CONTENT_LIST, &p);
    p = {};
    put_word(&p, 200); // a row past the last
    put_word(&p, 1);
    put_long(&p, 1);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CONTENT_LIST, &p);
    p = {};
    put_word(&p, 1000); // 13 GAME_OPTIONS: 1000 announced, 3 present
    for (int i = 0; i < 3; i++)
        put_long(&p, 1);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_GAME_OPTIONS, &p);
    p = {};
    put_word(&p, 1000); // 23 with an option index past the last
    put_long(&p, 1);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_GAME_OPTION, &p);
    // Truncated payloads: every slot-carrying message cut after one byte.
    static const int one_byte[] = {SORVIK_GAME_MESSAGE_CONNECT,        SORVIK_GAME_MESSAGE_DISCONNECT,
                                   SORVIK_GAME_MESSAGE_ADD_PLAYER,     SORVIK_GAME_MESSAGE_REMOVE_PLAYER,
                                   SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, SORVIK_GAME_MESSAGE_CONTENT_LIST,
                                   SORVIK_GAME_MESSAGE_SELECT_CONTENT, SORVIK_GAME_MESSAGE_GAME_OPTIONS,
                                   SORVIK_GAME_MESSAGE_SELECT_PLAYER,  SORVIK_GAME_MESSAGE_GAME_OPTION};
    for (int type : one_byte) {
        p = {};
        put_byte(&p, 0);
        send_payload(SORVIK_CHANNEL_GAME, type, &p);
        send_empty(SORVIK_CHANNEL_GAME, type);
    }
    // Frames without a match, and types nobody handles.
    p = {};
    put_bytes(&p, 0xFF, 100);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_INPUT, &p);
    send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_REPEAT_INPUT);
    static const int unknown[] = {5, 9, 25, 63, 66, 200, 255};
    for (int type : unknown)
        send_payload(SORVIK_CHANNEL_GAME, type, &p);
}

static void crafted_chat_messages(void)
{
    FakePayload p = {};
    put_word(&p, 1000); // 2 CHAT [w n][w m][name\0][text\0]: counts beyond the payload
    put_word(&p, 1000);
    put_bytes(&p, 'C', 50);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, &p);
    p = {};
    put_word(&p, 200); // a name longer than the 128-byte buffer
    put_word(&p, 3);
    put_bytes(&p, 'N', 199);
    put_byte(&p, 0);
    put_bytes(&p, 'x', 2);
    put_byte(&p, 0);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, &p);
    p = {};
    put_word(&p, 5); // a line longer than the 512-byte buffer
    put_word(&p, 600);
    put_bytes(&p, 'N', 4);
    put_byte(&p, 0);
    put_bytes(&p, 'T', 599);
    put_byte(&p, 0);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, &p);
    p = {};
    put_word(&p, 0); // empty counts
    put_word(&p, 0);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, &p);
    send_empty(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT);
    p = {};
    put_bytes(&p, 'S', 300); // a screen name of 300 bytes without its zero
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, &p);
    p = {};
    put_byte(&p, 1); // a group cut in half; voice data without its sender
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_GROUP, &p);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_VOIP, &p);
    p = {};
    put_word(&p, 0); // voice data one byte longer than its buffer
    put_bytes(&p, 0x55, SORVIK_VOIP_SIZE + 1);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_VOIP, &p);
    // A chat line within the buffers, but as long as they allow.
    p = {};
    put_word(&p, 128);
    put_word(&p, 512);
    put_bytes(&p, 'n', 127);
    put_byte(&p, 0);
    put_bytes(&p, 't', 511);
    put_byte(&p, 0);
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, &p);
}

static void good_chat_line(void)
{
    FakePayload p = {};
    put_word(&p, (int)strlen(FAKE_GOOD_CHAT_NAME) + 1);
    put_word(&p, (int)strlen(FAKE_GOOD_CHAT_TEXT) + 1);
    for (const char *s = FAKE_GOOD_CHAT_NAME;; s++) {
        put_byte(&p, *s);
        if (!*s)
            break;
    }
    for (const char *s = FAKE_GOOD_CHAT_TEXT;; s++) {
        put_byte(&p, *s);
        if (!*s)
            break;
    }
    send_payload(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, &p);
}

// Sessions 2 to 5: refusals the game must read within its buffer.
static void refuse_crafted(int session)
{
    FakePayload p = {};
    const char *what = "";
    switch (session) {
    case 2:
        put_word(&p, 1000); // a name of 1000 bytes
        put_bytes(&p, 'V', 999);
        put_byte(&p, 0);
        what = "a name of 1000 bytes";
        break;
    case 3:
        put_word(&p, 200); // 200 announced, 6 present
        put_bytes(&p, 'V', 5);
        put_byte(&p, 0);
        what = "a name cut short of its count";
        break;
    case 4:
        put_word(&p, 5); // no zero byte within its count
        put_bytes(&p, 'V', 5);
        what = "a name without its zero byte";
        break;
    default:
        what = "an empty payload";
        break;
    }
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, &p);
    printf("session %d: hello refused with %s\n", session, what);
}

// ---- the hostile mode ----

// The generator of the random sessions: the same seed, the same traffic.
static uint32_t fake_random_state = 1;
static uint32_t fake_rand(void)
{
    fake_random_state = fake_random_state * 1103515245u + 12345u;
    return (fake_random_state >> 8) & 0xFFFFFF;
}
static int fake_pick(int n) { return n > 0 ? (int)(fake_rand() % (uint32_t)n) : 0; }

static uint32_t sum_of_bytes(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    uint32_t sum = 0;
    int c;
    while ((c = fgetc(f)) != EOF)
        sum += (uint32_t)c;
    fclose(f);
    return sum;
}

static void choose_level(void)
{
    FakePayload p = {};
    put_word(&p, 0); // 12 SELECT_CONTENT [w slot 0][w row 1][l level]
    put_word(&p, 1);
    put_long(&p, (long)fake_level);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_SELECT_CONTENT, &p);
}

// A well-formed message of a type the server sends, with plausible values.
static int random_message(FakePayload *p)
{
    static const int lobby[] = {
        SORVIK_GAME_MESSAGE_CONNECT,
        SORVIK_GAME_MESSAGE_CONNECT_FAILED,
        SORVIK_GAME_MESSAGE_DISCONNECT,
        SORVIK_GAME_MESSAGE_ADD_PLAYER,
        SORVIK_GAME_MESSAGE_REMOVE_PLAYER,
        SORVIK_GAME_MESSAGE_PLAYER_OPTIONS,
        SORVIK_GAME_MESSAGE_ASSIGN_MASTER,
        SORVIK_GAME_MESSAGE_SPECTATE,
        SORVIK_GAME_MESSAGE_LEAVE,
        SORVIK_GAME_MESSAGE_CONTENT_LIST,
        SORVIK_GAME_MESSAGE_SELECT_CONTENT,
        SORVIK_GAME_MESSAGE_GAME_OPTIONS,
        SORVIK_GAME_MESSAGE_START,
        SORVIK_GAME_MESSAGE_PAUSE,
        SORVIK_GAME_MESSAGE_RESUME,
        SORVIK_GAME_MESSAGE_END,
        SORVIK_GAME_MESSAGE_INPUT,
        SORVIK_GAME_MESSAGE_REPEAT_INPUT,
        SORVIK_GAME_MESSAGE_SELECT_PLAYER,
        SORVIK_GAME_MESSAGE_CHECK_ID,
        SORVIK_GAME_MESSAGE_GAME_OPTION,
        64,
        65,
    };
    int type;
    if (fake_random_match && fake_pick(3) != 0)
        type = SORVIK_GAME_MESSAGE_INPUT; // a running match is mostly frames
    else
        type = lobby[fake_pick((int)(sizeof(lobby) / sizeof(lobby[0])))];
    if (!fake_random_match && fake_random_sent > fake_packets / 3 && fake_pick(8) == 0)
        type = SORVIK_GAME_MESSAGE_START; // the lobby's part ends in a match
    int slot = fake_pick(4);
    switch (type) {
    case SORVIK_GAME_MESSAGE_CONNECT:
        put_word(p, fake_pick(4));
        put_word(p, slot);
        break;
    case SORVIK_GAME_MESSAGE_CONNECT_FAILED:
    case SORVIK_GAME_MESSAGE_DISCONNECT:
        put_word(p, fake_pick(4));
        break;
    case SORVIK_GAME_MESSAGE_ADD_PLAYER:
        put_word(p, slot);
        put_text(p, "rnd");
        break;
    case SORVIK_GAME_MESSAGE_REMOVE_PLAYER:
    case SORVIK_GAME_MESSAGE_SELECT_PLAYER:
        put_word(p, slot);
        break;
    case SORVIK_GAME_MESSAGE_PLAYER_OPTIONS: {
        put_word(p, slot);
        put_text(p, "rnd");
        int n = fake_pick(8);
        put_word(p, n);
        for (int i = 0; i < n; i++)
            put_long(p, fake_pick(8));
        break;
    }
    case SORVIK_GAME_MESSAGE_CONTENT_LIST: {
        put_word(p, fake_pick(2));
        int n = fake_pick(5);
        put_word(p, n);
        for (int i = 0; i < n; i++)
            put_long(p, i == 0 ? (long)fake_level : (long)fake_rand());
        break;
    }
    case SORVIK_GAME_MESSAGE_SELECT_CONTENT:
        put_word(p, slot);
        put_word(p, fake_pick(2));
        put_long(p, fake_pick(2) ? (long)fake_level : (long)fake_rand());
        break;
    case SORVIK_GAME_MESSAGE_GAME_OPTIONS: {
        int n = fake_pick(40);
        put_word(p, n);
        for (int i = 0; i < n; i++)
            put_long(p, fake_pick(6));
        break;
    }
    case SORVIK_GAME_MESSAGE_GAME_OPTION:
        put_word(p, fake_pick(40));
        put_long(p, fake_pick(6));
        break;
    case SORVIK_GAME_MESSAGE_INPUT:
        put_bytes(p, fake_pick(256), 1 + fake_pick(4));
        break;
    case SORVIK_GAME_MESSAGE_CHECK_ID:
        put_text(p, "Glazwick v0.86");
        break;
    case 64:
    case 65: {
        int n = fake_pick(4);
        put_byte(p, n);
        for (int i = 0; i < n; i++)
            put_byte(p, fake_pick(16));
        break;
    }
    default:
        break;
    }
    return type;
}

// One change in three: a count or slot word made extreme, the payload cut
// or lengthened, a text made longer than its buffer, or the type replaced.
static int mutate(FakePayload *p, int type)
{
    if (fake_pick(3) != 0)
        return type;
    static const int extremes[] = {-1, 16, 200, 255, 1000, 32767, -32768, 0};
    switch (fake_pick(5)) {
    case 0:
        if (p->n >= 2) {
            int at = fake_pick(p->n - 1);
            int v = extremes[fake_pick((int)(sizeof(extremes) / sizeof(extremes[0])))];
            p->b[at] = (unsigned char)(v & 0xFF);
            p->b[at + 1] = (unsigned char)((v >> 8) & 0xFF);
        }
        break;
    case 1:
        p->n = fake_pick(p->n + 1);
        break;
    case 2:
        put_bytes(p, fake_pick(256), 1 + fake_pick(300));
        break;
    case 3:
        p->n = 0;
        put_word(p, 1000);
        put_bytes(p, 'R', 300 + fake_pick(700));
        break;
    default:
        type = fake_pick(4) == 0 ? fake_pick(256) : fake_pick(26);
        break;
    }
    return type;
}

static void random_burst(int n)
{
    for (int i = 0; i < n && fake_random_left > 0 && fake_peer; i++) {
        FakePayload p = {};
        int type = mutate(&p, random_message(&p));
        if (type == SORVIK_GAME_MESSAGE_START)
            fake_random_match = true;
        send_payload(SORVIK_CHANNEL_GAME, type, &p);
        fake_random_left--;
        fake_random_sent++;
    }
    if (fake_random_left == 0 && fake_peer) {
        fake_random_left = -1;
        printf("session %d: %d random messages sent (seed %u)\n", fake_session, fake_random_sent,
               fake_seed + (unsigned)fake_session);
        fake_refuse_at = now_s() + FAKE_HOSTILE_REFUSAL_PAUSE;
    }
}

// Once the game watches (it took the hello's answer): the session's traffic.
static void hostile_session_begins(void)
{
    if (fake_session == 1) {
        choose_level();
        fake_floods_left = FAKE_FLOOD_STARTS;
        printf("session 1: level %08x chosen for slot 0; the flood begins\n", fake_level);
    } else if (fake_session == 2) {
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_RESUME);
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PAUSE);
        printf("session 2: resume and pause sent with no match\n");
        fake_refuse_at = now_s() + FAKE_HOSTILE_REFUSAL_PAUSE;
    } else {
        fake_random_state = fake_seed + (unsigned)fake_session;
        fake_random_left = fake_packets;
        fake_random_sent = 0;
        fake_random_match = false;
        printf("session %d: random traffic begins (seed %u)\n", fake_session, fake_random_state);
    }
}

// One pass of the main loop: the traffic that goes on over time.
static void hostile_pass(void)
{
    if (!fake_peer)
        return;
    if (fake_floods_left > 0) {
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_START);
        if (--fake_floods_left == 0) {
            printf("session 1: flood of %d starts sent\n", FAKE_FLOOD_STARTS);
            fake_refuse_at = now_s() + FAKE_HOSTILE_REFUSAL_PAUSE;
            fake_start_after_refusal = true;
        }
    }
    if (fake_random_left > 0)
        random_burst(4);
    if (fake_refuse_at >= 0 && now_s() >= fake_refuse_at) {
        fake_refuse_at = -1;
        refuse_well_formed();
        printf("session %d: late refusal sent\n", fake_session);
        if (fake_start_after_refusal) {
            fake_start_after_refusal = false;
            send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_START);
            printf("session %d: a start after the refusal sent\n", fake_session);
        }
    }
}

static bool hostile_accepts(void) { return fake_session <= 2 + fake_random_sessions; }

// ---- the unfaithful mode ----

static void accept_hello(const SORVIK_MESSAGE *m)
{
    FakePayload p = {};
    for (int i = 0; i < m->data_size && i < (int)sizeof(p.b); i++)
        put_byte(&p, m->data[i]);
    send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID, &p);
    printf("session %d: hello accepted\n", fake_session);
}

// Four players in slots 0 to 3, the level, the start; then `rate` frames a
// second for `seconds` (at most `total` of them when not 0).
static void start_match(double rate, double seconds, long total)
{
    for (int slot = 0; slot < FAKE_MATCH_PLAYERS; slot++) {
        FakePayload p = {};
        put_word(&p, slot); // 3 ADD_PLAYER [w slot][w n][name]
        put_text(&p, "far");
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_ADD_PLAYER, &p);
    }
    choose_level();
    send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_START);
    fake_frames_from = now_s();
    fake_frames_for = seconds;
    fake_frame_rate = rate;
    fake_frames_sent = 0;
    fake_frames_total = total;
    printf("session %d: a %d-player match started\n", fake_session, FAKE_MATCH_PLAYERS);
}

// The frames due by now: one byte per player, every button up.
static void send_due_frames(void)
{
    if (fake_frames_from < 0)
        return;
    double t = now_s() - fake_frames_from;
    if (t > fake_frames_for)
        t = fake_frames_for;
    long due = (long)(t * fake_frame_rate);
    if (fake_frames_total > 0 && due > fake_frames_total)
        due = fake_frames_total;
    FakePayload p = {};
    put_bytes(&p, 0, FAKE_MATCH_PLAYERS);
    for (; fake_frames_sent < due && fake_peer; fake_frames_sent++)
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_INPUT, &p);
    bool over = (fake_frames_total > 0 && fake_frames_sent >= fake_frames_total) || t >= fake_frames_for;
    if (!over)
        return;
    fake_frames_from = -1;
    if (fake_pause) {
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PAUSE);
        fake_paused = true;
        printf("session %d: %ld frames sent, then a pause; silent now, the connection kept\n", fake_session,
               fake_frames_sent);
    } else if (fake_session == 2) {
        printf("session 2: %ld frames sent; silent now, the connection kept\n", fake_frames_sent);
    } else {
        printf("session %d: flood of %ld frames sent\n", fake_session, fake_frames_sent);
        fake_end_at = now_s();
    }
}

static void unfaithful_hello(const SORVIK_MESSAGE *m)
{
    if (fake_session > 4) {
        refuse_well_formed();
        return;
    }
    accept_hello(m);
    if (fake_session == 1) {
        // In the same burst as the answer: the client takes them in one pass.
        choose_level();
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_START);
        printf("session 1: a start sent with the answer\n");
        fake_end_at = now_s() + FAKE_END_PAUSE;
    }
}

// Once the game watches (it took the hello's answer).
static void unfaithful_session_begins(void)
{
    if (fake_session == 2) {
        start_match(FAKE_TICK_RATE, 1e9, FAKE_SILENT_AFTER);
    } else if (fake_session == 3) {
        start_match(FAKE_TICK_RATE * FAKE_FLOOD_PER_TICK, FAKE_FLOOD_SECONDS, 0);
        printf("session 3: the flood begins\n");
    } else if (fake_session == 4) {
        FakePayload p = {};
        const int options = 33; // the game's network options
        put_word(&p, options);  // 13 GAME_OPTIONS [w count][l value] x count
        for (int i = 0; i < options; i++)
            put_long(&p, 0x7fffffffL);
        send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_GAME_OPTIONS, &p);
        printf("session 4: %d options of 2147483647 sent\n", options);
    }
}

static void unfaithful_pass(void)
{
    if (!fake_peer)
        return;
    send_due_frames();
    double now = now_s();
    if (fake_end_at >= 0 && now >= fake_end_at) {
        fake_end_at = -1;
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_END);
        printf("session %d: end sent\n", fake_session);
        fake_close_at = now + FAKE_CLOSE_PAUSE;
    }
    if (fake_close_at >= 0 && now >= fake_close_at) {
        fake_close_at = -1;
        fake_closing = true;
        enet_peer_disconnect(fake_peer, 0);
        printf("session %d: the server closes the connection\n", fake_session);
    }
}

// ---- the pause mode ----

static void pause_hello(const SORVIK_MESSAGE *m)
{
    if (fake_session > 2) {
        refuse_well_formed();
        return;
    }
    accept_hello(m);
    if (fake_session == 2) {
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_ASSIGN_MASTER);
        printf("session 2: the client made master\n");
    }
}

static void pause_message(const SORVIK_MESSAGE *m)
{
    if (m->type == SORVIK_GAME_MESSAGE_CHECK_ID) {
        pause_hello(m);
    } else if (m->type == SORVIK_GAME_MESSAGE_SPECTATE && fake_session <= 2) {
        if (fake_session == 1)
            start_match(FAKE_TICK_RATE, 1e9, FAKE_SILENT_AFTER);
        else
            start_match(FAKE_TICK_RATE, 1e9, 0);
    } else if (fake_session == 2 && fake_paused &&
               (m->type == SORVIK_GAME_MESSAGE_RESUME || m->type == SORVIK_GAME_MESSAGE_END)) {
        printf("session 2: request %d not answered\n", m->type);
    } else if (fake_session == 2 && m->type == SORVIK_GAME_MESSAGE_PAUSE && fake_frames_from >= 0) {
        fake_frames_from = -1;
        send_empty(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PAUSE);
        fake_paused = true;
        printf("session 2: %ld frames sent, the pause asked for confirmed; silent now\n", fake_frames_sent);
    }
}

static int on_event(ENetEvent *event)
{
    if (event->type == ENET_EVENT_TYPE_CONNECT) {
        fake_peer = event->peer;
        fake_session++;
        fake_refuse_at = -1;
        fake_floods_left = 0;
        fake_random_left = 0;
        fake_start_after_refusal = false;
        fake_end_at = fake_close_at = fake_frames_from = -1;
        fake_closing = false;
        fake_paused = false;
        printf("session %d: connected\n", fake_session);
        return 1;
    }
    if (event->type == ENET_EVENT_TYPE_DISCONNECT) {
        if (event->peer == fake_peer)
            fake_peer = NULL;
        printf("session %d: disconnected%s\n", fake_session,
               fake_unfaithful || fake_pause ? (fake_closing ? " by the server" : " by the client") : "");
        fflush(stdout);
        return 1;
    }
    SORVIK_MESSAGE m;
    if (event->type != ENET_EVENT_TYPE_RECEIVE || event->peer != fake_peer || !sorvik_decode_message(&m, event) ||
        event->channelID != SORVIK_CHANNEL_GAME)
        return 1;
    if (fake_pause) {
        pause_message(&m);
        fflush(stdout);
        return 1;
    }
    if (fake_unfaithful) {
        if (m.type == SORVIK_GAME_MESSAGE_CHECK_ID)
            unfaithful_hello(&m);
        else if (m.type == SORVIK_GAME_MESSAGE_SPECTATE)
            unfaithful_session_begins();
        fflush(stdout);
        return 1;
    }
    if (fake_hostile) {
        if (m.type == SORVIK_GAME_MESSAGE_CHECK_ID && hostile_accepts()) {
            FakePayload p = {};
            for (int i = 0; i < m.data_size && i < (int)sizeof(p.b); i++)
                put_byte(&p, m.data[i]);
            send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID, &p);
            printf("session %d: hello accepted\n", fake_session);
        } else if (m.type == SORVIK_GAME_MESSAGE_CHECK_ID) {
            refuse_well_formed();
        } else if (m.type == SORVIK_GAME_MESSAGE_SPECTATE && hostile_accepts()) {
            hostile_session_begins();
        }
        fflush(stdout);
        return 1;
    }
    if (m.type == SORVIK_GAME_MESSAGE_CHECK_ID) {
        if (fake_session == 1) {
            // The hello's payload unchanged: accepted.
            FakePayload p = {};
            for (int i = 0; i < m.data_size && i < (int)sizeof(p.b); i++)
                put_byte(&p, m.data[i]);
            send_payload(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID, &p);
            printf("session 1: hello accepted\n");
        } else if (fake_session <= 5) {
            refuse_crafted(fake_session);
        } else {
            refuse_well_formed();
        }
    } else if (m.type == SORVIK_GAME_MESSAGE_SPECTATE && fake_session == 1 && fake_refuse_at < 0) {
        // The game's callback has taken the acceptance: now the burst.
        int before = fake_sent;
        crafted_game_messages();
        crafted_chat_messages();
        printf("session 1: %d crafted messages sent\n", fake_sent - before);
        good_chat_line();
        printf("session 1: chat line \"%s: %s\" sent\n", FAKE_GOOD_CHAT_NAME, FAKE_GOOD_CHAT_TEXT);
        fake_refuse_at = now_s() + FAKE_REFUSAL_PAUSE;
    }
    fflush(stdout);
    return 1;
}

int main(int argc, char **argv)
{
    int port = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--port") && i + 1 < argc)
            port = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--mode") && i + 1 < argc) {
            i++;
            fake_hostile = !strcmp(argv[i], "hostile");
            fake_unfaithful = !strcmp(argv[i], "unfaithful");
            fake_pause = !strcmp(argv[i], "pause");
        } else if (!strcmp(argv[i], "--level") && i + 1 < argc)
            fake_level = sum_of_bytes(argv[++i]);
        else if (!strcmp(argv[i], "--seed") && i + 1 < argc)
            fake_seed = (unsigned)strtoul(argv[++i], NULL, 10);
        else if (!strcmp(argv[i], "--random-sessions") && i + 1 < argc)
            fake_random_sessions = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--packets") && i + 1 < argc)
            fake_packets = atoi(argv[++i]);
    }
    if (port <= 0 || port > 65535) {
        fprintf(stderr, "usage: glz_fake_server --port PORT [--mode hostile --level FILE [--seed S] "
                        "[--random-sessions N] [--packets N]] [--mode unfaithful|pause --level FILE]\n");
        return 2;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    if (!sorvik_init())
        return 1;
    // A hostile server floods whatever its client acknowledges: the bound
    // that protects an honest server from a withholding client is not its.
    fake_server = sorvik_create_server();
    if (fake_server)
        fake_server->max_in_flight = INT_MAX;
    if (!fake_server || !sorvik_open_server(fake_server, port, 4)) {
        fprintf(stderr, "glz_fake_server: cannot open port %d\n", port);
        return 1;
    }
    sorvik_set_server_global_callback(fake_server, on_event);
    printf("listening on %d\n", port);
    fflush(stdout);
    while (!fake_stop) {
        sorvik_poll_server(fake_server);
        if (fake_unfaithful || fake_pause) {
            unfaithful_pass();
            fflush(stdout);
        } else if (fake_hostile) {
            hostile_pass();
            fflush(stdout);
        } else if (fake_refuse_at >= 0 && now_s() >= fake_refuse_at) {
            fake_refuse_at = -1;
            refuse_well_formed();
            fflush(stdout);
        }
        if (fake_server->host)
            enet_host_flush(fake_server->host);
        usleep(5000);
    }
    sorvik_close_server(fake_server);
    sorvik_destroy_server(fake_server);
    sorvik_exit();
    printf("%d messages sent in %d sessions\n", fake_sent, fake_session);
    return 0;
}
