// Every conversation space, in index order: its states, the estimator that
// supplies each state's evidence (name and index), and the relative weights
// out of each state.
#include "spaces/SpaceCatalogue.h"

const char* const kSpaceCatalogueEntries[] = {
    R"(Space 0 "conversation-timer" (2 states; initial state "none"):
- 0 "none": evidence "true" (2); to "none" 0.999, "time" 0.001.
- 1 "time": evidence "true" (2); to "time" 1.)",
    R"(Space 1 "silence" (11 states; initial state "someone-speaks"):
- 0 "someone-speaks": evidence "SS-silence-someone-speaks" (7); to "someone-speaks" 0.7, "s1" 0.3.
- 1 "s1": evidence "low-activation" (1); to "someone-speaks" 0.6, "s1" 0.1, "s2" 0.3.
- 2 "s2": evidence "low-activation" (1); to "someone-speaks" 0.6, "s2" 0.1, "s3" 0.3.
- 3 "s3": evidence "low-activation" (1); to "someone-speaks" 0.6, "s3" 0.1, "s4" 0.3.
- 4 "s4": evidence "low-activation" (1); to "someone-speaks" 0.6, "s4" 0.1, "s5" 0.3.
- 5 "s5": evidence "low-activation" (1); to "someone-speaks" 0.6, "s5" 0.1, "s6" 0.3.
- 6 "s6": evidence "low-activation" (1); to "someone-speaks" 0.6, "s6" 0.1, "s7" 0.3.
- 7 "s7": evidence "low-activation" (1); to "someone-speaks" 0.6, "s7" 0.1, "s8" 0.3.
- 8 "s8": evidence "low-activation" (1); to "someone-speaks" 0.6, "s8" 0.1, "s9" 0.3.
- 9 "s9": evidence "low-activation" (1); to "someone-speaks" 0.6, "s9" 0.1, "final" 0.3.
- 10 "final": evidence "SS-silence-final" (146); to "someone-speaks" 0.7, "final" 0.3.)",
    R"(Space 2 "monologue" (11 states; initial state "p1"):
- 0 "p1": evidence "SS-monologue-p1" (202); to "p2" 1, "a1" 1.
- 1 "p2": evidence "SS-monologue-p1" (202); to "p3" 1, "a1" 1.
- 2 "p3": evidence "SS-monologue-p1" (202); to "p4" 1, "a1" 1.
- 3 "p4": evidence "SS-monologue-p1" (202); to "p+" 1, "a1" 1.
- 4 "p+": evidence "SS-monologue-p1" (202); to "a1" 1.
- 5 "a1": evidence "SS-monologue-a1" (8); to "p1" 1, "a2" 1.
- 6 "a2": evidence "SS-monologue-a1" (8); to "p1" 1, "a3" 1.
- 7 "a3": evidence "SS-monologue-a1" (8); to "p1" 1, "a4" 1.
- 8 "a4": evidence "SS-monologue-a1" (8); to "p1" 1, "a5" 1.
- 9 "a5": evidence "SS-monologue-a1" (8); to "p1" 1, "a+" 1.
- 10 "a+": evidence "SS-monologue-a1" (8); to "p1" 1.)",
    R"(Space 3 "fidget-machine" (2 states; initial state "calm"):
- 0 "calm": evidence "SS-fidget-machine-calm" (392); to "fidget" 1.
- 1 "fidget": evidence "SS-fidget-machine-fidget" (393); to "calm" 1.)",
    R"(Space 4 "turn-machine" (2 states; initial state "a-turn"):
- 0 "a-turn": evidence "SS-monologue-p1" (202); to "p-turn" 1.
- 1 "p-turn": evidence "SS-monologue-a1" (8); to "a-turn" 1.)",
    R"(Space 5 "turn-enforcement-machine" (2 states; initial state "none"):
- 0 "none": evidence "SS-fidget-machine-calm" (392); to "a-should-say-something" 1.
- 1 "a-should-say-something": evidence "SS-turn-enforcement-machine-a-should-say-something" (395); to "none" 1.)",
    R"(Space 6 "babbling-control" (3 states; initial state "none"):
- 0 "none": evidence "SS-fidget-machine-calm" (392); to "a-babbles" 1, "p-babbles" 1.
- 1 "a-babbles": evidence "SS-babbling-control-a-babbles" (397); to "none" 1.
- 2 "p-babbles": evidence "SS-babbling-control-p-babbles" (396); to "none" 1.)",
    R"(Space 7 "ambient-emotive-response" (4 states; initial state "none"):
- 0 "none": evidence "SS-ambient-emotive-response-none" (398); to "p-negative" 1, "p-positive" 1.
- 1 "p-negative": evidence "SS-ambient-emotive-response-p-negative" (399); to "a-replied" 1.
- 2 "p-positive": evidence "SS-ambient-emotive-response-p-positive" (400); to "a-replied" 1.
- 3 "a-replied": evidence "SS-monologue-a1" (8); to "none" 1.)",
    R"(Space 8 "thanks-response" (3 states; initial state "none"):
- 0 "none": evidence "SS-fidget-machine-calm" (392); to "got-thanks" 1.
- 1 "got-thanks": evidence "SS-thanks-response-got-thanks" (403); to "responded" 1.
- 2 "responded": evidence "SS-thanks-response-responded" (404); to "none" 1.)",
    R"(Space 9 "greeting" (6 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "p-greeted" 1, "a-should-greet" 1.
- 1 "p-greeted": evidence "SS-monologue-p1" (202); to "a-responded" 1.
- 2 "a-responded": evidence "SS-monologue-a1" (8); to "done" 1.
- 3 "a-should-greet": evidence "SS-greeting-a-should-greet" (405); to "p-responded" 1, "done" 0.1.
- 4 "p-responded": evidence "SS-monologue-p1" (202); to "done" 1.
- 5 "done": evidence "SS-fidget-machine-calm" (392); to "done" 1.)",
    R"(Space 10 "intro-conversation" (5 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "greeting-complete" 1.
- 1 "greeting-complete": evidence "SS-intro-conversation-greeting-complete" (406); to "smalltalk" 1, "got-serious" 1.
- 2 "smalltalk": evidence "NODE-in" (371); to "got-serious" 1.
- 3 "got-serious": evidence "SS-fidget-machine-calm" (392); to "done" 1.
- 4 "done": evidence "SS-fidget-machine-calm" (392); to "done" 1.)",
    R"(Space 11 "gotta-go" (11 states; initial state "none"):
