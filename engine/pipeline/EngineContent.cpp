/*
 * Assembles what an engine needs from a character: vocabulary, spaces, phrase rules and compiled
 * estimator formulas. For picks the shared built-in set or compiles a folder; FromFolder owns the
 * parts it makes and points the common pointers at them, while BuiltIn points at parts held
 * elsewhere. The formulas come last because they need the vocabulary and a Memory of the
 * character's nodes. Choices adds a lookup table on first use.
 */
#include "pipeline/EngineContent.h"

#include <algorithm>
#include <regex>

#include "core/ContentError.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "estimators/Vocabulary.h"
#include "generation/PhraseBook.h"
#include "memory/Memory.h"
#include "spaces/SpaceCatalogue.h"

namespace kova {

namespace {

// "phrase rule N: what at column C of: text" at the rule's place in its file.
std::string LocatedPhraseError(const content::Character& character, const std::string& message) {
    // Groups are rule number, problem and optional column: "phrase rule 12: bad word at column 5
    // of: ..." gives 12, "bad word" and 5. Text of another form is kept whole behind the file
    // name.
    static const std::regex form(R"(^phrase rule (\d+): (.*?)(?: at column (\d+) of: .*)?$)");
    std::smatch m;
    if (!std::regex_match(message, m, form)) return "phrases.txt: " + message;
    const content::PhraseRow* row = character.Phrase(std::stoi(m[1].str()));
    if (!row) return "phrases.txt: " + message;
    content::Place at = row->at;
    // Both columns count from 1, hence the -1: a rule starting at column 10 with a problem at its
    // column 5 is reported at 14.
    if (m[3].matched) at.column += std::stoi(m[3].str()) - 1;
    return content::Located(at, m[2].str() + " (in rule `" + row->name + "`)");
}

void Append(std::vector<std::string>& to, const ContentError& e) {
    to.insert(to.end(), e.messages().begin(), e.messages().end());
}

}  // namespace

EngineContent::EngineContent() = default;
EngineContent::~EngineContent() = default;

std::shared_ptr<const EngineContent> EngineContent::BuiltIn() {
    // A function-local static is built once, on first use and even with several threads calling,
    // and then shared by all callers.
    static const std::shared_ptr<const EngineContent> builtIn = [] {
        std::shared_ptr<EngineContent> c(new EngineContent);
        c->character = &content::BuiltIn();
        c->vocabulary = &Vocabulary::BuiltIn();
        c->spaces = &SpaceCatalogue();
        c->phrases = &PhraseBook::Character();
        // Serves only the compilation below and is destroyed when the lambda returns.
        Memory memory(c->character->nodes);
        c->formulas =
            CompileCharacterFormulas(formula_table::All(), c->character->estimatorCount, memory, *c->vocabulary);
        return std::shared_ptr<const EngineContent>(std::move(c));
    }();
    return builtIn;
}

std::shared_ptr<const EngineContent> EngineContent::FromFolder(const std::string& folder) {
    std::shared_ptr<EngineContent> c(new EngineContent);
    // Outside the try blocks: if the folder itself does not compile, that error leaves at once and
    // no part is checked.
    c->ownCharacter = std::make_unique<content::Character>(content::CompileFolder(folder));
    const content::Character& character = *c->ownCharacter;
    c->character = &character;

    // Each part is checked even when an earlier one failed, so that one
    // pass shows every problem. Messages name files within the folder.
    std::vector<std::string> problems;
    try {
        c->ownVocabulary = std::make_unique<kova::Vocabulary>(character);
        c->vocabulary = c->ownVocabulary.get();
    } catch (const ContentError& e) {
        Append(problems, e);
    }
    try {
        c->ownSpaces = std::make_unique<std::vector<SpaceDefinition>>(SpaceDefinitions(character));
        c->spaces = c->ownSpaces.get();
    } catch (const ContentError& e) {
        Append(problems, e);
    }
    try {
        c->ownPhrases = std::make_unique<PhraseBook>(PhraseRules(character), StatesNamed(character));
        // This failure arrives as a single text naming a rule by number, so it is turned into a
        // file position before joining the list.
        c->phrases = c->ownPhrases.get();
    } catch (const std::logic_error& e) {
        problems.push_back(LocatedPhraseError(character, e.what()));
    }
    // Formulas cannot be compiled without a vocabulary, so their problems show only once the
    // vocabulary is sound.
    if (c->vocabulary) {
        // Compiled once, with the nodes every engine's memory holds. A
        // formula written without `reserve` room for its inner terms gets
        // the room it needs: its row, and every later one, move up.
        Memory memory(character.nodes);
        auto program = std::make_shared<EstimatorProgram>();
        std::vector<FormulaProblem> formulaProblems;
        // The same object as `character`, but writable, so rows moved here are also seen through
        // c->character.
        content::Character& layout = *c->ownCharacter;
        for (;;) {
            // Rebuilt on each round, because making room changes the layout the table is taken
            // from.
            const std::vector<NamedFormula> table = formula_table::Of(layout);
            if (CompileFormulas(table, layout.estimatorCount, &memory, *program, formulaProblems, *c->vocabulary)) {
                c->formulas = std::move(program);
                break;
            }
            // A lack of room is dealt with first; other problems are reported only when a round
            // ends without one.
            const auto full = std::find_if(formulaProblems.begin(), formulaProblems.end(),
                                           [](const FormulaProblem& p) { return p.what == kNoRoomForInnerTerm; });
            if (full == formulaProblems.end()) {
                for (const FormulaProblem& p : formulaProblems) problems.push_back(LocatedFormulaProblem(character, p));
                break;
            }
            // The search has no end test: it relies on the problem naming an estimator that the
            // layout holds.
            size_t row = 0;
            while (layout.estimators[row].index != full->estimator) ++row;
            layout.MakeRoomBefore(row);
        }
    }
    if (!problems.empty()) {
        // Only a slash at the very start exempts a message; "phrases.txt: ..." becomes the folder,
        // a slash and then that text.
        for (std::string& m : problems)
            if (m.rfind('/', 0) != 0) m.insert(0, folder + "/");
        throw ContentError(std::move(problems));
    }
    return c;
}

std::shared_ptr<const EngineContent> EngineContent::For(const char* folder) {
    // Null and "" both select the shared built-in content. Any other folder is compiled afresh on
    // each call, so callers wanting to share the result must keep the pointer.
    if (!folder || !*folder) return BuiltIn();
    return FromFolder(folder);
}

const EngineContent::ChoiceTable& EngineContent::Choices() const {
    // Built on first use, once even when several threads share this content. The table is moved
    // into place only when complete, so a throw leaves nothing half made and a later call tries
    // again.
    std::call_once(choicesMade, [this] {
        auto table = std::make_unique<ChoiceTable>();
        table->sites = phrases->Choices();
        for (size_t c = 0; c < table->sites.size(); ++c) {
            const size_t part = static_cast<size_t>(table->sites[c].part);
            // Grows to the highest part seen, with -1 for parts that have no choice. Sites of
            // parts 2 and 5 give -1, -1, 0, -1, -1, 1; if two sites share a part, the later one
            // stands.
            if (table->ofPart.size() <= part) table->ofPart.resize(part + 1, -1);
            table->ofPart[part] = static_cast<int>(c);
        }
        choices = std::move(table);
    });
    return *choices;
}

}  // namespace kova
