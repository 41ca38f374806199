// The one error for faults in the character's content: a name that resolves to
// nothing, a number that disagrees with its name, text that does not compile.
#ifndef KOVA_CORE_CONTENTERROR_H
#define KOVA_CORE_CONTENTERROR_H

#include <stdexcept>
#include <string>

namespace kova {

class ContentError : public std::logic_error {
public:
    // "catalogue, row: field: what", e.g.
    // "node catalogue, row "laziness": field attribute: no node "positve"".
    ContentError(const std::string& catalogue, const std::string& row, const std::string& field,
                 const std::string& what)
        : std::logic_error(catalogue + ", row \"" + row + "\": field " + field + ": " + what) {}
    explicit ContentError(const std::string& message) : std::logic_error(message) {}
};

}  // namespace kova

#endif
