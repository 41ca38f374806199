// The fixed table of 958 named features of the moment, recomputed in index
// order every iteration.
#ifndef KOVA_ESTIMATORS_ESTIMATORS_H
#define KOVA_ESTIMATORS_ESTIMATORS_H

#include <cstddef>
#include <vector>

struct InputToken;
class KovaEngine;

struct Estimator {
    float value = 0.0f;
    InputToken* token = nullptr;   // the input token that made it fire this iteration
    char name[256] = {};
};

class Estimators : public std::vector<Estimator> {
public:
    static constexpr int kCount = 958;

    explicit Estimators(KovaEngine& engine);
    virtual ~Estimators();
    Estimators(const Estimators&) = delete;
    Estimators& operator=(const Estimators&) = delete;

    // No bounds check.
    Estimator& At(int k) { return (*this)[static_cast<size_t>(k)]; }
    const Estimator& At(int k) const { return (*this)[static_cast<size_t>(k)]; }

    void Update();

    KovaEngine* engine;
};

#endif
