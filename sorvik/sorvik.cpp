#include "sorvik/sorvik.h"

int sorvik_init()
{
    sorvik_swap_endianess = 0;
    return enet_initialize() == 0;
}

void sorvik_exit() { enet_deinitialize(); }

void sorvik_ping(const char *host, int port)
{
    ENetAddress address;
    if (enet_address_set_host(&address, host) < 0) {
        return;
    }
    address.port = (enet_uint16)port;
    ENetHost *client = enet_host_create(NULL, 1, 0, 0, 0);
    if (!client) {
        return;
    }
    enet_host_connect(client, &address, SORVIK_CHANNELS, 0);
    enet_host_destroy(client);
}
