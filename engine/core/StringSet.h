// An ordered list of interchangeable texts, one of which is drawn at random
// whenever the character needs a word.
#ifndef KOVA_CORE_STRINGSET_H
#define KOVA_CORE_STRINGSET_H

#include <string>
#include <vector>

namespace kova {

class Random;

class StringSet : public std::vector<std::string> {
public:
    StringSet() = default;
    virtual ~StringSet() = default;

    // Appends a copy of text (null counts as empty); duplicates are kept.
    void Add(const char* text);

    // The element at the next draw of random mod size; an empty set gives ""
    // and draws nothing.
    std::string PickRandom(kova::Random& random) const;
    // The same draw, appended to out without a temporary copy.
    void AppendRandom(std::string& out, kova::Random& random) const;
};

}  // namespace kova

#endif
