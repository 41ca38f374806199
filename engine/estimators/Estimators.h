// The fixed table of 958 named features of the moment, recomputed in index
// order every iteration.
#ifndef KOVA_ESTIMATORS_ESTIMATORS_H
#define KOVA_ESTIMATORS_ESTIMATORS_H

#include <cstddef>
#include <memory>
#include <vector>

struct InputToken;
class KovaEngine;
class EstimatorProgram;
struct EstimatorInputs;

// Small, so that the table stays in the first-level cache: the name is the
// catalogue's own text, which lives as long as the program.
struct Estimator {
    float value = 0.0f;
    InputToken* token = nullptr;   // the input token that made it fire this iteration
    const char* name = "";
};

class Estimators : public std::vector<Estimator> {
public:
    static constexpr int kCount = 958;
    static constexpr const char* kAnonymous = "< anon >";

    // Runs the catalogue: parser code bits and vocabulary into the input
    // analyser, names, and the formulas. A formula the compiler cannot read
    // throws std::logic_error naming it.
    explicit Estimators(KovaEngine& engine);
    virtual ~Estimators();
    Estimators(const Estimators&) = delete;
    Estimators& operator=(const Estimators&) = delete;

    // No bounds check.
    Estimator& At(int k) { return (*this)[static_cast<size_t>(k)]; }
    const Estimator& At(int k) const { return (*this)[static_cast<size_t>(k)]; }

    // Clears every token, then runs the formulas 0 to 957. Beliefs of spaces
    // that do not exist (yet) read as 0. Allocates nothing.
    void Update();

    const EstimatorProgram& Program() const { return *program; }
    // What an update reads now: the analyser's input, the spaces, the indices.
    EstimatorInputs Inputs() const;

    KovaEngine* engine;

private:
    std::unique_ptr<EstimatorProgram> program;
};

#endif
