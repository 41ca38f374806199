// The container of all 75 conversation spaces.
#ifndef KOVA_SPACES_STATESPACES_H
#define KOVA_SPACES_STATESPACES_H

#include <vector>

#include "spaces/StateSpace.h"

class KovaEngine;

class StateSpaces : public std::vector<StateSpace*> {
public:
    static constexpr int kCount = 75;

    explicit StateSpaces(KovaEngine& engine);
    virtual ~StateSpaces();
    StateSpaces(const StateSpaces&) = delete;
    StateSpaces& operator=(const StateSpaces&) = delete;

    // All evidence first, then every space in order.
    void Update();

    KovaEngine* engine;
};

#endif
