#include "estimators/Estimators.h"

Estimators::Estimators(KovaEngine& owner) : std::vector<Estimator>(kCount), engine(&owner) {}
Estimators::~Estimators() = default;
void Estimators::Update() {}
