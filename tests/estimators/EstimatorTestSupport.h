// A bare engine with the components the estimators read, and a way to feed it
// one input as the parser would deliver it.
#ifndef KOVA_TESTS_ESTIMATORTESTSUPPORT_H
#define KOVA_TESTS_ESTIMATORTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LinkParser.h"
#include "TestParts.h"
#include "estimators/Estimators.h"
#include "estimators/FormulaTable.h"
#include "input/InputAnalyzer.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

// One parser word entry: the text and its one-letter class and role codes
// (0 for none).
struct Word {
    const char* text;
    char classCode = 0;
    char roleCode = 0;
};

struct TestEngine : TestParts {
    explicit TestEngine(bool withEstimators = true) {
        AddInput().AddMemory().AddIndices();
        if (withEstimators) AddEstimators();
    }

    // Puts one input into the analyser, as ProcessInput would, without the
    // parser library.
    void Input(const char* speaker, const char* emote, const std::vector<Word>& words) {
        input->SetSpeaker(speaker);
        input->SetEmote(emote);
        std::vector<WordEntry> entries(words.size() + 1);  // the first is the parser's head
        for (size_t i = 0; i < words.size(); ++i) {
            WordEntry& entry = entries[i + 1];
            std::strncpy(entry.text, words[i].text, sizeof entry.text - 1);
            entry.classCode = static_cast<unsigned char>(words[i].classCode);
            entry.roleCode = static_cast<unsigned char>(words[i].roleCode);
            entries[i].next = &entry;
        }
        input->FillSentence(entries.data());
    }

    // One estimator update over that input.
    void Run(const char* speaker, const char* emote, const std::vector<Word>& words) {
        Input(speaker, emote, words);
        estimators->Update();
    }

    static int IndexOf(const char* name) {
        for (const kova::NamedFormula& f : kova::formula_table::All())
            if (std::strcmp(f.name, name) == 0) return f.index;
        ADD_FAILURE() << "no estimator named " << name;
        return 0;
    }
    float Value(const char* name) const { return estimators->At(IndexOf(name)).value; }
    // The word of the token the estimator remembers, "" for none.
    std::string WordOf(const char* name) const {
        const kova::InputToken* token = estimators->At(IndexOf(name)).token;
        return token ? token->word : "";
    }

    kova::Nobject*& Node(const char* name) { return memory->Find(name); }
    void SetIndex(kova::IndexNumber x, kova::Nobject* node) { (*indices)[x].current = node; }
};

// The player's speaker and emote as the chat link delivers them.
inline constexpr const char* kPlayer = "dumper-name";
inline constexpr const char* kSays = "says";

#endif