- 0 "none": evidence none (stays 0); to "begin" 1.
- 1 "begin": evidence "SS-gotta-go-begin" (409); to "a-excused-self" 1.
- 2 "a-excused-self": evidence "SS-monologue-a1" (8); to "p-delayed" 1, "p-asked" 1, "p-other" 1.
- 3 "p-delayed": evidence "SS-gotta-go-p-delayed" (194); to "a-okayed" 1.
- 4 "a-okayed": evidence "SS-monologue-a1" (8); to "done" 1.
- 5 "p-asked": evidence "SS-gotta-go-p-asked" (413); to "a-deflected" 1.
- 6 "a-deflected": evidence "SS-monologue-a1" (8); to "p-asked2" 1, "done" 1.
- 7 "p-asked2": evidence "SS-gotta-go-p-asked" (413); to "a-finished" 1.
- 8 "p-other": evidence "SS-gotta-go-p-other" (414); to "a-finished" 1.
- 9 "a-finished": evidence "SS-monologue-a1" (8); to "done" 1.
- 10 "done": evidence "SS-fidget-machine-calm" (392); to "none" 1.)",
    R"(Space 12 "you-xxx-insult" (6 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "player-insulted" 1.
- 1 "player-insulted": evidence "SS-you-xxx-insult-player-insulted" (415); to "agent-responded" 1.
- 2 "agent-responded": evidence "SS-monologue-a1" (8); to "player-escalated" 1, "player-other" 1.
- 3 "player-escalated": evidence "SS-you-xxx-insult-player-escalated" (417); to "done" 1.
- 4 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.
- 5 "player-other": evidence "SS-you-xxx-insult-player-other" (418); to "done" 1.)",
    R"(Space 13 "it-xxx-insult" (6 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "player-insulted" 1.
- 1 "player-insulted": evidence "SS-it-xxx-insult-player-insulted" (423); to "agent-responded" 1.
- 2 "agent-responded": evidence "SS-monologue-a1" (8); to "player-escalated" 1, "player-other" 1.
- 3 "player-escalated": evidence "SS-it-xxx-insult-player-escalated" (424); to "done" 1.
- 4 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.
- 5 "player-other": evidence "SS-you-xxx-insult-player-other" (418); to "done" 1.)",
    R"(Space 14 "insult-o-meter" (6 states; initial state "normal"):
- 0 "normal": evidence "SS-fidget-machine-calm" (392); to "insult" 1.
- 1 "insult": evidence "SS-insult-o-meter-insult" (425); to "surprise" 1.
- 2 "surprise": evidence "SS-monologue-a1" (8); to "apology" 1, "more-insult" 1.
- 3 "apology": evidence "SS-insult-o-meter-apology" (427); to "normal" 1.
- 4 "more-insult": evidence "SS-insult-o-meter-more-insult" (426); to "apology" 1, "agent-vented" 1.
- 5 "agent-vented": evidence "SS-insult-o-meter-agent-vented" (428); to "normal" 1.)",
    R"(Space 15 "unknown-statement-about-topic-enforcement" (8 states; initial state "done"):
- 0 "done": evidence "SS-thanks-response-responded" (404); to "player-said-something" 1.
- 1 "player-said-something": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "no-topic" 1, "got-topic" 1, "cancel" 1.
- 2 "no-topic": evidence "SS-unknown-statement-about-topic-enforcement-no-topic" (433); to "done" 1.
- 3 "got-topic": evidence "SS-unknown-statement-about-topic-enforcement-got-topic" (431); to "player-turn-again" 1.
- 4 "cancel": evidence "SS-unknown-statement-about-topic-enforcement-cancel" (434); to "done" 1.
- 5 "player-turn-again": evidence "SS-unknown-statement-about-topic-enforcement-player-turn-again" (435); to "got-negative" 1, "got-other" 1.
- 6 "got-negative": evidence "player-negates" (210); to "done" 1.
- 7 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.)",
    R"(Space 16 "question-answer-enforcement" (6 states; initial state "done"):
- 0 "done": evidence "SS-silence-someone-speaks" (7); to "got-question" 1, "agent-asked" 1.
- 1 "got-question": evidence "SS-question-answer-enforcement-got-question" (438); to "got-topic" 1, "missing-topic" 1.
- 2 "got-topic": evidence "SS-question-answer-enforcement-got-topic" (430); to "done" 1.
- 3 "missing-topic": evidence "SS-question-answer-enforcement-missing-topic" (432); to "done" 1.
- 4 "agent-asked": evidence "SS-question-answer-enforcement-agent-asked" (439); to "done" 1, "player-didnt-answer" 1.
- 5 "player-didnt-answer": evidence "SS-question-answer-enforcement-player-didnt-answer" (440); to "done" 1.)",
    R"(Space 17 "question-form" (9 states; initial state "none"):
- 0 "none": evidence "SS-question-form-none" (443); to "what-is" 1, "where-is" 1, "why" 1, "how" 1, "what" 1, "where" 1, "whats-going-on" 1, "how-are-you" 1.
- 1 "what-is": evidence "SS-question-form-what-is" (444); to "none" 1, "where-is" 1.
- 2 "where-is": evidence "SS-question-form-where-is" (445); to "none" 1, "what-is" 1.
- 3 "why": evidence "SS-question-form-why" (448); to "none" 1.
- 4 "how": evidence "SS-question-form-how" (449); to "none" 1.
- 5 "what": evidence "SS-question-form-what" (453); to "none" 1.
- 6 "where": evidence "SS-question-form-where" (455); to "none" 1.
- 7 "whats-going-on": evidence "SS-question-form-whats-going-on" (122); to "none" 1.
- 8 "how-are-you": evidence "SS-question-form-how-are-you" (450); to "none" 1.)",
    R"(Space 18 "question-wh-object-enforcement" (5 states; initial state "done"):
