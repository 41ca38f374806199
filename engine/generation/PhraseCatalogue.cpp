// The character's phrase rules, as the content's phrase file lists them.
#include <functional>
#include <string_view>
#include <vector>

#include "content/Character.h"
#include "generation/PhraseBook.h"

namespace kova {

// The rules borrow the text and name pointers of the character's rows, so they hold only while the
// character lives and its phrases stay unchanged.
std::vector<PhraseRuleText> PhraseRules(const kova::content::Character& character) {
    std::vector<PhraseRuleText> rules;
    rules.reserve(character.phrases.size());
    for (const kova::content::PhraseRow& row : character.phrases)
        rules.push_back({row.id, row.text.c_str(), row.name.c_str()});
    return rules;
}

std::function<bool(std::string_view, int&, int&)> StatesNamed(const kova::content::Character& character) {
    // The character is captured by reference and must outlive the returned function.
    return [&character](std::string_view label, int& space, int& state) {
        // The label is split at its first colon, so a later colon belongs to the state's name.
        const size_t colon = label.find(':');
        if (colon == std::string_view::npos) return false;
        space = character.SpaceIndex(label.substr(0, colon));
        state = character.StateIndex(space, label.substr(colon + 1));
        return space >= 0 && state >= 0;
    };
}

std::span<const PhraseRuleText> PhraseCatalogue() {
    // Built on the first call and kept, so the returned span stays valid between calls.
    static const std::vector<PhraseRuleText> rules = PhraseRules(kova::content::BuiltIn());
    return rules;
}

}  // namespace kova
