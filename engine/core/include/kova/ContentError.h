// The one error for faults in the character's content: a name that resolves to
// nothing, a number that disagrees with its name, text that does not compile.
// Building a KovaEngine from a broken content folder throws it; a host prints
// what() (every problem, one a line) and exits with kContentErrorStatus.
#ifndef KOVA_CONTENTERROR_H
#define KOVA_CONTENTERROR_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <kova/Export.h>

namespace kova {

// The exit status of every Sundertalk program whose content does not compile
// (EX_CONFIG of sysexits.h: a configuration error).
constexpr int kContentErrorStatus = 78;

// Exported with its type, so that a host catches by this type what the
// library throws.
class KOVA_API ContentError : public std::logic_error {
public:
    // "catalogue, row: field: what", e.g.
    // "node catalogue, row "laziness": field attribute: no node "positve"".
    ContentError(const std::string& catalogue, const std::string& row, const std::string& field,
                 const std::string& what)
        : ContentError(catalogue + ", row \"" + row + "\": field " + field + ": " + what) {}
    explicit ContentError(const std::string& message) : std::logic_error(message), all{message} {}
    // Every problem found in one pass over the content, each usually
    // "file:line:column: message"; what() holds them one a line.
    explicit ContentError(std::vector<std::string> messages)
        : std::logic_error(Join(messages)), all(std::move(messages)) {}
    ContentError(const ContentError&) = default;
    ContentError& operator=(const ContentError&) = default;
    ContentError(ContentError&&) = default;
    ContentError& operator=(ContentError&&) = default;
    // Out of line: the library holds the one type information hosts match.
    ~ContentError() override;

    const std::vector<std::string>& messages() const { return all; }

private:
    static std::string Join(const std::vector<std::string>& messages) {
        std::string text;
        for (const std::string& m : messages) {
            if (!text.empty()) text += '\n';
            text += m;
        }
        return text;
    }

    std::vector<std::string> all;
};

}  // namespace kova

#endif