- 0 "begin": evidence "SS-question-wh-object-enforcement-begin" (456); to "what-type" 1, "where-type" 1, "other" 1.
- 1 "what-type": evidence "SS-question-wh-object-enforcement-what-type" (457); to "done" 1.
- 2 "where-type": evidence "SS-question-wh-object-enforcement-where-type" (458); to "done" 1.
- 3 "other": evidence "none" (0); to "done" 1.
- 4 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "begin" 1.)",
    R"(Space 19 "question-about-well-being" (5 states; initial state "done"):
- 0 "begin": evidence "SS-question-answer-enforcement-got-question" (438); to "whats-up" 1, "how-are-you" 1, "other" 1.
- 1 "whats-up": evidence "SS-question-about-well-being-whats-up" (459); to "done" 1.
- 2 "how-are-you": evidence "SS-question-about-well-being-how-are-you" (460); to "done" 1.
- 3 "other": evidence "none" (0); to "done" 1.
- 4 "done": evidence "SS-thanks-response-responded" (404); to "begin" 1.)",
    R"(Space 20 "request-reply-enforcement" (7 states; initial state "done"):
- 0 "done": evidence "SS-fidget-machine-calm" (392); to "got-request" 1.
- 1 "got-request": evidence "SS-request-reply-enforcement-got-request" (462); to "got-topic" 1, "missing-topic" 1.
- 2 "got-topic": evidence "SS-question-answer-enforcement-got-topic" (430); to "done" 1.
- 3 "missing-topic": evidence "SS-question-answer-enforcement-missing-topic" (432); to "asked" 1.
- 4 "asked": evidence "SS-question-answer-enforcement-agent-asked" (439); to "got-response" 1.
- 5 "got-response": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "got-topic" 1, "failed-to-clarify-topic" 1.
- 6 "failed-to-clarify-topic": evidence "SS-question-answer-enforcement-missing-topic" (432); to "done" 1.)",
    R"(Space 21 "request-item-enforcement" (6 states; initial state "done"):
- 0 "begin": evidence "SS-request-item-enforcement-begin" (465); to "in-inventory" 1, "already-given" 1, "something-else" 1.
- 1 "in-inventory": evidence "SS-request-item-enforcement-in-inventory" (469); to "confirmed" 1.
- 2 "confirmed": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 3 "already-given": evidence "SS-request-item-enforcement-already-given" (470); to "done" 1.
- 4 "something-else": evidence "SS-request-item-enforcement-something-else" (471); to "done" 1.
- 5 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 22 "dont-want-positive-current-topic" (8 states; initial state "done"):
- 0 "begin": evidence "SS-dont-want-positive-current-topic-begin" (350); to "player-didnt-want" 1.
- 1 "player-didnt-want": evidence "SS-dont-want-positive-current-topic-player-didnt-want" (472); to "agent-responded" 1.
- 2 "agent-responded": evidence "SS-monologue-a1" (8); to "player-asked" 1, "player-gave-up" 1, "player-responded" 1.
- 3 "player-asked": evidence "SS-dont-want-positive-current-topic-player-asked" (473); to "agent-concluded" 1.
- 4 "player-gave-up": evidence "SS-ambient-emotive-response-p-positive" (400); to "agent-concluded" 1.
- 5 "agent-concluded": evidence "SS-monologue-a1" (8); to "done" 1.
- 6 "player-responded": evidence "SS-monologue-p1" (202); to "done" 1.
- 7 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 23 "agent-attribute-reaction" (5 states; initial state "none"):
- 0 "none": evidence "SS-agent-attribute-reaction-none" (474); to "none" 1, "cheer-up" 0.1, "condemn" 0.1, "praise" 0.1, "envy" 0.1.
- 1 "cheer-up": evidence "SS-agent-attribute-reaction-cheer-up" (476); to "none" 0.1, "cheer-up" 1, "condemn" 0.1, "praise" 0.1, "envy" 0.1.
- 2 "condemn": evidence "SS-agent-attribute-reaction-condemn" (478); to "none" 0.1, "cheer-up" 0.1, "condemn" 1, "praise" 0.1, "envy" 0.1.
- 3 "praise": evidence "SS-agent-attribute-reaction-praise" (479); to "none" 0.1, "cheer-up" 0.1, "condemn" 0.1, "praise" 1, "envy" 0.1.
- 4 "envy": evidence "SS-agent-attribute-reaction-envy" (480); to "none" 0.1, "cheer-up" 0.1, "condemn" 0.1, "praise" 0.1, "envy" 1.)",
    R"(Space 24 "player-attribute-reaction" (5 states; initial state "none"):
- 0 "none": evidence "SS-player-attribute-reaction-none" (482); to "none" 1, "self-praise" 0.1, "self-loathe" 0.1, "gloat" 0.1, "self-deprecate" 0.1.
- 1 "self-praise": evidence "SS-player-attribute-reaction-self-praise" (483); to "none" 0.1, "self-praise" 1, "self-loathe" 0.1, "gloat" 0.1, "self-deprecate" 0.1.
- 2 "self-loathe": evidence "SS-player-attribute-reaction-self-loathe" (484); to "none" 0.1, "self-praise" 0.1, "self-loathe" 1, "gloat" 0.1, "self-deprecate" 0.1.
- 3 "gloat": evidence "SS-player-attribute-reaction-gloat" (485); to "none" 0.1, "self-praise" 0.1, "self-loathe" 0.1, "gloat" 1, "self-deprecate" 0.1.
- 4 "self-deprecate": evidence "SS-player-attribute-reaction-self-deprecate" (486); to "none" 0.1, "self-praise" 0.1, "self-loathe" 0.1, "gloat" 0.1, "self-deprecate" 1.)",
    R"(Space 25 "indignation-response" (10 states; initial state "done"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "player-condemned" 1, "player-envied" 1.
- 1 "player-condemned": evidence "SS-indignation-response-player-condemned" (487); to "agent-indignant" 1.
- 2 "agent-indignant": evidence "SS-monologue-a1" (8); to "player-changed-tune" 1, "player-changed-topic" 1, "player-persisted" 1.
- 3 "player-envied": evidence "SS-indignation-response-player-envied" (488); to "agent-indignant" 1.
- 4 "player-changed-tune": evidence "SS-indignation-response-player-changed-tune" (495); to "agent-responded" 1.
- 5 "agent-responded": evidence "SS-monologue-a1" (8); to "done" 1.
- 6 "done": evidence "SS-fidget-machine-calm" (392); to "reset" 1.
- 7 "reset": evidence "SS-indignation-response-reset" (499); to "begin" 1.
- 8 "player-changed-topic": evidence "SS-indignation-response-player-changed-topic" (496); to "agent-responded" 1.
- 9 "player-persisted": evidence "SS-you-xxx-insult-player-other" (418); to "agent-responded" 1.)",
    R"(Space 26 "topic-management" (4 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "potential-to-bind-topic" 1, "potential-to-rebind-topic" 1, "potential-to-reset-topic" 1.
