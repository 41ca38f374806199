// Everything the components of an engine take from its character, compiled
// once and shared read-only by every engine built from it: the vocabulary
// with its lexicon, the spaces, the phrase book, and the compiled formulas.
#ifndef KOVA_PIPELINE_ENGINECONTENT_H
#define KOVA_PIPELINE_ENGINECONTENT_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content/Character.h"
#include "generation/PhraseBook.h"

namespace kova {

class Vocabulary;
class EstimatorProgram;
class PhraseBook;
struct SpaceDefinition;

class EngineContent {
public:
    // The character built into the library; compiled on first use.
    static std::shared_ptr<const EngineContent> BuiltIn();
    // Reads and compiles a folder like content/orvel. Every problem found,
    // in the files or in what the components make of them, is reported at
    // once in a kova::ContentError ("file:line:column: message" each).
    static std::shared_ptr<const EngineContent> FromFolder(const std::string& folder);
    // The built-in character for null or "", else FromFolder.
    static std::shared_ptr<const EngineContent> For(const char* folder);

    ~EngineContent();
    EngineContent(const EngineContent&) = delete;
    EngineContent& operator=(const EngineContent&) = delete;

    const content::Character& Character() const { return *character; }
    const kova::Vocabulary& Vocabulary() const { return *vocabulary; }
    const std::vector<SpaceDefinition>& Spaces() const { return *spaces; }
    const PhraseBook& Phrases() const { return *phrases; }
    // The estimators' formulas, compiled once; each engine resolves their
    // node names in its own memory.
    const std::shared_ptr<const EstimatorProgram>& Formulas() const { return formulas; }

    // The phrase book's choices, and for each of its parts the choice it is
    // (-1 for other parts): made on first use, for the inspection API.
    struct ChoiceTable {
        std::vector<PhraseBook::ChoiceSite> sites;
        std::vector<int> ofPart;
    };
    const ChoiceTable& Choices() const;

private:
    EngineContent();

    // Owned when compiled from a folder; the built-in's point at statics.
    std::unique_ptr<content::Character> ownCharacter;
    std::unique_ptr<kova::Vocabulary> ownVocabulary;
    std::unique_ptr<std::vector<SpaceDefinition>> ownSpaces;
    std::unique_ptr<PhraseBook> ownPhrases;

    const content::Character* character = nullptr;
    const kova::Vocabulary* vocabulary = nullptr;
    const std::vector<SpaceDefinition>* spaces = nullptr;
    const PhraseBook* phrases = nullptr;
    std::shared_ptr<const EstimatorProgram> formulas;

    mutable std::once_flag choicesMade;
    mutable std::unique_ptr<ChoiceTable> choices;
};

}  // namespace kova

#endif
