#include "kvf/kvf.h"