- 1 "potential-to-bind-topic": evidence "SS-topic-management-potential-to-bind-topic" (502); to "begin" 1.
- 2 "potential-to-rebind-topic": evidence "SS-topic-management-potential-to-rebind-topic" (503); to "begin" 1.
- 3 "potential-to-reset-topic": evidence "NODE-in" (371); to "begin" 1.)",
    R"(Space 27 "initial-question" (7 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "ask" 1.
- 1 "ask": evidence "SS-initial-question-ask" (13); to "asked" 1.
- 2 "asked": evidence "SS-initial-question-asked" (808); to "introduce-reason" 1.
- 3 "introduce-reason": evidence "SS-fidget-machine-calm" (392); to "introduced" 1.
- 4 "introduced": evidence "SS-initial-question-introduced" (809); to "guilting-time" 1.
- 5 "guilting-time": evidence "SS-fidget-machine-calm" (392); to "done" 1.
- 6 "done": evidence "NODE-in" (371); to "done" 1.)",
    R"(Space 28 "forgiveness-tracker" (7 states; initial state "done"):
- 0 "begin": evidence "SS-forgiveness-tracker-begin" (810); to "asked-again" 1.
- 1 "asked-again": evidence "SS-forgiveness-tracker-asked-again" (812); to "got-confirmation" 1, "got-denial" 1.
- 2 "got-confirmation": evidence "SS-forgiveness-tracker-got-confirmation" (217); to "comment" 1.
- 3 "got-denial": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 4 "comment": evidence "SS-thanks-response-responded" (404); to "comment2" 1.
- 5 "comment2": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 6 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 29 "guilting-coordinator" (5 states; initial state "none"):
- 0 "none": evidence "SS-guilting-coordinator-none" (813); to "self-pity" 1, "indignation" 1, "pleading" 1, "reasoning" 1.
- 1 "self-pity": evidence "SS-guilting-coordinator-self-pity" (608); to "none" 1, "indignation" 1, "pleading" 1, "reasoning" 1.
- 2 "indignation": evidence "SS-guilting-coordinator-indignation" (609); to "none" 1, "self-pity" 1, "pleading" 1, "reasoning" 1.
- 3 "pleading": evidence "SS-guilting-coordinator-pleading" (610); to "none" 1, "indignation" 1, "reasoning" 1.
- 4 "reasoning": evidence "SS-guilting-coordinator-reasoning" (611); to "none" 1, "indignation" 1, "pleading" 1.)",
    R"(Space 30 "self-pity-monitor" (4 states; initial state "disabled"):
- 0 "disabled": evidence "SS-self-pity-monitor-disabled" (814); to "idle" 1.
- 1 "idle": evidence "SS-self-pity-monitor-idle" (815); to "disabled" 1, "idle" 0.1, "engaged" 1.
- 2 "engaged": evidence "SS-self-pity-monitor-engaged" (628); to "disabled" 1, "finished" 1.
- 3 "finished": evidence "SS-self-pity-monitor-idle" (815); to "disabled" 1, "idle" 0.2, "finished" 0.1.)",
    R"(Space 31 "self-pity-starter" (3 states; initial state "done"):
- 0 "begin": evidence "SS-self-pity-starter-begin" (816); to "start" 1.
- 1 "start": evidence "SS-self-pity-starter-start" (429); to "done" 1.
- 2 "done": evidence "SS-self-pity-starter-done" (817); to "begin" 1.)",
    R"(Space 32 "you-must-hate-me" (4 states; initial state "done"):
- 0 "asked": evidence "SS-you-must-hate-me-asked" (637); to "got-denial" 1, "got-confirmation" 1.
- 1 "got-denial": evidence "SS-you-must-hate-me-got-denial" (819); to "done" 1.
- 2 "got-confirmation": evidence "SS-you-must-hate-me-got-confirmation" (822); to "done" 1.
- 3 "done": evidence "SS-you-must-hate-me-done" (824); to "asked" 1.)",
    R"(Space 33 "will-you-help-me" (9 states; initial state "done"):
- 0 "begin": evidence "SS-will-you-help-me-begin" (825); to "asked-for-help" 1, "done" 0.01.
- 1 "asked-for-help": evidence "SS-will-you-help-me-asked-for-help" (826); to "got-agreement" 1, "got-denial" 1, "got-question" 1, "got-other" 0.01.
- 2 "got-agreement": evidence "SS-will-you-help-me-got-agreement" (828); to "done" 1.
- 3 "got-denial": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 4 "got-question": evidence "SS-question-answer-enforcement-got-question" (438); to "explain" 1.
- 5 "explain": evidence "SS-self-pity-starter-start" (429); to "explained" 1.
- 6 "explained": evidence "SS-thanks-response-responded" (404); to "got-agreement" 1, "got-denial" 1, "got-other" 0.01.
- 7 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "done" 1.
- 8 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 34 "kick-me" (5 states; initial state "done"):
- 0 "self-criticized": evidence "SS-kick-me-self-criticized" (636); to "got-cheer-up" 1, "got-put-down" 1, "got-other" 0.01.
- 1 "got-cheer-up": evidence "SS-kick-me-got-cheer-up" (833); to "done" 1.
- 2 "got-put-down": evidence "SS-kick-me-got-put-down" (835); to "done" 1.
- 3 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "done" 1.
- 4 "done": evidence "SS-kick-me-done" (837); to "self-criticized" 1.)",
    R"(Space 35 "youre-so-mean" (8 states; initial state "done"):
