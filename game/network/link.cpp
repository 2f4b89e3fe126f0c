// Diagnostics of lost connections: see link.h.
#include "game/network/link.h"

#include "game/probe.h"

#include <enet/time.h>

#include <math.h>
#include <stdio.h>

// Zero to begin with: a slot of second 0 holding no gap stands for none.
GLZ_TICK_GAP glz_client_ticks = {-1.0, {}, {}};
GLZ_TICK_GAP glz_server_ticks = {-1.0, {}, {}};
GLZ_PEER_VIEW glz_client_link;
GLZ_PEER_VIEW glz_server_link[GLZ_SERVER_CONNECTIONS];

void glz_tick_gap_reset(GLZ_TICK_GAP *t)
{
    t->last = -1.0;
    for (int i = 0; i < GLZ_TICK_GAP_SLOTS; i++) {
        t->longest[i] = 0.0;
        t->second[i] = -1;
    }
}

double glz_tick_gap_note(GLZ_TICK_GAP *t, double now)
{
    double gap = t->last >= 0.0 && now > t->last ? now - t->last : 0.0;
    t->last = now;
    long second = (long)floor(now);
    int i = (int)(second % GLZ_TICK_GAP_SLOTS);
    if (t->second[i] != second) {
        t->second[i] = second;
        t->longest[i] = 0.0;
    }
    if (gap > t->longest[i])
        t->longest[i] = gap;
    return gap;
}

double glz_tick_gap_longest(const GLZ_TICK_GAP *t, double now, double window)
{
    double longest = t->last >= 0.0 && now > t->last ? now - t->last : 0.0;
    long from = (long)floor(now - window);
    long to = (long)floor(now);
    for (int i = 0; i < GLZ_TICK_GAP_SLOTS; i++) {
        if (t->second[i] >= from && t->second[i] <= to && t->longest[i] > longest)
            longest = t->longest[i];
    }
    return longest;
}

void glz_tick_gap_tick(GLZ_TICK_GAP *t, const char *name)
{
    double gap = glz_tick_gap_note(t, al_get_time());
    if (gap < GLZ_TICK_GAP_STALL)
        return;
    char text[GLZ_LINK_TEXT_SIZE];
    snprintf(text, sizeof(text), "%s %ld", name, (long)(gap * 1000.0 + 0.5));
    printf("stall: %s ms between ticks\n", text);
    fflush(stdout);
    glz_probe_link("stall", text);
}

bool glz_peer_view_take(GLZ_PEER_VIEW *v, const SORVIK_CLIENT *link, enet_uint32 now)
{
    if (!sorvik_link_figures(link, &v->figures))
        return false;
    v->taken = true;
    v->at = now;
    bool was_late = v->late;
    enet_uint32 oldest = v->figures.earliest_timeout;
    v->late = oldest && ENET_TIME_DIFFERENCE(now, oldest) >= GLZ_LINK_LATE_MS;
    return v->late && !was_late;
}

void glz_peer_view_format(char *out, int size, const GLZ_PEER_VIEW *v, enet_uint32 now, double gap)
{
    long gap_ms = (long)(gap * 1000.0 + 0.5);
    if (!v || !v->taken) {
        snprintf(out, (size_t)size,
                 "rtt - var - loss - lost - sent - quiet - unacked - waiting - gap %ld age - tries - resend - "
                 "transit - throttle - data - held - owed -",
                 gap_ms);
        return;
    }
    const SORVIK_LINK_FIGURES *f = &v->figures;
    // A command waiting since before the view still waits; none then: 0.
    unsigned long waiting = f->earliest_timeout ? ENET_TIME_DIFFERENCE(now, f->earliest_timeout) : 0;
    snprintf(out, (size_t)size,
             "rtt %lu var %lu loss %.1f lost %lu sent %lu quiet %lu unacked %d waiting %lu gap %ld age %lu "
             "tries %d resend %lu transit %lu throttle %lu data %lu held %d owed %d",
             (unsigned long)f->round_trip, (unsigned long)f->round_trip_variance,
             100.0 * f->packet_loss / ENET_PEER_PACKET_LOSS_SCALE, (unsigned long)f->packets_lost,
             (unsigned long)f->packets_sent, (unsigned long)ENET_TIME_DIFFERENCE(now, f->last_receive),
             f->unacknowledged, waiting, gap_ms, (unsigned long)ENET_TIME_DIFFERENCE(now, v->at), f->tries,
             (unsigned long)f->resend_wait, (unsigned long)f->in_transit, (unsigned long)f->throttle,
             (unsigned long)f->waiting_data, f->held, f->acks_owed);
}

void glz_report_link(const char *kind, int slot, const GLZ_PEER_VIEW *v, const GLZ_TICK_GAP *ticks)
{
    char view[GLZ_LINK_TEXT_SIZE], text[GLZ_LINK_TEXT_SIZE + 16];
    glz_peer_view_format(view, sizeof(view), v, enet_time_get(),
                         glz_tick_gap_longest(ticks, al_get_time(), GLZ_TICK_GAP_WINDOW));
    snprintf(text, sizeof(text), "%d %s", slot, view);
    printf("%s: %s %s\n", kind, slot < 0 ? "server" : "client", text);
    fflush(stdout);
    glz_probe_link(kind, text);
}

void glz_take_server_links(SORVIK_SERVER *server)
{
    if (!server || !server->client)
        return;
    enet_uint32 now = enet_time_get();
    for (int i = 0; i < server->max_clients && i < GLZ_SERVER_CONNECTIONS; i++) {
        SORVIK_CLIENT *c = server->client[i];
        if (!c || !c->peer) {
            glz_server_link[i].taken = false; // a new connection in the slot starts afresh
            glz_server_link[i].late = false;
            continue;
        }
        if (glz_peer_view_take(&glz_server_link[i], c, now))
            glz_report_link("late", i, &glz_server_link[i], &glz_server_ticks);
    }
}

void glz_client_link_tick(SORVIK_CLIENT *client)
{
    glz_tick_gap_tick(&glz_client_ticks, "client");
    if (client && client->host && client->peer && glz_peer_view_take(&glz_client_link, client, enet_time_get()))
        glz_report_link("late", -1, &glz_client_link, &glz_client_ticks);
}
