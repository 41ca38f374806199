# Tests of the character writer's tools, included by CMakeLists.txt.

# The tools fail loudly: what cannot be read or written completely is an
# error with a message (exit 1), a bad option exit 2.
set(KOVA_EXPECT_EXIT ${CMAKE_CURRENT_SOURCE_DIR}/expect-exit.sh)
set(KOVA_FIRM ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
foreach(case
    "folder_script|1|cannot read script .*: Is a directory|$<TARGET_FILE:sundertalk-replay> ${CMAKE_CURRENT_SOURCE_DIR}"
    "closed_stdin|1|cannot read script standard input: Bad file descriptor|$<TARGET_FILE:sundertalk-replay> - <&-"
    "trace_disk_full|1|cannot write trace '/dev/full' completely: No space left|$<TARGET_FILE:sundertalk-replay> --seed 4 --trace /dev/full ${KOVA_FIRM}"
    "transcript_disk_full|1|cannot write standard output completely: No space left|$<TARGET_FILE:sundertalk-replay> --seed 4 ${KOVA_FIRM} >/dev/full"
    "bad_option_status|2|unknown option|$<TARGET_FILE:sundertalk-replay> --fast ${KOVA_FIRM}")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 status)
  list(GET fields 2 pattern)
  list(GET fields 3 command)
  add_test(NAME replay_tool_${name} COMMAND sh ${KOVA_EXPECT_EXIT} ${status} "${pattern}" "${command}")
endforeach()

# Two traces compared, with the comparison the golden test uses.
set(KOVA_TRACES ${CMAKE_CURRENT_SOURCE_DIR}/traces)
set(KOVA_GOLDEN ${PROJECT_SOURCE_DIR}/tests/golden)
foreach(case
    "same|0|The traces match: 42 ticks|${KOVA_GOLDEN}/random-7.jsonl ${KOVA_GOLDEN}/random-7.jsonl"
    "one_change|1|First divergence at tick 2: estimator 1 gate \\(0.5 vs 0.875\\).*Features that differ \\(1\\)|${KOVA_TRACES}/small-a.jsonl ${KOVA_TRACES}/small-b.jsonl"
    "within_tolerance|0|The traces match: 3 ticks|--tolerance 0.5 ${KOVA_TRACES}/small-a.jsonl ${KOVA_TRACES}/small-b.jsonl"
    "replies_changed|1|Structure: one trace has 42 ticks, the other 52.*Changed replies \\(28\\):.*tick +1 +A: how are you \\(says\\) +B: what.s going on|${KOVA_GOLDEN}/random-7.jsonl ${KOVA_GOLDEN}/random-23.jsonl"
    "folder|2|is a folder, not a trace|${KOVA_TRACES} ${KOVA_TRACES}/small-b.jsonl"
    "missing|2|no-such.jsonl: cannot open: No such file|${KOVA_TRACES}/no-such.jsonl ${KOVA_TRACES}/small-b.jsonl"
    "not_a_trace|2|random-7.txt:1: not a JSON object|${KOVA_GOLDEN}/random-7.txt ${KOVA_TRACES}/small-b.jsonl"
    "one_file|2|give exactly two traces|${KOVA_TRACES}/small-a.jsonl")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 status)
  list(GET fields 2 pattern)
  list(GET fields 3 arguments)
  add_test(NAME diff_tool_${name} COMMAND sh ${KOVA_EXPECT_EXIT} ${status} "${pattern}"
                                           "$<TARGET_FILE:sundertalk-diff> ${arguments}")
endforeach()

# Traces written and read back.
kova_add_test(test_trace_format SOURCES TraceFormatTest.cpp LIBS kova_replay kova_engine_static)

# Why he said it.
kova_add_test(test_explain SOURCES ExplainTest.cpp LIBS kova_replay kova_engine_static)
target_compile_definitions(test_explain PRIVATE
  KOVA_HOLDING_FIRM_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt")
add_test(NAME replay_tool_explain
         COMMAND sundertalk-replay --seed 4 --explain ${CMAKE_CURRENT_SOURCE_DIR}/holding-firm.txt)
set_tests_properties(replay_tool_explain PROPERTIES
  PASS_REGULAR_EXPRESSION "path:.*greeting:p-greeted: belief 1.000 x agent-turn 1.000 = 1.000.*phrases:.*what moved:")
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
foreach(case
    "tiny|0|3 conversations.*generators fired: [0-9]+ of 130.*never: gotta-go:begin.*estimators ever non-zero: [0-9]+ of 958|--conversations 3 --threads 2 --lines ${KOVA_TRACES}/hello-corpus.txt --json /dev/null --html /dev/null"
    "folder_corpus|1|cannot read corpus .*: Is a directory|--lines ${KOVA_TRACES}"
    "html_disk_full|1|cannot write HTML report '/dev/full' completely: No space left|--conversations 1 --lines ${KOVA_TRACES}/hello-corpus.txt --html /dev/full"
    "json_disk_full|1|cannot write JSON report '/dev/full' completely: No space left|--conversations 1 --lines ${KOVA_TRACES}/hello-corpus.txt --json /dev/full"
    "no_conversations|2|--conversations and --threads need a number|--conversations 0")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 status)
  list(GET fields 2 pattern)
  list(GET fields 3 arguments)
  add_test(NAME coverage_tool_${name} COMMAND sh ${KOVA_EXPECT_EXIT} ${status} "${pattern}"
                                               "$<TARGET_FILE:sundertalk-coverage> ${arguments}")
endforeach()
