// Every limit and tunable of the network game library, in one place.
#pragma once

// Data model capacities.
#define SORVIK_MAX_PLAYERS      256  // player slots per game
#define SORVIK_MAX_CONTROLLERS  8    // local controllers per machine
#define SORVIK_MAX_OPTIONS      128  // game options, and player options per slot
#define SORVIK_MAX_CONTENT_ROWS 8    // content rows (characters, levels, ...)
#define SORVIK_MAX_CONTENT      1024 // content ids per list
#define SORVIK_MAX_BUTTONS      16   // buttons per controller
#define SORVIK_MAX_AXES         8    // axes per controller
#define SORVIK_NAME_SIZE        256  // game, player and screen names, zero byte included
#define SORVIK_MAX_CALLBACKS    16   // per-channel callback table entries

// Frame-ordered messages a client may hold until its unread frames are read.
#define SORVIK_MAX_HELD (SORVIK_MAX_PLAYERS + 16)

// Requests a client keeps track of per slot (its options) and per slot and
// row (its content choices) until the server has answered them: about half
// a second of a change every tick over a 250 ms link. Beyond it the oldest is
// forgotten, and its answer then only counts as an older one.
#define SORVIK_MAX_UNANSWERED 32

// Transport.
#define SORVIK_CHANNEL_CHAT      1
#define SORVIK_CHANNEL_GAME      2
#define SORVIK_CHANNELS          4    // channels a connection asks for (0 and 3 unused)
#define SORVIK_CONNECT_TIMEOUT   5000 // ms to wait for the connect event
#define SORVIK_CONNECT_WAIT_STEP 20   // ms of one look while connecting (a socket error cuts it short)
// When a connection counts as lost: once nothing has been acknowledged for
// SORVIK_PEER_TIMEOUT_MINIMUM ms while a reliable packet waits (a silent
// peer), or once a reliable packet has waited SORVIK_PEER_TIMEOUT_MAXIMUM ms
// since its first send, whatever else was acknowledged meanwhile (a packet
// that cannot get through). ENet resends an unacknowledged packet doubling
// its wait, and asks for that wait grown to SORVIK_PEER_TIMEOUT_LIMIT times
// the first before its shorter time-out; the library holds the waits (below)
// and times both itself. ENet's own minimum of 5 s dropped a player whose
// machine stalled for a few seconds on a lossy link; a match does not wait
// for a silent peer, so the longer grace costs the others nothing. The
// shorter time outlasts a hosting machine held up for 20 s (its process
// stopped, its server's thread with it), after which the match goes on in
// step. The longest time is each peer's setting (enet_peer_timeout), these
// values unless it is changed.
#define SORVIK_PEER_TIMEOUT_LIMIT   32
#define SORVIK_PEER_TIMEOUT_MINIMUM 25000
#define SORVIK_PEER_TIMEOUT_MAXIMUM 30000
// The time-outs of a connection between a server and a client of the same
// program (the hosting machine's own client): its silence is that program
// held up (its main thread blocked, the whole process stopped), never a
// network fault, so neither side ends it for silence. This is the longest
// span ENet's clock compares (a day less a millisecond).
#define SORVIK_OWN_PEER_TIMEOUT 86399999
// The round trip (and its variance) ENet may reckon for such a connection,
// ms. A packet sent before the program was held and acknowledged after it
// makes ENet take the hold for the round trip, and every packet sent next
// would then wait that long (20 s and more) before it is sent again if it
// is lost, as the burst after the hold overflowing a socket loses some. A
// loopback link within one program answers within a frame.
#define SORVIK_OWN_ROUND_TRIP_MAX 50
// The longest wait before a lost reliable packet is sent again (ms; on a
// slow link at least twice the peer's first wait). ENet doubles the wait
// without bound: on a link that loses a tenth of its datagrams each way, one
// packet in some thousands is lost six or seven times running, its next send
// comes 8 to 17 s later while everything behind it on its channel is held,
// and ENet then drops a connection that acknowledges everything else. Held
// here, such a packet is tried again every second.
#define SORVIK_RESEND_WAIT_MAX 1000
// Reliable packets (fragments counted each) a connection may leave
// unacknowledged; past it the connection is dropped as lost. A running
// match sends one frame (or input) a tick, so this is over 30 s of them,
// longer than the shorter time-out: only a peer that withholds its
// acknowledgements gets there, and the data it would have this side hold
// stays bounded.
#define SORVIK_MAX_IN_FLIGHT     2048
#define SORVIK_MAX_QUEUED_EVENTS 8192 // events a client holds while only serviced (over two minutes of frames)
// Events one sorvik_poll_client pass, or one sorvik_poll_server, hands over
// at most: whatever the other side sends, the caller's frame goes on. Far
// above the one frame per tick of a running match, so a machine catching up
// after a stall takes what waits in a few passes; the rest waits in the
// queue or in ENet.
#define SORVIK_MAX_POLL_EVENTS 256

// Chat buffers.
#define SORVIK_CHAT_RELAY_SIZE 1024 // server's chat relay payload buffer
#define SORVIK_CHAT_NAME_SIZE  128  // client's received name buffer
#define SORVIK_CHAT_TEXT_SIZE  512  // client's received line buffer
#define SORVIK_VOIP_SIZE       4096 // voice data buffer

