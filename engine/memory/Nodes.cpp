#include "memory/Nodes.h"
