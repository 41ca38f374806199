# Tests of the character writer's tools, included by CMakeLists.txt.

# The tools fail loudly: what cannot be read or written completely is an
# error with a message (exit 1), a bad option exit 2.
set(KOVA_EXPECT_EXIT ${CMAKE_CURRENT_SOURCE_DIR}/expect-exit.sh)
# Each case "name|status|pattern|arguments" is a test PREFIX_name that runs
# COMMAND with the arguments and expects the exit status and the extended
# pattern in its output.
function(kova_exit_cases prefix command)
  foreach(case ${ARGN})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 status)
    list(GET fields 2 pattern)
    list(GET fields 3 arguments)
    add_test(NAME ${prefix}_${name} COMMAND sh ${KOVA_EXPECT_EXIT} ${status} "${pattern}" "${command}${arguments}")
  endforeach()
endfunction()
set(KOVA_FIRM ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
kova_exit_cases(replay_tool ""
    "folder_script|1|cannot read script .*: Is a directory|$<TARGET_FILE:sundertalk-replay> ${CMAKE_CURRENT_SOURCE_DIR}"
    "closed_stdin|1|cannot read script standard input: Bad file descriptor|$<TARGET_FILE:sundertalk-replay> - <&-"
    "trace_disk_full|1|cannot write trace '/dev/full' completely: No space left|$<TARGET_FILE:sundertalk-replay> --seed 4 --trace /dev/full ${KOVA_FIRM}"
    "transcript_disk_full|1|cannot write standard output completely: No space left|$<TARGET_FILE:sundertalk-replay> --seed 4 ${KOVA_FIRM} >/dev/full"
    "bad_option_status|2|unknown option|$<TARGET_FILE:sundertalk-replay> --fast ${KOVA_FIRM}"
    "spaces_without_plot|2|--spaces chooses the spaces of --plot: give --plot FILE too|$<TARGET_FILE:sundertalk-replay> --seed 4 --spaces greeting ${KOVA_FIRM}"
    "why_not_unknown|2|no generator .space:state. or estimator is named 'nonsense'|$<TARGET_FILE:sundertalk-replay> --seed 4 --why-not nonsense --at 3 ${KOVA_FIRM}"
    "why_not_without_tick|2|--why-not NAME and --at TICK go together|$<TARGET_FILE:sundertalk-replay> --why-not greeting:p-greeted ${KOVA_FIRM}"
    "watch_unknown|2|--watch: no estimator, space, space:state or index is named 'nonsense'|$<TARGET_FILE:sundertalk-replay> --seed 4 --watch greeting,nonsense ${KOVA_FIRM}")

# Two traces compared, with the comparison the golden test uses.
set(KOVA_TRACES ${CMAKE_CURRENT_SOURCE_DIR}/traces)
set(KOVA_GOLDEN ${PROJECT_SOURCE_DIR}/tests/golden)
kova_exit_cases(diff_tool "$<TARGET_FILE:sundertalk-diff> "
    "same|0|The traces match: 42 ticks|${KOVA_GOLDEN}/random-7.jsonl ${KOVA_GOLDEN}/random-7.jsonl"
    "one_change|1|First divergence at tick 2: estimator gate \\(0.5 vs 0.875\\).*Features that differ \\(1\\)|${KOVA_TRACES}/small-a.jsonl ${KOVA_TRACES}/small-b.jsonl"
    "by_name|1|Structure: the catalogues differ: 0 names only in A, 1 only in B.*only in B \\(1\\): +estimator a-new-estimator.*First divergence at tick 1: player \\(hello vs caf.xe8\\).*Changed player's lines \\(1\\): +tick +1 +A: hello +B: caf.xe8.*Changed replies \\(1\\): +tick +3 +A: \\(no reply\\) +B: about what happened at the party, you mean\\? \\(asks\\).*reply +3 +1 +1 +.. +about what happened at the party, you mean\\?|${KOVA_TRACES}/small-a.jsonl ${KOVA_TRACES}/small-c.jsonl"
    "within_tolerance|0|The traces match: 3 ticks|--tolerance 0.5 ${KOVA_TRACES}/small-a.jsonl ${KOVA_TRACES}/small-b.jsonl"
    "replies_changed|1|Structure: one trace has 42 ticks, the other 52.*Changed replies \\(28\\):.*tick +1 +A: how are you \\(says\\) .*generators.txt:.*phrases.txt:.* +B: what.s going on|${KOVA_GOLDEN}/random-7.jsonl ${KOVA_GOLDEN}/random-23.jsonl"
    "folder|2|is a folder, not a trace|${KOVA_TRACES} ${KOVA_TRACES}/small-b.jsonl"
    "missing|2|no-such.jsonl: cannot open: No such file|${KOVA_TRACES}/no-such.jsonl ${KOVA_TRACES}/small-b.jsonl"
    "not_a_trace|2|random-7.txt:1: not a JSON object|${KOVA_GOLDEN}/random-7.txt ${KOVA_TRACES}/small-b.jsonl"
    "one_file|2|give exactly two traces|${KOVA_TRACES}/small-a.jsonl")

# Traces written and read back.
kova_add_test(test_trace_format SOURCES TraceFormatTest.cpp LIBS kova_replay kova_engine_static)

# Why he said it.
kova_add_test(test_explain SOURCES ExplainTest.cpp LIBS kova_replay kova_engine_static)
target_compile_definitions(test_explain PRIVATE
  KOVA_HOLDING_FIRM_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt")
add_test(NAME replay_tool_explain
         COMMAND sundertalk-replay --seed 4 --explain ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
set_tests_properties(replay_tool_explain PROPERTIES
  PASS_REGULAR_EXPRESSION "path:.*greeting:p-greeted: belief 1.000 x agent-turn 1.000 = 1.000.*phrases:.*what moved, on hearing \"hello\":.*\\[   2\\] Orvel: \\(says nothing\\)\n  nothing in the generator tree was active: he says nothing\n  what moved, on hearing \"what's going on\\?\":")
# A reply has one tick number: the iteration that made it, in the transcript as in explain.
add_test(NAME replay_tool_tick_numbers
         COMMAND sundertalk-replay --seed 4 --explain ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
set_tests_properties(replay_tool_tick_numbers PROPERTIES
  PASS_REGULAR_EXPRESSION "\\[   7\\] Orvel: so, what was that you said.*\\[   7\\] Orvel \\(says\\): so, what was that you said")
# Why a generator did not fire: its state was never reached, down to the belief test holding its evidence.
add_test(NAME replay_tool_why_not
         COMMAND sundertalk-replay --seed 4 --why-not initial-question:ask --at 3 ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
set_tests_properties(replay_tool_why_not PROPERTIES
  PASS_REGULAR_EXPRESSION "\\[   3\\] why not initial-question:ask:\n  \\(no line was heard at this tick\\)\n  initial-question:ask: belief 0.000 x true 1.000 = 0.000  \\[generators.txt:[0-9]+\\]\n  the state's belief is 0: initial-question is most likely begin.*SS-initial-question-ask = 0.000 \\(belief above 0.100: belief of silence:s2 is 0.040\\)  \\[estimators.txt:[0-9]+\\]")
# The watch list: a column per feature, a change marked.
add_test(NAME replay_tool_watch
         COMMAND sundertalk-replay --seed 4 --watch greeting,agent-turn,greeting:p-greeted ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
set_tests_properties(replay_tool_watch PROPERTIES
  PASS_REGULAR_EXPRESSION "Watch:\n  tick +greeting +agent-turn +greeting:p-greeted\n  1 +p-greeted 1.000 +[01].000 +1.000\n  2 +a-responded 1.000\\* ")
# The belief picture, on a small trace and from a whole replay.
kova_add_test(test_plot SOURCES PlotTest.cpp LIBS kova_trace)
add_test(NAME replay_tool_plot
         COMMAND sh -c "\"$0\" --seed 4 --plot \"$1\" --spaces player-dumps,actual-resignation \"$2\" >/dev/null && python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); print(len(d.getElementsByTagName(\"g\")), \"bands\")' \"$1\""
                 $<TARGET_FILE:sundertalk-replay> ${CMAKE_CURRENT_BINARY_DIR}/holding-firm.svg ${KOVA_FIRM})
set_tests_properties(replay_tool_plot PROPERTIES PASS_REGULAR_EXPRESSION "^2 bands")
add_test(NAME replay_tool_plot_unknown_space
         COMMAND sh ${KOVA_EXPECT_EXIT} 2 "no space is named 'nonsense'; the spaces are: conversation-timer, silence"
                 "$<TARGET_FILE:sundertalk-replay> --seed 4 --plot /dev/null --spaces nonsense ${KOVA_FIRM}")

# Random conversations and what they never reach.
kova_add_test(test_coverage SOURCES CoverageTest.cpp LIBS kova_coverage kova_engine_static)
kova_exit_cases(coverage_tool "$<TARGET_FILE:sundertalk-coverage> "
    "tiny|0|3 conversations.*generators fired: [0-9]+ of 130.*never: gotta-go:begin.*estimators ever non-zero: [0-9]+ of 958.*to do, by root cause .*: [0-9]+ unreached|--conversations 3 --threads 2 --lines ${KOVA_TRACES}/hello-corpus.txt --json /dev/null --html /dev/null"
    "folder_corpus|1|cannot read corpus .*: Is a directory|--lines ${KOVA_TRACES}"
    "html_disk_full|1|cannot write HTML report '/dev/full' completely: No space left|--conversations 1 --lines ${KOVA_TRACES}/hello-corpus.txt --html /dev/full"
    "json_disk_full|1|cannot write JSON report '/dev/full' completely: No space left|--conversations 1 --lines ${KOVA_TRACES}/hello-corpus.txt --json /dev/full"
    "no_conversations|2|--conversations and --threads need a number|--conversations 0"
    "replay|0|conversation 2 of seed 5: [0-9]+ scripted ticks.*\\[ +1\\] Orvel: .*path:.*Outcome: |--seed 5 --lines ${KOVA_TRACES}/hello-corpus.txt --replay 2 --explain"
    "replay_negative|2|--replay needs a conversation number from 0|--lines ${KOVA_TRACES}/hello-corpus.txt --replay -1")

# Conversation tests: the character's own suite, and the tool on small stories.
file(GLOB KOVA_STORIES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/orvel/tests/*.story)
add_test(NAME stories COMMAND sundertalk-test --seeds 3 --quiet --junit ${CMAKE_CURRENT_BINARY_DIR}/stories.xml ${KOVA_STORIES})
set(KOVA_STORY_FIXTURES ${CMAKE_CURRENT_SOURCE_DIR}/stories)
kova_exit_cases(story_tool "$<TARGET_FILE:sundertalk-test> "
    "fails|1|wrong.story:3: seed 1, tick 1: expected generator insult-o-meter:insult fires +at tick 1 he said .* \\(greeting:p-greeted\\). why: +path:.*wrong.story:5: seed 1, tick 1: expected rule [0-9]+ \\(what-were-you-saying\\) is drawn.*0 of 1 runs .* passed. 3 expectations failed|--seeds 1 ${KOVA_STORY_FIXTURES}/wrong.story"
    "unknown_name|2|unknown-name.story:2: no generator is named 'greeting:p-greetd'|${KOVA_STORY_FIXTURES}/unknown-name.story"
    "unknown_rule|2|unknown-rule.story:2: no phrase rule is named 'greet-bak'|${KOVA_STORY_FIXTURES}/unknown-rule.story"
    "no_step|2|no-step.story:1: an expectation before the first step|${KOVA_STORY_FIXTURES}/no-step.story"
    "missing|2|cannot open story .*no-such.story|${KOVA_STORY_FIXTURES}/no-such.story"
    "bad_seeds|2|--seeds needs a number from 1|--seeds 0 ${KOVA_STORY_FIXTURES}/wrong.story"
    "junit_disk_full|2|cannot write JUnit report '/dev/full' completely|--seeds 1 --junit /dev/full ${KOVA_STORY_FIXTURES}/wrong.story")
# --accept rewrites what failed from what happened, a rule by its name; the story then passes.
add_test(NAME story_tool_accept
         COMMAND sh -c "cp \"$1\" \"$2\" && \"$0\" --seeds 2 --accept \"$2\" >/dev/null && \"$0\" --seeds 2 \"$2\" && grep -q '^  fires greeting:p-greeted$' \"$2\" && grep -q '^  rule greet-back$' \"$2\""
                 $<TARGET_FILE:sundertalk-test> ${KOVA_STORY_FIXTURES}/wrong.story ${CMAKE_CURRENT_BINARY_DIR}/accepted.story)

# A newcomer's edits in a copy: checked, seen in the diff by name, accepted with scripts/record-golden.sh.
add_test(NAME record_golden
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record-golden-test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})

# Why not: the factor that held a generator or an estimator at 0.
kova_add_test(test_why_not SOURCES WhyNotTest.cpp LIBS kova_replay kova_engine_static)
add_test(NAME replay_tool_watch_content
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/watch-content-test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(replay_tool_watch_content PROPERTIES TIMEOUT 60)
# A writer's changes to the content: a new wording passes, a broken path fails where it breaks.
add_test(NAME stories_survive_rewording
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/stories-content.sh $<TARGET_FILE:sundertalk-test>
                 ${PROJECT_SOURCE_DIR}/content/orvel ${PROJECT_SOURCE_DIR}/content/orvel/tests/firm.story
                 ${CMAKE_CURRENT_BINARY_DIR}/stories-content)