- 0 "begin": evidence "self-pity-ineffective" (650); to "agent-accused" 1.
- 1 "agent-accused": evidence "SS-thanks-response-responded" (404); to "player-denied" 1, "player-other" 1.
- 2 "player-denied": evidence "player-denies" (208); to "agent-accused" 1.
- 3 "wait": evidence "SS-fidget-machine-calm" (392); to "player-was-mean" 1.
- 4 "player-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "wait" 1.
- 5 "player-was-mean": evidence "self-pity-ineffective" (650); to "agent-responded" 1.
- 6 "agent-responded": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 7 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 36 "reject-compliment" (8 states; initial state "done"):
- 0 "begin": evidence "SS-reject-compliment-begin" (627); to "got-compliment" 1.
- 1 "got-compliment": evidence "SS-reject-compliment-got-compliment" (839); to "reject" 1.
- 2 "reject": evidence "SS-self-pity-starter-start" (429); to "rejected-compliment" 1.
- 3 "rejected-compliment": evidence "SS-reject-compliment-rejected-compliment" (841); to "got-insistence" 1, "got-surrender" 1.
- 4 "got-insistence": evidence "SS-reject-compliment-got-insistence" (843); to "rejected-compliment" 1.
- 5 "got-surrender": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "commented" 1.
- 6 "commented": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 7 "done": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "begin" 1.)",
    R"(Space 37 "indignation-monitor" (4 states; initial state "disabled"):
- 0 "disabled": evidence "SS-indignation-monitor-disabled" (844); to "idle" 1.
- 1 "idle": evidence "SS-indignation-monitor-idle" (845); to "disabled" 1, "idle" 0.1, "engaged" 1.
- 2 "engaged": evidence "SS-indignation-monitor-engaged" (664); to "disabled" 1, "finished" 1.
- 3 "finished": evidence "SS-indignation-monitor-idle" (845); to "disabled" 1, "idle" 0.2, "finished" 0.1.)",
    R"(Space 38 "indignation-starter" (3 states; initial state "done"):
- 0 "begin": evidence "SS-indignation-starter-begin" (846); to "start" 1.
- 1 "start": evidence "SS-self-pity-starter-start" (429); to "done" 1.
- 2 "done": evidence "SS-indignation-starter-done" (847); to "begin" 1.)",
    R"(Space 39 "thought-you-loved-me" (9 states; initial state "done"):
- 0 "initiated": evidence "SS-thought-you-loved-me-initiated" (679); to "got-affirmation" 1, "got-used-to" 2, "got-other" 0.1, "got-negation" 1.
- 1 "got-confess-care": evidence "SS-thought-you-loved-me-got-confess-care" (852); to "negated" 1.
- 2 "got-affirmation": evidence "SS-thought-you-loved-me-got-affirmation" (850); to "negated" 1.
- 3 "negated": evidence "SS-thought-you-loved-me-negated" (856); to "done" 1.
- 4 "got-used-to": evidence "SS-thought-you-loved-me-got-used-to" (853); to "continued" 1.
- 5 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "continued" 1.
- 6 "continued": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 7 "got-negation": evidence "SS-thought-you-loved-me-got-negation" (855); to "done" 1.
- 8 "done": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "initiated" 1, "got-confess-care" 1.)",
    R"(Space 40 "thought-you-cared" (7 states; initial state "done"):
- 0 "initiated": evidence "SS-thought-you-cared-initiated" (680); to "got-affirmation" 1, "got-negation" 1, "got-used-to" 2, "got-other" 0.1.
- 1 "got-affirmation": evidence "SS-thought-you-cared-got-affirmation" (857); to "responded" 1.
- 2 "got-negation": evidence "SS-thought-you-loved-me-got-negation" (855); to "responded" 1.
- 3 "got-used-to": evidence "SS-thought-you-loved-me-got-used-to" (853); to "responded" 1.
- 4 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "responded" 1.
- 5 "responded": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 6 "done": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "initiated" 1.)",
    R"(Space 41 "dont-deserve-this" (8 states; initial state "done"):
- 0 "initiated": evidence "SS-dont-deserve-this-initiated" (681); to "got-question" 1, "got-negative" 1, "got-accusation" 1, "got-like-question" 1, "got-other" 1.
- 1 "got-question": evidence "SS-dont-deserve-this-got-question" (860); to "replied" 1.
- 2 "got-negative": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 3 "got-accusation": evidence "SS-dont-deserve-this-got-accusation" (862); to "done" 1.
- 4 "got-like-question": evidence "SS-dont-deserve-this-got-like-question" (859); to "replied" 1.
- 5 "replied": evidence "SS-thanks-response-responded" (404); to "got-negative" 1, "got-accusation" 1, "got-other" 1.
- 6 "got-other": evidence "SS-dont-deserve-this-got-other" (863); to "done" 1.
- 7 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "initiated" 1.)",
    R"(Space 42 "how-can-you-do-this" (7 states; initial state "done"):
- 0 "initiated": evidence "SS-how-can-you-do-this-initiated" (682); to "got-apology" 1, "got-what" 1, "got-negation" 1, "got-blame" 1, "got-other" 0.01.
- 1 "got-apology": evidence "player-apology" (214); to "done" 1.
- 2 "got-what": evidence "SS-how-can-you-do-this-got-what" (864); to "done" 1.
- 3 "got-negation": evidence "player-negates" (210); to "done" 1.
- 4 "got-blame": evidence "SS-how-can-you-do-this-got-blame" (866); to "done" 1.
- 5 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "done" 1.
- 6 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "initiated" 1.)",
    R"(Space 43 "you-used-to" (6 states; initial state "done"):
- 0 "initiated": evidence "SS-you-used-to-initiated" (867); to "responded" 1.
- 1 "responded": evidence "SS-thanks-response-responded" (404); to "got-affirmation" 1, "got-negation" 1, "got-other" 0.1.
- 2 "got-affirmation": evidence "SS-forgiveness-tracker-got-confirmation" (217); to "done" 1.
- 3 "got-negation": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 4 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "done" 1.
- 5 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "initiated" 1.)",
    R"(Space 44 "pleading-monitor" (4 states; initial state "disabled"):
- 0 "disabled": evidence "SS-pleading-monitor-disabled" (868); to "idle" 1.
- 1 "idle": evidence "SS-pleading-monitor-idle" (869); to "disabled" 1, "idle" 0.1, "engaged" 1.
- 2 "engaged": evidence "SS-pleading-monitor-engaged" (700); to "disabled" 1, "finished" 1.
- 3 "finished": evidence "SS-pleading-monitor-idle" (869); to "disabled" 1, "idle" 0.2, "finished" 0.1.)",
    R"(Space 45 "pleading-starter" (4 states; initial state "done"):
