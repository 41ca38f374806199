/*
 * Checks how the nine named indices move from one iteration to the next. BeginIteration sets each
 * candidate to memory.noNode and saves current in previous, the caller writes its proposals into
 * candidate, and Commit makes them the current nodes. The five transient indices are replaced as a
 * group, while the-topic and the-reason hold their node until another is proposed. Success and
 * failure are read from the node in the-topic.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "content/Character.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

using namespace kova;

namespace {

class IndicesTest : public ::testing::Test {
protected:
    // Declared before indices, since members are built in declaration order and indices is
    // constructed from it.
    Memory memory{kova::content::BuiltIn().nodes};
    Indices indices{memory};

    std::array<std::string, kIndexCount> Currents() const {
        std::array<std::string, kIndexCount> names;
        for (int i = 0; i < kIndexCount; ++i) {
            const Nobject* node = indices[i].current;
            // An empty index is null here, and a std::string can't be built from a null pointer.
            names[i] = node ? node->name : "";
        }
        return names;
    }
};

TEST_F(IndicesTest, NineNamedIndicesStartEmpty) {
    // Position counts: entry i describes indices[i], and the rows in CommitRule list their nodes
    // in the same order. The flag is the expected transient value.
    const std::pair<const char*, bool> expected[kIndexCount] = {
        {"the-action", true},    {"the-agent", true},         {"the-patient", true},
        {"the-attribute", true}, {"the-current-topic", true}, {"the-topic", false},
        {"the-reason", false},   {"z-player-gender", false},  {"z-agent-gender", false}};
    ASSERT_EQ(indices.size(), static_cast<size_t>(kIndexCount));
    for (int i = 0; i < kIndexCount; ++i) {
        EXPECT_STREQ(indices[i].name, expected[i].first);
        EXPECT_EQ(indices[i].transient, expected[i].second) << expected[i].first;
        EXPECT_EQ(indices[i].current, nullptr);
        EXPECT_EQ(indices[i].candidate, nullptr);
        EXPECT_EQ(indices[i].previous, nullptr);
    }
}

// One iteration: the proposals made between the begin and the commit step,
// and every index's node afterwards ("" for none). State carries on from row
// to row.
struct Iteration {
    const char* what;
    std::vector<std::pair<int, const char*>> proposals;
    std::array<std::string, kIndexCount> after;  // action agent patient attribute current-topic topic reason genders
};

// One transient proposal clears the transient indices that got none: after dump and player,
// proposing only agent leaves the action empty. Without a transient proposal all five stay, as
// when only agent-lazy is proposed for the-reason.
TEST_F(IndicesTest, CommitRule) {
    // clang-format off
    const Iteration iterations[] = {
        {"player dumps", {{kTheAgent, "player"}, {kTheAction, "dump"}},
         {"dump", "player", "", "", "", "", "", "", ""}},
        {"a new agent replaces all five", {{kTheAgent, "agent"}},
         {"", "agent", "", "", "", "", "", "", ""}},
        {"a reason alone leaves the five", {{kTheReason, "agent-lazy"}},
         {"", "agent", "", "", "", "", "agent-lazy", "", ""}},
        {"nothing proposed", {},
         {"", "agent", "", "", "", "", "agent-lazy", "", ""}},
        {"a full utterance and a topic",
         {{kTheAction, "kill"}, {kTheAgent, "player"}, {kThePatient, "agent"}, {kTheAttribute, "cruelty"},
          {kTheCurrentTopic, "player-cruel"}, {kTheTopic, "breakup"}},
         {"kill", "player", "agent", "cruelty", "player-cruel", "breakup", "agent-lazy", "", ""}},
        {"an attribute alone", {{kTheAttribute, "jealousy"}},
         {"", "", "", "jealousy", "", "breakup", "agent-lazy", "", ""}},
        {"nothing proposed, with null transients", {},
         {"", "", "", "jealousy", "", "breakup", "agent-lazy", "", ""}},
    };
    // clang-format on
    for (const Iteration& it : iterations) {
        SCOPED_TRACE(it.what);
        const auto before = Currents();
        // Has to run before the proposals are written, because it resets every candidate to
        // noNode, the mark for nothing proposed.
        indices.BeginIteration();
        for (int i = 0; i < kIndexCount; ++i) {
            EXPECT_EQ(indices[i].candidate, memory.noNode);
            EXPECT_EQ(indices[i].previous, indices[i].current);
        }
        for (const auto& [number, name] : it.proposals) {
            // Find gives a null slot for an unknown name, so a misspelt row would otherwise
            // propose null unnoticed.
            ASSERT_NE(memory.Lookup(name), nullptr) << name;
            indices[number].candidate = memory.Find(name);
        }
        indices.Commit();
        EXPECT_EQ(Currents(), it.after);
        for (int i = 0; i < kIndexCount; ++i) {
            const Nobject* previous = indices[i].previous;
            EXPECT_EQ(previous ? previous->name : "", before[i]) << indices[i].name;
            // The noNode mark must not leak into current: an index without a proposal either keeps
            // its node or becomes null.
            EXPECT_NE(indices[i].current, memory.noNode) << indices[i].name;
        }
    }
}

TEST_F(IndicesTest, OutcomeIsReadFromTheTopic) {
    // clang-format off
    const struct {
        const char* topic;  // nullptr: "the-topic" empty
        bool success;
        bool failure;
    } cases[] = {
        {nullptr, false, false},    {"agent", false, false},   {"breakup", false, false},
        {"!SUCCESS", true, false},  {"!FAILURE", false, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic ? c.topic : "(none)");
        // Sets current directly, without an iteration, so only the reading of the outcome is
        // tested. An ordinary topic such as breakup counts as neither success nor failure.
        indices[kTheTopic].current = c.topic ? memory.Find(c.topic) : nullptr;
        EXPECT_EQ(indices.IsSuccess(), c.success);
        EXPECT_EQ(indices.IsFailure(), c.failure);
    }
    // Only "the-topic" counts.
    indices[kTheTopic].current = nullptr;
    indices[kTheCurrentTopic].current = memory.Find("!SUCCESS");
    EXPECT_FALSE(indices.IsSuccess());
}

}  // namespace
