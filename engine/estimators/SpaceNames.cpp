/*
 * Holds the fixed catalogue of conversation spaces with their state names, and turns a pair of
 * names into a pair of numbers. All hands out the whole catalogue as a view and Find scans the
 * same array, so the two cannot disagree. A space is answered with the number written in its row,
 * a state with its position in that row's list, counted from 0. The table is constant and nothing
 * is remembered between calls, so one lookup has no effect on the next.
 */
#include "estimators/SpaceNames.h"

namespace {

// Each row's number equals its position in the array, 0 to 74, so a space number also serves as an
// index into All(); a row added or moved must keep this true. State numbers are written nowhere:
// the order of the list is the numbering. In "silence", "someone-speaks" is 0, "s1" is 1 and
// "final" is 10, so a state inserted in the middle renumbers those after it, while one appended
// leaves them alone. State names repeat between rows with different positions: "done" is 0 in
// "its-not-you-its-me" but 5 in "greeting".
const SpaceNames kSpaces[] = {
    {0, "conversation-timer", {"none", "time"}},
    {1, "silence", {"someone-speaks", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "final"}},
    {2, "monologue", {"p1", "p2", "p3", "p4", "p+", "a1", "a2", "a3", "a4", "a5", "a+"}},
    {3, "fidget-machine", {"calm", "fidget"}},
    {4, "turn-machine", {"a-turn", "p-turn"}},
    {5, "turn-enforcement-machine", {"none", "a-should-say-something"}},
    {6, "babbling-control", {"none", "a-babbles", "p-babbles"}},
    {7, "ambient-emotive-response", {"none", "p-negative", "p-positive", "a-replied"}},
    {8, "thanks-response", {"none", "got-thanks", "responded"}},
    {9, "greeting", {"begin", "p-greeted", "a-responded", "a-should-greet", "p-responded", "done"}},
    {10, "intro-conversation", {"begin", "greeting-complete", "smalltalk", "got-serious", "done"}},
    {11, "gotta-go", {"none", "begin", "a-excused-self", "p-delayed", "a-okayed", "p-asked", "a-deflected",
                      "p-asked2", "p-other", "a-finished", "done"}},
    {12, "you-xxx-insult", {"begin", "player-insulted", "agent-responded", "player-escalated", "done",
                            "player-other"}},
    {13, "it-xxx-insult", {"begin", "player-insulted", "agent-responded", "player-escalated", "done",
                           "player-other"}},
    {14, "insult-o-meter", {"normal", "insult", "surprise", "apology", "more-insult", "agent-vented"}},
    {15, "unknown-statement-about-topic-enforcement", {"done", "player-said-something", "no-topic",
                                                       "got-topic", "cancel", "player-turn-again",
                                                       "got-negative", "got-other"}},
    {16, "question-answer-enforcement", {"done", "got-question", "got-topic", "missing-topic",
                                         "agent-asked", "player-didnt-answer"}},
    {17, "question-form", {"none", "what-is", "where-is", "why", "how", "what", "where", "whats-going-on",
                           "how-are-you"}},
    {18, "question-wh-object-enforcement", {"begin", "what-type", "where-type", "other", "done"}},
    {19, "question-about-well-being", {"begin", "whats-up", "how-are-you", "other", "done"}},
    {20, "request-reply-enforcement", {"done", "got-request", "got-topic", "missing-topic", "asked",
                                       "got-response", "failed-to-clarify-topic"}},
    {21, "request-item-enforcement", {"begin", "in-inventory", "confirmed", "already-given",
                                      "something-else", "done"}},
    {22, "dont-want-positive-current-topic", {"begin", "player-didnt-want", "agent-responded",
                                              "player-asked", "player-gave-up", "agent-concluded",
                                              "player-responded", "done"}},
    {23, "agent-attribute-reaction", {"none", "cheer-up", "condemn", "praise", "envy"}},
    {24, "player-attribute-reaction", {"none", "self-praise", "self-loathe", "gloat", "self-deprecate"}},
    {25, "indignation-response", {"begin", "player-condemned", "agent-indignant", "player-envied",
                                  "player-changed-tune", "agent-responded", "done", "reset",
                                  "player-changed-topic", "player-persisted"}},
    {26, "topic-management", {"begin", "potential-to-bind-topic", "potential-to-rebind-topic",
                              "potential-to-reset-topic"}},
    {27, "initial-question", {"begin", "ask", "asked", "introduce-reason", "introduced", "guilting-time",
                              "done"}},
    {28, "forgiveness-tracker", {"begin", "asked-again", "got-confirmation", "got-denial", "comment",
                                 "comment2", "done"}},
    {29, "guilting-coordinator", {"none", "self-pity", "indignation", "pleading", "reasoning"}},
    {30, "self-pity-monitor", {"disabled", "idle", "engaged", "finished"}},
    {31, "self-pity-starter", {"begin", "start", "done"}},
    {32, "you-must-hate-me", {"asked", "got-denial", "got-confirmation", "done"}},
    {33, "will-you-help-me", {"begin", "asked-for-help", "got-agreement", "got-denial", "got-question",
                              "explain", "explained", "got-other", "done"}},
    {34, "kick-me", {"self-criticized", "got-cheer-up", "got-put-down", "got-other", "done"}},
    {35, "youre-so-mean", {"begin", "agent-accused", "player-denied", "wait", "player-other",
                           "player-was-mean", "agent-responded", "done"}},
    {36, "reject-compliment", {"begin", "got-compliment", "reject", "rejected-compliment", "got-insistence",
                               "got-surrender", "commented", "done"}},
    {37, "indignation-monitor", {"disabled", "idle", "engaged", "finished"}},
    {38, "indignation-starter", {"begin", "start", "done"}},
    {39, "thought-you-loved-me", {"initiated", "got-confess-care", "got-affirmation", "negated",
                                  "got-used-to", "got-other", "continued", "got-negation", "done"}},
    {40, "thought-you-cared", {"initiated", "got-affirmation", "got-negation", "got-used-to", "got-other",
                               "responded", "done"}},
    {41, "dont-deserve-this", {"initiated", "got-question", "got-negative", "got-accusation",
                               "got-like-question", "replied", "got-other", "done"}},
    {42, "how-can-you-do-this", {"initiated", "got-apology", "got-what", "got-negation", "got-blame",
                                 "got-other", "done"}},
    {43, "you-used-to", {"initiated", "responded", "got-affirmation", "got-negation", "got-other", "done"}},
    {44, "pleading-monitor", {"disabled", "idle", "engaged", "finished"}},
    {45, "pleading-starter", {"begin", "start", "continued", "done"}},
    {46, "another-chance", {"asked-for-another-chance", "got-agreement", "really", "got-denial",
                            "got-other", "got-didnt-deny", "done"}},
    {47, "i-can-change", {"pleaded", "got-agreement", "really", "got-denial", "got-other", "got-didnt-deny",
                          "done"}},
    {48, "but-i-love-you", {"initiated", "got-negation", "got-really", "got-confirmation", "got-other",
                            "replied", "got-second-negation", "got-second-other", "done"}},
    {49, "reason-management", {"begin", "potential-to-bind-reason", "potential-to-rebind-reason",
                               "potential-to-reset-reason"}},
    {50, "reasoning-monitor", {"disabled", "idle", "engaged", "finished"}},
    {51, "reasoning-starter", {"begin", "demand", "guess", "respond", "done"}},
    {52, "guess-respond-accumulator", {"none", "to-done", "done"}},
    {53, "demand-accumulator", {"none", "to-done", "done"}},
    {54, "demand-reason", {"begin", "ask", "nag", "asked", "got-response", "got-what-question",
                           "got-reason", "timeout", "done"}},
    {55, "guess-reason", {"begin", "pick-reason", "done"}},
    {56, "guessed-reason-evaluation", {"begin", "evaluated", "confirmed", "concluded", "got-denial",
                                       "got-confirmation", "got-other", "done"}},
    {57, "rebound-reason-evaluation", {"begin", "evaluated", "continued", "done"}},
    {58, "reason-denied", {"begin", "reason-unbound", "surprised", "done"}},
    {59, "reason-taken-as-excuse", {"begin", "time-to-comment", "commented", "commented2",
                                    "done-commenting", "got-denial", "got-other", "abort", "done"}},
    {60, "player-suggests-vague-reason", {"begin", "wait", "reason-unbound", "responded", "done",
                                          "reason-bound"}},
    {61, "player-needs-more", {"begin", "got-other", "got-space-or-time", "got-more", "asked", "got-denial",
                               "got-confirmation", "done"}},
    {62, "player-cheated", {"begin", "got-someone-else", "panicked", "asked", "got-apology", "got-other",
                            "done"}},
    {63, "player-dumps", {"begin", "got-dumped", "panic", "got-apology", "got-other", "done"}},
    {64, "start-panic", {"begin", "exclaimed", "should-continue", "continued", "got-reply", "evaluated",
                         "done"}},
    {65, "panic-questions", {"begin", "got-question", "got-denial", "responded", "done"}},
    {66, "its-not-you-its-me", {"done", "player-its-not-you", "agent-replied", "player-needs",
                                "player-its-me", "agent-concluded"}},
    {67, "player-silence-tracker", {"initial-comment", "wait", "comment-again", "wait-again",
                                    "final-comment", "finished", "done"}},
    {68, "player-impatience", {"normal", "impatient"}},
    {69, "repeat-talk", {"none", "got-question", "explained", "explained2", "waiting", "got-question-again",
                         "denied"}},
    {70, "guilting-accumulator", {"none", "to-guilt", "guilt"}},
    {71, "dumping-accumulator", {"none", "to-dump", "dump"}},
    {72, "guilt-reprise", {"begin", "guess-once", "guessed", "done"}},
    {73, "begin-resignation", {"begin", "a-should-resign", "a-hinted-resignation", "p-confirmed",
                               "p-unsure", "a-depressed", "done"}},
    {74, "actual-resignation", {"begin", "s1", "wait", "got-response", "s2", "s3", "s4", "s5", "done"}},
};

}  // namespace

