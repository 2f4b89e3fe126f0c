// game/tunables.h: the game's own timing figures in one place, each with what
// it bounds. The network library's figures (time-outs, resend waits, buffer
// bounds) are its own, in sorvik/constants.h; what here follows one of them
// is written in its terms.
#pragma once

#include "sorvik/constants.h"

// Seconds of simulation steps one match tick runs at most when it catches up
// (glz_step_budget starts here): the frames left wait for the next tick, so
// that a machine far behind still draws and services its connection.
#define GLZ_STEP_BUDGET 0.008
// Seconds without a new frame from the server after which a running
// networked match says it waits for it (glz_server_silence starts here).
#define GLZ_SERVER_SILENCE 5.0
// Seconds between two match ticks after which the server's silence is
// counted afresh: a tick held up that long saw nothing of the link meanwhile.
#define GLZ_SILENCE_TICK_GAP 1.0
// Seconds a request of the master client (resume, end, a restart) waits for
// its answer before its menu says the server does not answer (glz_answer_wait
// starts here); a paused match's silence is counted after it.
#define GLZ_ANSWER_WAIT 3.0
// Ticks a setup request (a player's options, a character or level choice)
// may go unanswered before it is sent again: a server over its sender's
// budget refuses a request without an answer, and a player's step must not
// wait on it for good. 3 s, far beyond any round trip a match is played over.
#define GLZ_SETUP_ANSWER_TICKS 180
// Seconds between two services of the client's connection by the keep-alive
// thread while the main loop cannot (loading a match): a frame at 60 Hz.
#define GLZ_SERVER_KEEP_ALIVE_REST 0.0166
// Milliseconds a reliable command may wait for its acknowledgement before the
// connection is reported late: well inside the library's time-outs.
#define GLZ_LINK_LATE_MS 5000
// Seconds between two ticks of a thread from which the gap is reported
// (a "stall" probe line) as it ends.
#define GLZ_TICK_GAP_STALL 1.0
// Seconds of tick gaps a lost connection's report looks back over: the
// library's longest time-out, the longest a connection can have been failing.
#define GLZ_TICK_GAP_WINDOW (SORVIK_PEER_TIMEOUT_MAXIMUM / 1000.0)
// Server ticks the hosting thread runs back to back once it runs again after
// being held (a loaded machine, the whole process stopped): older timer ticks
// are skipped, so that the match goes on from where it stood instead of
// sending every missed second's frames in one burst. A tenth of a second.
#define GLZ_SERVER_CATCH_UP_TICKS 6
