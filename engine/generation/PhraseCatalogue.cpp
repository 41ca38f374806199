// The character's phrase rules, as the content's phrase file lists them.
#include <vector>

#include "content/Character.h"
#include "generation/PhraseBook.h"

std::vector<PhraseRuleText> PhraseRules(const kova::content::Character& character) {
    std::vector<PhraseRuleText> rules;
    rules.reserve(character.phrases.size());
    for (const kova::content::PhraseRow& row : character.phrases)
        rules.push_back({row.id, row.text.c_str(), row.name.c_str()});
    return rules;
}

std::span<const PhraseRuleText> PhraseCatalogue() {
    static const std::vector<PhraseRuleText> rules = PhraseRules(kova::content::BuiltIn());
    return rules;
}
