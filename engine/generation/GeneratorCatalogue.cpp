// The character's generator tree: which conversation states make him act,
// with which phrase rules, and which thread wins when several are ready.
#include <memory>
#include <span>
#include <string>

#include "core/ContentError.h"

#include "generation/ActionGenerators.h"
#include "generation/OutputNodes.h"
#include "spaces/StateSpaces.h"

namespace {

// Gating estimators, by position in the estimator list.
constexpr int kTrue = 2;               // "true"
constexpr int kAgentTurn = 11;         // "agent-turn"
constexpr int kAmbientNegative = 401;  // "EST-ambient-emotive-response-p-negative-5922"

constexpr PhraseId no = -1;

struct GeneratorEntry {
    const char* label;  // "space:state"
    int space;          // positions of that space and state in the space catalogue
    int state;
    PhraseId pre, emote, utterance, post;
    int gate = kTrue;
};

// Each row: label, space, state, then the pre, emote, utterance and post
// phrases; the gate is "true" unless the row names another. Children are in
// priority order.

// N2: binding the topic.
// clang-format off
constexpr GeneratorEntry kN2[] = {
    {"topic-management:potential-to-bind-topic",   26,  1,   5,  no,  no,  no},
    {"topic-management:potential-to-rebind-topic", 26,  2,   5,  no,  no,  no},
};
// clang-format on

// N5: leaving and greeting.
// clang-format off
constexpr GeneratorEntry kN5[] = {
    {"gotta-go:begin",          11,  1,  no,   9,  47,  no},
    {"gotta-go:p-asked",        11,  5,  no,  no,  46,  no},
    {"gotta-go:p-delayed",      11,  3,  no,  no,  23,  no},
    {"gotta-go:p-other",        11,  8,  no,  no,  19,  no},
    {"gotta-go:p-asked2",       11,  7,  no,   9,  48,  no},
    {"greeting:p-greeted",       9,  1,  no,  no,  14,  no, kAgentTurn},
    {"greeting:a-should-greet",  9,  3,  no,  no,  13,  no},
};
// clang-format on

// N6: resignation, forgiveness and the opening question.
// clang-format off
constexpr GeneratorEntry kN6[] = {
    {"actual-resignation:s1",                74,  1,  no,  no,  81,  no},
    {"actual-resignation:got-response",      74,  3,  no,  no,  82,  no},
    {"actual-resignation:s2",                74,  4,  no,  no,  83,  no},
    {"actual-resignation:s3",                74,  5,  no,  no,  84,  no},
    {"actual-resignation:s4",                74,  6,  no,  no,  85,  no},
    {"actual-resignation:s5",                74,  7,  no,  no,  86,  no},
    {"actual-resignation:done",              74,  8,  no,  no,  no,  87},
    {"begin-resignation:a-should-resign",    73,  1,  no,  no,  96,  no},
    {"begin-resignation:a-depressed",        73,  5,  no,  no, 139,  80},
    {"forgiveness-tracker:begin",            28,  0,  no,  no, 137,  no},
    {"forgiveness-tracker:got-denial",       28,  3,  no,  no, 104,  no},
    {"forgiveness-tracker:got-confirmation", 28,  2,  no,  no,  64,  no},
    {"forgiveness-tracker:comment",          28,  4,  no,  no,  65,  no},
    {"forgiveness-tracker:comment2",         28,  5,  no,  no,  66,  no},
    {"initial-question:ask",                 27,  1,  no,  no,  93,  no},
    {"initial-question:asked",               27,  2,  no,  no,  94,  no},
};
// clang-format on

// N7: reasons.
// clang-format off
constexpr GeneratorEntry kN7[] = {
    {"guess-reason:pick-reason",                     55,  1,  68,  no, 128,  no},
    {"guessed-reason-evaluation:begin",              56,  0,  no,  no, 129,  no},
    {"guessed-reason-evaluation:evaluated",          56,  1,  no,  no,  69,  no},
    {"demand-reason:got-what-question",              54,  5,  no,  no, 126,  no},
    {"demand-reason:ask",                            54,  1,  no,  no, 124,  no},
    {"demand-reason:nag",                            54,  2,  no,  no, 125,  no},
    {"rebound-reason-evaluation:begin",              57,  0,  no,  no,  70,  no},
    {"rebound-reason-evaluation:evaluated",          57,  1,  no,  no, 139,  no},
    {"reason-denied:begin",                          58,  0,  no,  no,  71,  72},
    {"reason-denied:surprised",                      58,  2,  no,  no,  73,  no},
    {"reason-taken-as-excuse:time-to-comment",       59,  1,  no,  no, 130,  no},
    {"reason-taken-as-excuse:commented",             59,  2,  no,  no, 131,  no},
    {"reason-taken-as-excuse:commented2",            59,  3,  no,  no, 132,  no},
    {"reason-taken-as-excuse:got-denial",            59,  5,  no,  no, 110,  no},
    {"guilt-reprise:guess-once",                     72,  1,  72,  no,  no,  no},
    {"reason-management:potential-to-bind-reason",   49,  1,  67,  no,  no,  no},
    {"reason-management:potential-to-rebind-reason", 49,  2,  67,  no,  no,  no},
};
// clang-format on

// N8: pleading and love.
// clang-format off
constexpr GeneratorEntry kN8[] = {
    {"another-chance:got-agreement",    46,  1,  no,  no, 120,  no},
    {"i-can-change:got-agreement",      47,  1,  no,  no, 120,  no},
    {"but-i-love-you:got-really",       48,  2,  no,  no, 122,  no},
    {"but-i-love-you:got-negation",     48,  1,  no,  no, 107,  no},
    {"but-i-love-you:got-confirmation", 48,  3,  no,  no, 120,  no},
    {"but-i-love-you:got-other",        48,  4,  no,  no, 107,  no},
    {"pleading-starter:start",          45,  1,  no,  no, 116,  no},
    {"pleading-starter:continued",      45,  2,  no,  no, 123,  no},
};
// clang-format on

// N9: indignation and guilt.
// clang-format off
constexpr GeneratorEntry kN9[] = {
    {"you-used-to:initiated",                 43,  0,  no,  no, 114,  no},
    {"you-used-to:got-affirmation",           43,  2,  no,  no,  32,  no},
    {"you-used-to:got-negation",              43,  3,  no,  no,  32,  no},
    {"thought-you-loved-me:got-affirmation",  39,  2,  no,  no,  53,  no},
    {"thought-you-loved-me:got-confess-care", 39,  1,  no,  no,  53,  no},
    {"thought-you-cared:got-affirmation",     40,  1,  no,  no,  53,  no},
    {"thought-you-cared:got-negation",        40,  2,  no,  no,  55,  no},
    {"thought-you-cared:got-other",           40,  4,  no,  no, 109,  no},
    {"dont-deserve-this:got-like-question",   41,  4,  no,  no, 111,  no},
    {"dont-deserve-this:got-question",        41,  1,  no,  no, 112,  no},
    {"dont-deserve-this:got-accusation",      41,  3,  no,  no, 113,  no},
    {"dont-deserve-this:got-negative",        41,  2,  no,  no, 113,  no},
    {"how-can-you-do-this:got-apology",       42,  1,  no,  no,  19,  no},
    {"how-can-you-do-this:got-blame",         42,  4,  no,  no,  52,  no},
    {"indignation-starter:start",             38,  1,  no,  no, 115,  no},
};
// clang-format on

// N10: self-pity and meanness.
// clang-format off
constexpr GeneratorEntry kN10[] = {
    {"self-pity-starter:start",          31,  1,  no,  no, 101,  no},
    {"will-you-help-me:begin",           33,  0,  no,  no,  99,  no},
    {"will-you-help-me:explain",         33,  5,  no,  no, 100,  no},
    {"youre-so-mean:begin",              35,  0,  no,   9, 104,  no},
    {"youre-so-mean:player-denied",      35,  2,  no,  no, 105,  no},
    {"youre-so-mean:player-was-mean",    35,  5,  no,  no, 106,  no},
    {"reject-compliment:reject",         36,  2,  no,  no, 102,  no},
    {"reject-compliment:got-insistence", 36,  4,  no,  no, 103,  no},
};
// clang-format on

// N11: panic and break-up reactions, by strength.
// clang-format off
constexpr GeneratorEntry kN11[] = {
    {"player-cheated:panicked",                     62,  2,  no,  no, 141,  no},
    {"player-cheated:got-apology",                  62,  4,  no,  no, 142,  no},
    {"player-dumps:got-dumped",                     63,  1,  no,  no, 139,  no},
    {"player-dumps:got-apology",                    63,  3,  no,  no, 143,  no},
    {"player-needs-more:got-space-or-time",         61,  2,  no,  no, 144,  no},
    {"player-needs-more:got-more",                  61,  3,  74,  no,  98,  no},
    {"player-needs-more:got-confirmation",          61,  6,  no,  no, 102,  no},
    {"start-panic:begin",                           64,  0,  no,  no, 140,  no},
    {"start-panic:should-continue",                 64,  2,  no,  no, 142,  no},
    {"start-panic:got-reply",                       64,  4,  no,  no, 143,  no},
    {"panic-questions:got-question",                65,  1,  no,  no,  75,  no},
    {"panic-questions:got-denial",                  65,  2,  no,  no,  76,  no},
    {"its-not-you-its-me:player-its-not-you",       66,  1,  no,  no, 134,  no},
    {"its-not-you-its-me:player-needs",             66,  3,  72,  no, 136,  77},
    {"its-not-you-its-me:player-its-me",            66,  4,  72,  no, 135,  77},
    {"player-suggests-vague-reason:reason-unbound", 60,  2,  no,  no, 133,  no},
};
// clang-format on

// N12: repetition and silence.
// clang-format off
constexpr GeneratorEntry kN12[] = {
    {"repeat-talk:got-question",               69,  1,  no,  no, 145,  no},
    {"repeat-talk:explained",                  69,  2,  no,  no, 146,  no},
    {"repeat-talk:got-question-again",         69,  5,  no,  no,  no,  no},
    {"player-silence-tracker:initial-comment", 67,  0,  no,  no,  93,  no},
    {"player-silence-tracker:comment-again",   67,  2,  no,  no,  97,  no},
    {"player-silence-tracker:final-comment",   67,  4,  no,  no,  78,  no},
    {"player-silence-tracker:finished",        67,  5,  no,  no,  no,  79},
};
// clang-format on

// N13: insults, disliked topics and indignation.
// clang-format off
constexpr GeneratorEntry kN13[] = {
    {"insult-o-meter:insult",                              14,  1,  no,  no,  31,  no},
    {"insult-o-meter:more-insult",                         14,  4,  no,   9,  50,  no},
    {"dont-want-positive-current-topic:player-didnt-want", 22,  1,  no,  no,   3,  no},
    {"dont-want-positive-current-topic:player-asked",      22,  3,  no,   7,  60,  no},
    {"dont-want-positive-current-topic:player-gave-up",    22,  4,  no,   7,  63,  no},
    {"indignation-response:player-condemned",              25,  1,  no,  no,  52,  no},
    {"indignation-response:player-envied",                 25,  3,  no,   9,  52,  no},
    {"indignation-response:player-persisted",              25,  9,  no,  no,  51,  no},
    {"indignation-response:player-changed-topic",          25,  8,  no,  no,   4,  no},
    {"indignation-response:player-changed-tune",           25,  4,  no,  no,  29,  no},
};
// clang-format on

// N14: ambient replies, requests, questions and fidgeting.
// clang-format off
constexpr GeneratorEntry kN14[] = {
    {"babbling-control:p-babbles",                              6,  2,  no,  no, 139,  no},
    {"babbling-control:a-babbles",                              6,  1,  no,  no,  29,  no},
    {"ambient-emotive-response:p-negative",                     7,  1,  no,   9,  22,  no, kAmbientNegative},
    {"ambient-emotive-response:p-positive",                     7,  2,  no,   7,  21,  no, kAmbientNegative},
    {"thanks-response:got-thanks",                              8,  1,  no,   8,  26,  no},
    {"request-item-enforcement:in-inventory",                  21,  1,  no,   7,  34,  no},
    {"request-item-enforcement:confirmed",                     21,  2,  no,  36,  no,   2},
    {"request-item-enforcement:already-given",                 21,  3,  no,  no,  35,  no},
    {"request-item-enforcement:something-else",                21,  4,  no,  no,  89,  no},
    {"request-reply-enforcement:got-topic",                    20,  2,  no,  12,  no,   1},
    {"request-reply-enforcement:missing-topic",                20,  3,  no,  no,  88,  no},
    {"request-reply-enforcement:failed-to-clarify-topic",      20,  6,  no,  no,  89,  no},
    {"question-about-well-being:whats-up",                     19,  1,  no,  no,  49,  no},
    {"question-about-well-being:how-are-you",                  19,  2,  no,   7,  43,  no},
    {"question-wh-object-enforcement:what-type",               18,  1,  no,  no,  38,  no},
    {"question-wh-object-enforcement:where-type",              18,  2,  no,  no,  39,  no},
    {"question-answer-enforcement:player-didnt-answer",        16,  5,  no,  no,  42,  no},
    {"question-answer-enforcement:got-topic",                  16,  2,  no,  12,  no,   1},
    {"question-answer-enforcement:missing-topic",              16,  3,  no,  no,  91,  no},
    {"unknown-statement-about-topic-enforcement:got-topic",    15,  3,  no,  no,  37,  no},
    {"unknown-statement-about-topic-enforcement:got-negative", 15,  6,  no,  no,  no,   0},
    {"unknown-statement-about-topic-enforcement:got-other",    15,  7,  no,  12,  no,  no},
    {"turn-enforcement-machine:a-should-say-something",         5,  1,  no,  no,  19,  no},
    {"fidget-machine:fidget",                                   3,  1,  no,  18,  no,  no},
};
// clang-format on

// The name "space:state" of a state of spaces, or "" when there is none.
std::string StateLabel(const StateSpaces& spaces, int space, int state) {
    if (space < 0 || static_cast<size_t>(space) >= spaces.size() || state < 0 ||
        state >= spaces[static_cast<size_t>(space)]->stateCount)
        return "";
    const StateSpace& s = *spaces[static_cast<size_t>(space)];
    return std::string(s.name) + ":" + s.StateName(state);
}

// Rows give the space and state by number beside their label.
void CheckRow(const GeneratorEntry& e, const StateSpaces& spaces) {
    const std::string named = StateLabel(spaces, e.space, e.state);
    if (named != e.label)
        throw kova::ContentError(
            "generator catalogue", e.label, "space, state",
            "space " + std::to_string(e.space) + " state " + std::to_string(e.state) + " is '" + named + "'");
}

template <class A>
std::unique_ptr<Accumulator> Over(std::span<const GeneratorEntry> entries, StateSpaces& spaces,
                                  const Estimators& estimators, const char* label) {
    auto node = std::make_unique<A>();
    node->label = label;
    for (const GeneratorEntry& e : entries) {
        CheckRow(e, spaces);
        node->AddChild(
            new Generator(e.space, e.state, e.gate, e.pre, e.emote, e.utterance, e.post, e.label, spaces, estimators));
    }
    return node;
}

}  // namespace

