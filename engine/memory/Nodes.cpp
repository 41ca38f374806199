#include "memory/Nodes.h"

// Anchors the family's vtable and type information in one object file.
Node::~Node() = default;