- 0 "begin": evidence "SS-pleading-starter-begin" (870); to "start" 1.
- 1 "start": evidence "SS-self-pity-starter-start" (429); to "continued" 1.
- 2 "continued": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 3 "done": evidence "SS-pleading-starter-done" (871); to "begin" 1.)",
    R"(Space 46 "another-chance" (7 states; initial state "done"):
- 0 "asked-for-another-chance": evidence "SS-another-chance-asked-for-another-chance" (872); to "got-agreement" 1, "got-denial" 1, "got-other" 1.
- 1 "got-agreement": evidence "SS-forgiveness-tracker-got-confirmation" (217); to "really" 1.
- 2 "really": evidence "SS-thanks-response-responded" (404); to "got-denial" 1, "got-didnt-deny" 1.
- 3 "got-denial": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 4 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 5 "got-didnt-deny": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 6 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "asked-for-another-chance" 1.)",
    R"(Space 47 "i-can-change" (7 states; initial state "done"):
- 0 "pleaded": evidence "SS-i-can-change-pleaded" (873); to "got-agreement" 1, "got-denial" 1, "got-other" 1.
- 1 "got-agreement": evidence "SS-forgiveness-tracker-got-confirmation" (217); to "really" 1.
- 2 "really": evidence "SS-thanks-response-responded" (404); to "got-denial" 1, "got-didnt-deny" 1.
- 3 "got-denial": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 4 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 5 "got-didnt-deny": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 6 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "pleaded" 1.)",
    R"(Space 48 "but-i-love-you" (9 states; initial state "done"):
- 0 "initiated": evidence "SS-but-i-love-you-initiated" (714); to "got-negation" 1, "got-really" 1, "got-confirmation" 1, "got-other" 1.
- 1 "got-negation": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 2 "got-really": evidence "SS-but-i-love-you-got-really" (879); to "replied" 1.
- 3 "got-confirmation": evidence "SS-forgiveness-tracker-got-confirmation" (217); to "replied" 1.
- 4 "got-other": evidence "SS-dont-deserve-this-got-other" (863); to "done" 1.
- 5 "replied": evidence "SS-thanks-response-responded" (404); to "got-second-negation" 1, "got-second-other" 1.
- 6 "got-second-negation": evidence "SS-will-you-help-me-got-denial" (831); to "done" 1.
- 7 "got-second-other": evidence "SS-dont-deserve-this-got-other" (863); to "done" 1.
- 8 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "initiated" 1.)",
    R"(Space 49 "reason-management" (4 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "potential-to-bind-reason" 1, "potential-to-rebind-reason" 1, "potential-to-reset-reason" 1.
- 1 "potential-to-bind-reason": evidence "SS-reason-management-potential-to-bind-reason" (882); to "begin" 1.
- 2 "potential-to-rebind-reason": evidence "SS-reason-management-potential-to-rebind-reason" (884); to "begin" 1.
- 3 "potential-to-reset-reason": evidence "NODE-in" (371); to "begin" 1.)",
    R"(Space 50 "reasoning-monitor" (4 states; initial state "disabled"):
- 0 "disabled": evidence "SS-reasoning-monitor-disabled" (885); to "idle" 1.
- 1 "idle": evidence "SS-reasoning-monitor-idle" (886); to "disabled" 1, "idle" 0.1, "engaged" 1.
- 2 "engaged": evidence "SS-reasoning-monitor-engaged" (734); to "disabled" 1, "finished" 1.
- 3 "finished": evidence "SS-reasoning-monitor-idle" (886); to "disabled" 1, "idle" 0.2, "finished" 0.1.)",
    R"(Space 51 "reasoning-starter" (5 states; initial state "done"):
- 0 "begin": evidence "SS-reasoning-starter-begin" (887); to "demand" 1, "guess" 1, "respond" 1.
- 1 "demand": evidence "SS-reasoning-starter-demand" (880); to "guess" 1, "respond" 1.
- 2 "guess": evidence "SS-reasoning-starter-guess" (888); to "respond" 1, "done" 1.
- 3 "respond": evidence "SS-initial-question-introduced" (809); to "done" 1.
- 4 "done": evidence "SS-thanks-response-responded" (404); to "begin" 1.)",
    R"(Space 52 "guess-respond-accumulator" (3 states; initial state "none"):
- 0 "none": evidence "SS-guess-respond-accumulator-none" (889); to "none" 1, "to-done" 0.05.
- 1 "to-done": evidence "SS-guess-respond-accumulator-to-done" (892); to "done" 1.
- 2 "done": evidence "low-activation" (1); to "none" 0.0001, "to-done" 0.05, "done" 1.)",
    R"(Space 53 "demand-accumulator" (3 states; initial state "none"):
- 0 "none": evidence "SS-demand-accumulator-none" (893); to "none" 1, "to-done" 0.05.
- 1 "to-done": evidence "SS-demand-accumulator-to-done" (894); to "done" 1.
- 2 "done": evidence "low-activation" (1); to "none" 0.0001, "to-done" 0.05, "done" 1.)",
    R"(Space 54 "demand-reason" (9 states; initial state "done"):
- 0 "begin": evidence "SS-demand-accumulator-to-done" (894); to "ask" 1, "got-reason" 1.
- 1 "ask": evidence "SS-fidget-machine-calm" (392); to "asked" 1, "got-what-question" 1, "got-reason" 1, "timeout" 1.
- 2 "nag": evidence "SS-self-pity-starter-start" (429); to "asked" 1, "got-what-question" 1, "got-reason" 1, "timeout" 1.
- 3 "asked": evidence "SS-thanks-response-responded" (404); to "got-response" 1, "got-what-question" 1, "got-reason" 1, "timeout" 1.
- 4 "got-response": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "nag" 0.1, "got-reason" 1, "timeout" 1.
- 5 "got-what-question": evidence "SS-demand-reason-got-what-question" (898); to "asked" 1.
- 6 "got-reason": evidence "SS-initial-question-introduced" (809); to "done" 1.
- 7 "timeout": evidence "SS-reasoning-starter-guess" (888); to "done" 1.
- 8 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 55 "guess-reason" (3 states; initial state "done"):
- 0 "begin": evidence "SS-guess-reason-begin" (890); to "pick-reason" 1.
- 1 "pick-reason": evidence "SS-fidget-machine-calm" (392); to "done" 1.
- 2 "done": evidence "SS-initial-question-introduced" (809); to "begin" 1.)",
    R"(Space 56 "guessed-reason-evaluation" (8 states; initial state "done"):