void ActionGenerators::BuildCatalogue(const Estimators& estimators) {
    StateSpaces& spaces = *context.spaces;
    for (const PhraseBook::ForcedState& f : context.book->ForcedStates())
        if (StateLabel(spaces, f.space, f.state) != f.label)
            throw kova::ContentError("phrase rules", f.label, "ForceState",
                                     "space " + std::to_string(f.space) + " state " + std::to_string(f.state) +
                                         " is '" + StateLabel(spaces, f.space, f.state) + "'");

    auto n4 = std::make_unique<AccumulatorMax>();
    n4->label = "N4 leaving or resigning";
    n4->AddChild(Over<AccumulatorFirst>(kN5, spaces, estimators, "N5 leaving and greeting").release());
    n4->AddChild(
        Over<AccumulatorFirst>(kN6, spaces, estimators, "N6 resignation, forgiveness, opening question").release());

    auto n3 = std::make_unique<AccumulatorFirst>();
    n3->label = "N3 the reply";
    n3->AddChild(n4.release());
    n3->AddChild(Over<AccumulatorFirst>(kN7, spaces, estimators, "N7 reasons").release());
    n3->AddChild(Over<AccumulatorFirst>(kN8, spaces, estimators, "N8 pleading and love").release());
    n3->AddChild(Over<AccumulatorFirst>(kN9, spaces, estimators, "N9 indignation and guilt").release());
    n3->AddChild(Over<AccumulatorFirst>(kN10, spaces, estimators, "N10 self-pity and meanness").release());
    n3->AddChild(Over<AccumulatorMax>(kN11, spaces, estimators, "N11 panic and break-up reactions").release());
    n3->AddChild(Over<AccumulatorFirst>(kN12, spaces, estimators, "N12 repetition and silence").release());
    n3->AddChild(Over<AccumulatorFirst>(kN13, spaces, estimators, "N13 insults and disliked topics").release());
    n3->AddChild(
        Over<AccumulatorFirst>(kN14, spaces, estimators, "N14 ambient replies, requests, questions").release());

    // The topic-binding channel runs beside the single reply.
    auto n1 = std::make_unique<AccumulatorCombine>();
    n1->label = "N1 topic binding beside the reply";
    n1->AddChild(Over<AccumulatorFirst>(kN2, spaces, estimators, "N2 binding the topic").release());
    n1->AddChild(n3.release());
    root = n1.release();
}
