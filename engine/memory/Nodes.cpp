#include "memory/Nodes.h"

namespace kova {

// Anchors the family's vtable and type information in one object file.
Node::~Node() = default;

}  // namespace kova