- 0 "begin": evidence "SS-guessed-reason-evaluation-begin" (899); to "evaluated" 1, "concluded" 0.1.
- 1 "evaluated": evidence "SS-monologue-a1" (8); to "confirmed" 1, "concluded" 0.1.
- 2 "confirmed": evidence "SS-monologue-a1" (8); to "concluded" 1.
- 3 "concluded": evidence "SS-fidget-machine-calm" (392); to "got-denial" 1, "got-confirmation" 1, "got-other" 0.01.
- 4 "got-denial": evidence "SS-guessed-reason-evaluation-got-denial" (219); to "done" 1.
- 5 "got-confirmation": evidence "SS-guessed-reason-evaluation-got-confirmation" (900); to "done" 1.
- 6 "got-other": evidence "SS-monologue-p1" (202); to "done" 1.
- 7 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 57 "rebound-reason-evaluation" (4 states; initial state "done"):
- 0 "begin": evidence "SS-rebound-reason-evaluation-begin" (901); to "evaluated" 1.
- 1 "evaluated": evidence "SS-thanks-response-responded" (404); to "continued" 1, "done" 0.1.
- 2 "continued": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 3 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 58 "reason-denied" (4 states; initial state "done"):
- 0 "begin": evidence "SS-reason-denied-begin" (902); to "reason-unbound" 1, "done" 0.1.
- 1 "reason-unbound": evidence "SS-reasoning-starter-demand" (880); to "surprised" 1, "done" 0.1.
- 2 "surprised": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 3 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 59 "reason-taken-as-excuse" (9 states; initial state "done"):
- 0 "begin": evidence "SS-reason-taken-as-excuse-begin" (904); to "time-to-comment" 1, "abort" 1.
- 1 "time-to-comment": evidence "SS-reason-taken-as-excuse-time-to-comment" (906); to "commented" 1.
- 2 "commented": evidence "SS-thanks-response-responded" (404); to "commented2" 1, "got-denial" 1.
- 3 "commented2": evidence "SS-thanks-response-responded" (404); to "done-commenting" 1, "got-denial" 1, "got-other" 1.
- 4 "done-commenting": evidence "SS-thanks-response-responded" (404); to "got-denial" 1, "got-other" 1.
- 5 "got-denial": evidence "SS-reason-taken-as-excuse-got-denial" (829); to "done" 1.
- 6 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 7 "abort": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "done" 1.
- 8 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 60 "player-suggests-vague-reason" (6 states; initial state "done"):
- 0 "begin": evidence "SS-player-suggests-vague-reason-begin" (908); to "wait" 1.
- 1 "wait": evidence "SS-fidget-machine-calm" (392); to "reason-unbound" 1, "reason-bound" 1.
- 2 "reason-unbound": evidence "SS-reasoning-starter-demand" (880); to "responded" 1.
- 3 "responded": evidence "SS-player-suggests-vague-reason-responded" (910); to "done" 1.
- 4 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.
- 5 "reason-bound": evidence "SS-initial-question-introduced" (809); to "done" 1.)",
    R"(Space 61 "player-needs-more" (8 states; initial state "begin"):
- 0 "begin": evidence "SS-thanks-response-responded" (404); to "got-other" 1, "got-space-or-time" 1, "got-more" 1.
- 1 "got-other": evidence "SS-player-needs-more-got-other" (912); to "done" 1.
- 2 "got-space-or-time": evidence "SS-player-needs-more-got-space-or-time" (916); to "asked" 1.
- 3 "got-more": evidence "SS-player-needs-more-got-more" (918); to "asked" 1.
- 4 "asked": evidence "SS-player-needs-more-asked" (921); to "got-other" 1, "got-denial" 1, "got-confirmation" 1.
- 5 "got-denial": evidence "SS-player-needs-more-got-denial" (919); to "done" 1.
- 6 "got-confirmation": evidence "SS-player-needs-more-got-confirmation" (920); to "done" 1.
- 7 "done": evidence "SS-fidget-machine-calm" (392); to "begin" 1.)",
    R"(Space 62 "player-cheated" (7 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "got-someone-else" 1.
- 1 "got-someone-else": evidence "SS-player-cheated-got-someone-else" (922); to "panicked" 1.
- 2 "panicked": evidence "SS-thanks-response-responded" (404); to "asked" 1, "got-apology" 1, "got-other" 1.
- 3 "asked": evidence "SS-thanks-response-responded" (404); to "got-apology" 1, "got-other" 1.
- 4 "got-apology": evidence "SS-player-cheated-got-apology" (830); to "done" 1.
- 5 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 6 "done": evidence "SS-fidget-machine-calm" (392); to "done" 1.)",
    R"(Space 63 "player-dumps" (6 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "got-dumped" 1.
- 1 "got-dumped": evidence "SS-player-dumps-got-dumped" (923); to "panic" 1.
- 2 "panic": evidence "SS-thanks-response-responded" (404); to "got-apology" 1, "got-other" 1.
- 3 "got-apology": evidence "SS-player-dumps-got-apology" (924); to "done" 1.
- 4 "got-other": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "done" 1.
- 5 "done": evidence "SS-fidget-machine-calm" (392); to "done" 1.)",
    R"(Space 64 "start-panic" (7 states; initial state "done"):
- 0 "begin": evidence "SS-start-panic-begin" (925); to "exclaimed" 1.
- 1 "exclaimed": evidence "SS-thanks-response-responded" (404); to "should-continue" 1, "got-reply" 1.
- 2 "should-continue": evidence "SS-start-panic-should-continue" (408); to "continued" 1.
- 3 "continued": evidence "SS-thanks-response-responded" (404); to "got-reply" 1.
- 4 "got-reply": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "evaluated" 1.
- 5 "evaluated": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 6 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "begin" 1.)",
    R"(Space 65 "panic-questions" (5 states; initial state "done"):
