#include "trackers/Trackers.h"

Trackers::Trackers(KovaEngine& owner) : engine(&owner) {}
Trackers::~Trackers() {
    for (Tracker* t : *this) delete t;
}
void Trackers::BeginIteration() {}
void Trackers::EndIteration() {}
