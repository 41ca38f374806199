#include "spaces/StateSpaces.h"

StateSpaces::StateSpaces(KovaEngine& owner) : engine(&owner) {}
StateSpaces::~StateSpaces() {
    for (StateSpace* s : *this) delete s;
}
void StateSpaces::Update() {}
