#include "sorvik/client.h"

#include <stdlib.h>

SORVIK_CLIENT *sorvik_create_client()
{
    SORVIK_CLIENT *client = (SORVIK_CLIENT *)calloc(1, sizeof(SORVIK_CLIENT));
    if(!client)
    {
        return NULL;
    }
    client->id = -1;
    client->serial_data = sorvik_create_serial_data();
    if(!client->serial_data)
    {
        free(client);
        return NULL;
    }
    return client;
}

void sorvik_destroy_client(SORVIK_CLIENT *client)
{
    if(client)
    {
        sorvik_destroy_serial_data(client->serial_data);
        free(client);
    }
}

int sorvik_send_client_packet(SORVIK_CLIENT *client, int channel, ENetPacket *packet)
{
    return sorvik_send_packet(client ? client->peer : NULL, channel, packet);
}

void sorvik_set_client_global_callback(SORVIK_CLIENT *client, SORVIK_EVENT_CALLBACK callback)
{
    client->global_callback = callback;
}

void sorvik_set_client_channel_callback(SORVIK_CLIENT *client, int channel, SORVIK_MESSAGE_CALLBACK callback)
{
    if(channel >= 0 && channel < SORVIK_MAX_CALLBACKS)
    {
        client->channel_callback[channel] = callback;
    }
}

void sorvik_set_client_chat_callback(SORVIK_CLIENT *client, SORVIK_CHAT_CALLBACK callback)
{
    client->chat_callback = callback;
}

void sorvik_set_client_voip_callback(SORVIK_CLIENT *client, SORVIK_VOIP_CALLBACK callback)
{
    client->voip_callback = callback;
}