- 0 "begin": evidence "SS-panic-questions-begin" (926); to "got-question" 1, "got-denial" 1, "done" 1.
- 1 "got-question": evidence "SS-question-answer-enforcement-got-question" (438); to "responded" 1.
- 2 "got-denial": evidence "SS-panic-questions-got-denial" (927); to "responded" 1.
- 3 "responded": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 4 "done": evidence "SS-panic-questions-done" (928); to "begin" 1.)",
    R"(Space 66 "its-not-you-its-me" (6 states; initial state "done"):
- 0 "done": evidence "SS-question-wh-object-enforcement-done" (442); to "player-its-not-you" 1.
- 1 "player-its-not-you": evidence "SS-its-not-you-its-me-player-its-not-you" (930); to "agent-replied" 1, "player-needs" 1, "player-its-me" 1.
- 2 "agent-replied": evidence "SS-thanks-response-responded" (404); to "player-needs" 1, "player-its-me" 1.
- 3 "player-needs": evidence "player-needs" (751); to "agent-concluded" 1.
- 4 "player-its-me": evidence "SS-its-not-you-its-me-player-its-me" (932); to "agent-concluded" 1.
- 5 "agent-concluded": evidence "SS-thanks-response-responded" (404); to "done" 1.)",
    R"(Space 67 "player-silence-tracker" (7 states; initial state "done"):
- 0 "initial-comment": evidence "SS-player-silence-tracker-initial-comment" (935); to "wait" 1, "done" 1.
- 1 "wait": evidence "SS-unknown-statement-about-topic-enforcement-cancel" (434); to "comment-again" 1, "done" 1.
- 2 "comment-again": evidence "SS-player-silence-tracker-comment-again" (939); to "wait-again" 1, "done" 1.
- 3 "wait-again": evidence "SS-unknown-statement-about-topic-enforcement-cancel" (434); to "final-comment" 1, "done" 1.
- 4 "final-comment": evidence "SS-player-silence-tracker-final-comment" (941); to "finished" 1.
- 5 "finished": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 6 "done": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "initial-comment" 1.)",
    R"(Space 68 "player-impatience" (2 states; initial state "normal"):
- 0 "normal": evidence "SS-unknown-statement-about-topic-enforcement-got-other" (436); to "normal" 1, "impatient" 1.
- 1 "impatient": evidence "SS-player-impatience-impatient" (942); to "normal" 1, "impatient" 1.)",
    R"(Space 69 "repeat-talk" (7 states; initial state "none"):
- 0 "none": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "got-question" 1.
- 1 "got-question": evidence "SS-repeat-talk-got-question" (943); to "explained" 1.
- 2 "explained": evidence "SS-fidget-machine-calm" (392); to "explained2" 1.
- 3 "explained2": evidence "SS-thanks-response-responded" (404); to "waiting" 1.
- 4 "waiting": evidence "SS-fidget-machine-calm" (392); to "got-question-again" 1.
- 5 "got-question-again": evidence "SS-repeat-talk-got-question" (943); to "denied" 1.
- 6 "denied": evidence "SS-thanks-response-responded" (404); to "waiting" 1.)",
    R"(Space 70 "guilting-accumulator" (3 states; initial state "none"):
- 0 "none": evidence "true" (2); to "none" 1, "to-guilt" 0.1.
- 1 "to-guilt": evidence "SS-guilting-accumulator-to-guilt" (944); to "guilt" 1.
- 2 "guilt": evidence "true" (2); to "to-guilt" 0.1, "guilt" 1.)",
    R"(Space 71 "dumping-accumulator" (3 states; initial state "none"):
- 0 "none": evidence "SS-fidget-machine-calm" (392); to "none" 1, "to-dump" 0.1.
- 1 "to-dump": evidence "SS-dumping-accumulator-to-dump" (945); to "dump" 1.
- 2 "dump": evidence "SS-fidget-machine-calm" (392); to "to-dump" 0.1, "dump" 1.)",
    R"(Space 72 "guilt-reprise" (4 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "guess-once" 1.
- 1 "guess-once": evidence "SS-guilt-reprise-guess-once" (946); to "guessed" 1.
- 2 "guessed": evidence "SS-reasoning-starter-demand" (880); to "done" 1.
- 3 "done": evidence "NODE-in" (371); to "begin" 1.)",
    R"(Space 73 "begin-resignation" (7 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "a-should-resign" 1.
- 1 "a-should-resign": evidence "SS-begin-resignation-a-should-resign" (949); to "a-hinted-resignation" 1.
- 2 "a-hinted-resignation": evidence "SS-begin-resignation-a-hinted-resignation" (951); to "p-confirmed" 1, "p-unsure" 0.1.
- 3 "p-confirmed": evidence "SS-begin-resignation-p-confirmed" (952); to "a-depressed" 1.
- 4 "p-unsure": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "done" 1.
- 5 "a-depressed": evidence "SS-thanks-response-responded" (404); to "done" 1.
- 6 "done": evidence "SS-fidget-machine-calm" (392); to "done" 1.)",
    R"(Space 74 "actual-resignation" (9 states; initial state "begin"):
- 0 "begin": evidence "SS-fidget-machine-calm" (392); to "s1" 1.
- 1 "s1": evidence "SS-actual-resignation-s1" (955); to "wait" 1.
- 2 "wait": evidence "SS-actual-resignation-wait" (957); to "got-response" 1.
- 3 "got-response": evidence "SS-unknown-statement-about-topic-enforcement-player-said-something" (206); to "s2" 1.
- 4 "s2": evidence "SS-monologue-a1" (8); to "s3" 1.
- 5 "s3": evidence "SS-monologue-a1" (8); to "s4" 1.
- 6 "s4": evidence "SS-monologue-a1" (8); to "s5" 1.
- 7 "s5": evidence "SS-monologue-a1" (8); to "done" 1.
- 8 "done": evidence "SS-fidget-machine-calm" (392); to "done" 1.)",
};

const int kSpaceCatalogueEntryCount = static_cast<int>(sizeof kSpaceCatalogueEntries / sizeof *kSpaceCatalogueEntries);