namespace space_names {

// The span points straight at the constant array, so it stays valid for the whole run and costs no
// copy. A copied SpaceNames is fine too: its state list is only a view of an array that lives as
// long as the table.
std::span<const SpaceNames> All() { return kSpaces; }

// Looks for the space first and then for the state inside that row only, because a state name
// means nothing without its space. Find("silence", "s3") passes the row of number 0, matches row
// 1, counts "someone-speaks", "s1" and "s2", and gives 1 and 3. Find("insult-o-meter", "apology")
// gives 14 and 3. Both outputs are written together on success and left untouched on failure, so a
// caller must test the result before using them unless it has set them beforehand.
bool Find(std::string_view space, std::string_view state, int& spaceIndex, int& stateIndex) {
    // A plain scan in table order: at worst 75 name comparisons and then one short state list,
    // with no index to keep in step with the table.
    for (const SpaceNames& s : kSpaces) {
        // The string_view on the left makes this a comparison of characters, not of pointers, so
        // the names passed in may come from any buffer and need no ending NUL. Case and hyphens
        // must match exactly.
        if (space != s.name) continue;
        // Counts the states passed so far within this row; it starts again at 0 for the matched
        // space, so it never carries over from another one.
        int k = 0;
        // The list is walked with a separate counter because the range loop yields only the names,
        // while the caller needs the position.
        for (const char* name : s.states) {
            // The first equal name wins, so a name repeated within one row would leave its later
            // position unreachable. An empty state matches nothing, as no row lists an empty name.
            if (state == name) {
                // The space number is taken from the row and not from the loop position; the two
                // are equal only as long as the table keeps its numbering in order.
                spaceIndex = s.space;
                stateIndex = k;
                // Both outputs are set by now, which makes this the single exit on which they may
                // be read.
                return true;
            }
            // Reached only when the name did not match, so at a match k still holds the position
            // of that very name.
            ++k;
        }
        // The space exists but has no such state. Stopping here is right because space names are
        // unique in the table: no later row could match, and the same state name in another space
        // would be a wrong answer.
        return false;
    }
    // No row has this space name. The result is the same false as for an unknown state, so a
    // caller that wants to report which name was wrong must search All() itself.
    return false;
}

}  // namespace space_names
