// kvf/display.h: part of the framework's public interface (included by kvf/kvf.h).
#pragma once
#include "kvf/base.h"
