// kvnet/kvnet.h: the master-server client's public header. Programs include
// this one file. The master server's host is the caller's setting: requests
// go to host + KVNET_QUERY_PATH and host + KVNET_POLL_PATH.
#pragma once

#include "kvnet/base.h"
#include "kvnet/server_list.h"