// Per-player frame width at most: one byte per axis and two button bytes.
#define SORVIK_MAX_PLAYER_INPUT (SORVIK_MAX_AXES + 2)
#define SORVIK_MAX_FRAME_SIZE   (SORVIK_MAX_PLAYERS * SORVIK_MAX_PLAYER_INPUT)

// The largest payload of any message: a content list sent to the server,
// [w slot][w row][w n][l id] x 1024. Every payload buffer has this size.
#define SORVIK_MAX_PAYLOAD (6 + 4 * SORVIK_MAX_CONTENT)

// Largest packet on the wire: the type byte and the largest payload (a voice
// relay of 2 + 4096 bytes and every frame fit below it).
#define SORVIK_MAX_PACKET (1 + SORVIK_MAX_PAYLOAD)

// Data a peer may have waiting in ENet's queues before it is refused:
// plenty of whole packets of the largest size.
#define SORVIK_MAX_WAITING_DATA (64 * SORVIK_MAX_PACKET)

// What the server passes on from one connection, per kind, as a token
// bucket: a rate per second and a burst it may spend at once (a stalled
// link delivers what it held in one go). A message over its sender's budget
// is neither handled nor relayed, and gets no answer, as a refused request;
// it is paid for all the same (down to a debt of one burst), so a sender over
// its rate gets nothing more until it slows down. Each figure is several
// times what a player does by hand, so an honest player never meets it; what
// a flood can make the server send to everybody stays that small.
#define SORVIK_BUDGET_CHAT_RATE    2 // chat lines a second (a player types one a second at most)
#define SORVIK_BUDGET_CHAT_BURST   6
#define SORVIK_BUDGET_VOICE_RATE   16384 // voice bytes a second (speech codecs send 2 to 4 KB)
#define SORVIK_BUDGET_VOICE_BURST  32768
#define SORVIK_BUDGET_VOICE_PACKET 256 // bytes a voice packet counts as at least: 64 packets a second
// Game requests the server tells every participant of, a second, for each
// player of the connection (a character step is three requests: two asked,
// one when the choice is confirmed; a player steps five a second by hand).
#define SORVIK_BUDGET_REQUEST_RATE  40
#define SORVIK_BUDGET_REQUEST_BURST 80
#define SORVIK_BUDGET_INPUT_RATE    120 // input messages a second per player (a client sends one a tick, 60)
#define SORVIK_BUDGET_INPUT_BURST   240 // (4 s of them held up on the way)
// Players whose room a connection's request and input budgets grow by, at
// most: the figures above are one player's, and one machine plays four.
#define SORVIK_BUDGET_MAX_PLAYERS 4
// Connections of one address with their own budgets: four games on one
// machine, a LAN party of four behind one router.
#define SORVIK_ADDRESS_SHARES 4
// What one address passes on through every connection of it beyond the first
// SORVIK_ADDRESS_SHARES (which keep their own budgets), and what gives
// its new connections their first tokens: a pool per kind, refilled at a rate
// a second up to a burst, owing at most a burst. Each is one player's figure
// or a few, so a flood through any number of connections, reconnecting or
// not, gets that much onto the others' screens.
#define SORVIK_ADDRESS_CHAT_RATE     2     // chat lines a second
#define SORVIK_ADDRESS_CHAT_BURST    12    // (two connections' first lines)
#define SORVIK_ADDRESS_VOICE_RATE    16384 // voice bytes a second
#define SORVIK_ADDRESS_VOICE_BURST   65536
#define SORVIK_ADDRESS_REQUEST_RATE  40  // requests a second
#define SORVIK_ADDRESS_REQUEST_BURST 320 // (four connections' joins and setup at once)
// Addresses whose connections are all gone that the server remembers, beyond
// one per connection it can hold, and for how long (ms): by then a pool has
// refilled from any debt, so a forgotten address starts no better off.
#define SORVIK_ADDRESS_MEMORY    32
#define SORVIK_ADDRESS_FORGET_MS 60000
// A connection whose refused messages pass SORVIK_ABUSE_FACTOR times its
// rate in each of SORVIK_ABUSE_SECONDS seconds running is disconnected as
// abusive: it sends far more than any player could, for seconds.
#define SORVIK_ABUSE_FACTOR  4
#define SORVIK_ABUSE_SECONDS 3

// One server poll hands at most this many bytes of chat and voice relays to
// the transport (about 4 MB a second at 60 ticks, more than every
// connection's budget together reaches); a relay beyond it is dropped, so
// the poll, and the frames after it, never wait on relays.
#define SORVIK_MAX_RELAY_BYTES 65536
// Reliable packets (fragments counted each) a receiver may have queued or
// unacknowledged for a chat or voice relay to still go to it: two seconds of
// frames. A receiver whose link cannot take more misses relays, never
// frames, and never nears SORVIK_MAX_IN_FLIGHT because of another's traffic.
#define SORVIK_MAX_RELAY_BACKLOG 128
