#include "memory/Indices.h"

Indices::Indices(KovaEngine& owner) : engine(&owner) {}
void Indices::BeginIteration() {}
void Indices::Commit() {}
bool Indices::IsSuccess() const { return false; }
bool Indices::IsFailure() const { return false; }
