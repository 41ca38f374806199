// Per-iteration watchers that propose new contents for the indices.
#ifndef KOVA_TRACKERS_TRACKERS_H
#define KOVA_TRACKERS_TRACKERS_H

#include <vector>

class KovaEngine;
class Trackers;

class Tracker {
public:
    Tracker(int index, Trackers& owner) : index(index), owner(&owner) {}
    virtual ~Tracker() = default;
    virtual void Update() = 0;

    int index;
    Trackers* owner;
};

class Trackers : public std::vector<Tracker*> {
public:
    explicit Trackers(KovaEngine& engine);
    virtual ~Trackers();
    Trackers(const Trackers&) = delete;
    Trackers& operator=(const Trackers&) = delete;

    void BeginIteration();
    void EndIteration();

    KovaEngine* engine;
};

#endif
