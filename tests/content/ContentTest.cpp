/*
 * Compiles character folders from plain text files and checks the resulting tables, the fault
 * messages and the way an engine speaks from them. Most tests make a Folder and fill it, either
 * with the tiny set from WriteSmall or with a copy of the built-in content. Compiler tests then go
 * through Problems or CompileFolder and compare messages or table entries. Engine tests edit the
 * copy first and only then build a KovaEngine on its path, feeding it lines through LineLink and
 * reading back what was said or what an estimator holds. Wherever spoken text is compared,
 * Conversation fixes the seed, so runs differ by content alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <kova/ExplainInterface.h>
#include <kova/GameInfo.h>
#include <kova/KovaEngine.h>

#include "content/Character.h"
#include "core/ContentError.h"
#include "estimators/Estimators.h"
#include "input/WordMask.h"
#include "memory/Memory.h"
#include "pipeline/EngineContent.h"

using namespace kova;

namespace fs = std::filesystem;
using kova::content::Character;

namespace {

// Binary mode keeps line endings as they are, which the byte for byte comparison of dumped files
// depends on. A file that cannot be opened comes back as an empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. The stream closes when the function returns, so a compile started
// afterwards sees the full text.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A folder of its own under the test's temporary directory, removed after;
// the process id keeps runs side by side (several build trees) apart.
class Folder {
public:
    // The same name gives the same path within one process, so two live Folders must not share a
    // name. Clearing the path first drops whatever an earlier run that ended early left under the
    // same process id.
    explicit Folder(const std::string& name)
        : path(fs::temp_directory_path() / ("kova-content-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    // A copy would share the path, and whichever was destroyed first would delete the folder under
    // the other.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path path;
};

// The smallest character that compiles: every file, one or two items each.
const char* const kVocabulary = "code role c\nspecial \"?\"\nform \"hello\"\n@greeting-words = hi hello greetings\n";
// Order matters to the checks below: `true` becomes estimator 0 and `greeting` estimator 1, and
// those indices turn up again in the states, nodes and gates.
const char* const kEstimators = "true = 1\ngreeting = max(words(@greeting-words), words(\"hello\"))\n";
// The second state, `greeted`, has index 1 and takes its evidence from `greeting`, so its
// estimator is 1 as well.
const char* const kSpaces =
    "# one space\n"
    "space \"greeting\" (initial state \"none\"):\n"
    "- \"none\": evidence \"true\"; to \"none\" 0.5, \"greeted\" 0.5.\n"
    "- \"greeted\": evidence \"greeting\"; to \"none\" 1.\n";
// Ids run in file order: `hello` takes 0, `reserve 2` skips 1 and 2, and `hello-there` takes 3.
const char* const kPhrases = "hello = (\"hi\" | \"hello\")\nreserve 2\nhello-there = rule hello \" there\"\n";
// References may name a later line.
const char* const kNodes =
    "entity \"agent\" (estimator greeting): \"Bob\"; pronoun \"he\", evaluation \"positive\"\n"
    "pronoun \"he\" (estimator true): \"he\" / \"him\" / \"his\"; verb \"is\"\n"
    "verb \"is\" (estimator true): \"is\" / \"is\" / \"was\" / \"been\" / \"being\"\n"
    "evaluation \"positive\" (estimator true): \"good\", \"great\" / \u2014; valence 1\n";

// The four columns after the state are pre, emote, utterance and post, so `hello` stands in the
// third, the utterance.
const char* const kGenerators = "node root first: the reply\n  greeting:none  -  -  hello  -  gate greeting\n";

// Every call writes all six files before the override, so it also brings back a file that a test
// removed or changed. The override replaces its file entirely; a case that only wants to add lines
// must repeat the base text in front of them.
void WriteSmall(const fs::path& dir, const std::string& file, const std::string& text) {
    Write(dir / "vocabulary.txt", kVocabulary);
    Write(dir / "estimators.txt", kEstimators);
    Write(dir / "spaces.txt", kSpaces);
    Write(dir / "phrases.txt", kPhrases);
    Write(dir / "nodes.txt", kNodes);
    Write(dir / "generators.txt", kGenerators);
    // An empty file name leaves the small character as it is. The override has to come last, or
    // the base text would overwrite it.
    if (!file.empty()) Write(dir / file, text);
}

// Returns the messages in the order the compiler gave them, or an empty list when the folder
// compiles. Only ContentError is caught; another exception goes on to the test framework and fails
// the test.
std::vector<std::string> Problems(const fs::path& dir) {
    try {
        // The result is dropped, since only whether it throws matters here. This goes through the
        // engine's own way of loading a folder, not through CompileFolder directly.
        kova::EngineContent::FromFolder(dir.string());
    } catch (const kova::ContentError& e) {
        std::vector<std::string> relative;
        // A message starts with the full path of its file, so the whole message can be treated as
        // a path and made relative to the folder. What remains, such as `estimators.txt:2:22:
        // ...`, no longer depends on the temporary directory or process id.
        for (const std::string& m : e.messages()) relative.push_back(fs::relative(m, dir).string());
        return relative;
    }
    return {};
}

TEST(ContentCompiler, TheSmallCharacterCompiles) {
    Folder dir("small");
    WriteSmall(dir.path, "", "");
    EXPECT_EQ(Problems(dir.path), std::vector<std::string>{});
    const Character c = kova::content::CompileFolder(dir.path.string());
    // The group is on the fourth line of the vocabulary and bits count from 0, hence 3.
    EXPECT_EQ(c.GroupBit("greeting-words"), 3);
    EXPECT_EQ(c.EstimatorIndex("greeting"), 1);
    EXPECT_EQ(c.spaces.at(0).states.at(1).estimator, 1);
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(c.Phrase("hello-there"), nullptr);
    EXPECT_EQ(c.Phrase("hello-there")->id, 3);  // after the two ids reserved
    // The count covers the reserved ids too: two rules are written, but ids 0 to 3 are taken.
    EXPECT_EQ(c.phraseCount, 4);
    Memory memory(c.nodes);
    const auto* agent = As<Nentity>(memory.Find("agent"));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->estimator, 1);
    ASSERT_NE(agent->pronoun, nullptr);
    // The pronoun is written a line before its verb, and the entity before its pronoun, so
    // following both links shows that forward references were resolved.
    EXPECT_STREQ(agent->pronoun->verb->name, "is");
    // The third set of word forms is a dash in the file, which stands for an empty set and not for
    // a word.
    EXPECT_EQ(As<Nevaluation>(memory.Find("positive"))->adverbs.size(), 0u);
    ASSERT_EQ(c.generators.size(), 1u);
    // Index 2 is the utterance column and 0 is the id of `hello`.
    EXPECT_EQ(c.generators[0].ruleIds[2], 0);
    EXPECT_EQ(c.generators[0].gateEstimator, 1);
    // The label joins the node's name with the text after the colon.
    EXPECT_EQ(c.tree.at(0).label, "root the reply");
}

// Each row breaks one file of the small character and lists every message expected, as file, line
// and column counted from 1. In the first row `greeting = ` fills columns 1 to 11, `max(` 12 to 15
// and `words(` 16 to 21, so the misspelt group is reported at column 22.
TEST(ContentCompiler, ReportsEachFaultAtItsPlace) {
    // clang-format off
    const struct {
        // The one file this row replaces; the other five keep the small character's text.
        const char* file;
        std::string text;
        // The full list in order: a missing, extra or moved message fails the row. In the last row
        // the nodes without children come after the faults of later lines, so the order is not
        // simply by line number.
        std::vector<std::string> expected;
    } cases[] = {
        {"estimators.txt", "true = 1\ngreeting = max(words(@greting-words), words(\"hello\"))\n",
         {"estimators.txt:2:22: no word group `@greting-words`; did you mean `@greeting-words`?"}},
        {"estimators.txt", "true = 1\ngreeting = v(\"ture\")\n",
         {"estimators.txt:2:20: no estimator is named \"ture\" (in `greeting`)"}},
        {"estimators.txt", "true = 1\ngreeting = [index \"the-topic\"'s Nentity pronoun is node \"hee\"]\n",
         {"estimators.txt:2:57: no node is named \"hee\"; did you mean \"he\"? (in `greeting`)"}},
        {"estimators.txt", "true = 1\ngreeting = 0.5\ntrue = 0.2\n",
         {"estimators.txt:3:1: duplicate estimator `true` (first at line 1)"}},
        {"vocabulary.txt", "code role c\n@greeting-words = hi\n@greeting-words = hello\n",
         {"vocabulary.txt:3:2: duplicate word group `@greeting-words` (first at line 2)"}},
        // One name where the function takes one.
        {"estimators.txt", "true = 1\ngreeting = v(\"true\", \"true\")\n",
         {"estimators.txt:2:20: expected ')' (in `greeting`)"}},
        {"estimators.txt", "true = 1\ngreeting = likely(greeting)\n",
         {"estimators.txt:2:27: expected '.' (in `greeting`)"}},
        {"spaces.txt",
         "space \"greeting\" (initial state \"none\"):\n- \"none\": evidence \"true\"; to \"none\" 0.5, \"greted\" 0.5.\n",
         {"spaces.txt:2:43: no state `greted` in space `greeting`"}},
        {"spaces.txt",
         "space \"greeting\" (initial state \"start\"):\n- \"none\": evidence \"true\"; to \"none\" 1, \"none\" 1.\n",
         {"spaces.txt:1:33: the initial state `start` is not a state of `greeting`",
          "spaces.txt:2:41: the weight to `none` is given twice"}},
        {"spaces.txt", "space \"greeting\" (initial state \"none\"):\n- \"none\": evidence \"ture\"; to \"none\" 0.\n",
         {"spaces.txt:2:20: no estimator `ture`; did you mean `true`?",
          "spaces.txt:2:31: the weight to `none` must be positive"}},
        {"phrases.txt", "hello = (\"hi\" | \"hello\"\nthere = [50% rule hello)\n",
         {"phrases.txt:1:9: `(` is never closed", "phrases.txt:2:24: `)` closes the `[` at column 9"}},
        {"phrases.txt", "hello = (\"hi\" | rule oh)\nagain = rule hello\noh = \"oh \" rule again\n",
         {"phrases.txt:2:9: phrase rules form a cycle: hello -> oh -> again -> hello"}},
        {"phrases.txt", "hello = \"hi\"\nthere = rule helo \" there\"\nwhat = rule 7\n",
         {"phrases.txt:2:9: no phrase rule `helo`; did you mean `hello`?", "phrases.txt:3:8: no phrase rule `7`"}},
        {"phrases.txt", "hello = \"hi\"\nthere = rule 0 \" there\"\n",
         {"phrases.txt:2:9: rules are used by name: rule 0 is `hello`"}},
        {"phrases.txt", "0 = \"hi\"\nhello = \"hi\"\nhello = \"hey\"\nreserve none\n",
         {"phrases.txt:1:1: a phrase rule is named, not numbered: expected `name = rule`",
          "phrases.txt:3:1: duplicate phrase rule `hello` (first at line 2)",
          "phrases.txt:4:9: expected the number of ids to leave after `reserve`"}},
        {"phrases.txt", "hello = (\"hi\" | \"hello\" x2)\n",
         {"phrases.txt:1:25: unexpected character (in rule `hello`)"}},
        {"phrases.txt",
         "hello = <ForceState \"greting:none\">\nagain = <ForceState \"greeting:nnoe\">\nthere = <ForceState 0:1 \"greeting:greeted\">\n",
         {"phrases.txt:1:22: no space `greting`; did you mean `greeting`?",
          "phrases.txt:2:31: no state `nnoe` in space `greeting`; did you mean `none`?",
          "phrases.txt:3:21: a state is forced by name: `<ForceState \"space:state\">`"}},
        {"nodes.txt", std::string(kNodes) + "boolean \"yes\" (estimator ture)\nmarker \"no\" (estimator true\n",
         {"nodes.txt:5:26: no estimator `ture`; did you mean `true`?",
          "nodes.txt:6:24: expected the estimator's name and `)`"}},
        {"nodes.txt", std::string(kNodes) + "verb \"is\" (estimator true): \"is\" / \"is\" / \"was\" / \"been\" / \"being\"\n",
         {"nodes.txt:5:1: duplicate node `is` (first at line 3)"}},
        {"nodes.txt", std::string(kNodes) + "verbs \"go\" (estimator true): \"go\"\nverb \"be\" (estimator true): \"be\" / \"is\"\n",
         {"nodes.txt:5:1: no node kind `verbs`; did you mean `verb`?",
          "nodes.txt:6:29: a verb has 5 sets of word forms (base / third person / past / participle / gerund), not 2"}},
        {"nodes.txt", std::string(kNodes) + "preposition \"in\" (estimator true): in, inside\n",
         {"nodes.txt:5:36: expected a quoted word form or `\u2014` for an empty set"}},
        {"nodes.txt", std::string(kNodes) + "relation \"agent-he\" (estimator true): subject \"agent\", attribute \"he\", evaluation \"postive\"\n",
         {"nodes.txt:5:66: `he` is a pronoun; `attribute` names an attribute",
          "nodes.txt:5:83: no node `postive`; did you mean `positive`?"}},
        {"nodes.txt", std::string(kNodes) + "entity \"player\" (estimator true): \"Alice\"; evaluation \"positive\", pronoun \"he\"\n",
         {"nodes.txt:5:44: expected `pronoun \"node\"` (an entity has pronoun \"p\", evaluation \"e\")"}},
        {"nodes.txt", std::string(kNodes) + "evaluation \"bad\" (estimator true): \"bad\" / \"badly\"; valence -1.5\n"
                      "evaluation \"odd\" (estimator true): \"odd\" / \"oddly\"; valence zero\n"
                      "evaluation \"dull\" (estimator true): \"dull\" / \"dully\"\n",
         {"nodes.txt:5:61: expected a valence from -1 to 1",
          "nodes.txt:6:61: expected a valence from -1 to 1",
          "nodes.txt:7:53: expected `; valence V` after the word forms"}},
        {"nodes.txt", std::string(kNodes) + "marker \"!SUCCESS\" (estimator true): \"won\"\n",
         {"nodes.txt:5:35: a marker has nothing after its estimator"}},
        {"nodes.txt", std::string(kNodes) + "marker \"\" (estimator true)\nmarker (estimator true)\n",
         {"nodes.txt:5:8: a node's name is not empty", "nodes.txt:6:8: expected the node's quoted name after `marker`"}},
        {"nodes.txt", std::string(kNodes) + "marker \"no" + '\0' + "ne\" (estimator true)\n",
         {"nodes.txt:5:8: a node's name holds no NUL byte"}},
        // A generator names its space, state, rules and gate; each is looked up.
        {"generators.txt",
         "node root first: the reply\n  greting:greeted - - hello -\n  greeting:gretted - - hello -\n"
         "  greeting:none - - helo - gate greting\n  greeting:none - - hello - loudly\n",
         {"generators.txt:2:3: no space `greting`; did you mean `greeting`?",
          "generators.txt:3:12: no state `gretted` in space `greeting`; did you mean `greeted`?",
          "generators.txt:4:21: no phrase rule `helo`; did you mean `hello`?",
          "generators.txt:4:33: no estimator `greting`; did you mean `greeting`?",
          "generators.txt:5:29: unexpected text after the generator; a gate is `gate ESTIMATOR`"}},
        // The tree: one root, parents before children, no empty node.
        {"generators.txt",
         "  greeting:none - - hello -\nnode root first: the reply\nnode root all in root: again\n"
         "node inner highest in rot: inner\n  greeting:none - - hello -\nnode other first: a second root\n"
         "  greeting:none hello\nnode empty frist in root: nothing\n",
         {"generators.txt:1:3: a generator before the first node",
          "generators.txt:3:6: duplicate node `root` (first at line 2)",
          "generators.txt:4:23: no node `rot` written before; did you mean `root`?",
          "generators.txt:6:6: a second root: node `other` needs `in PARENT`",
          "generators.txt:7:22: expected four phrase rules (pre, emote, utterance, post), `-` for none",
          "generators.txt:8:12: expected how the node chooses: `first`, `highest` or `all`; did you mean `first`?",
          "generators.txt:2:1: the node `root` has no children",
          "generators.txt:6:1: the node `other` has no children"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Made anew for each row and removed at the end of the pass, so the shared name never
        // belongs to two live folders.
        Folder dir("broken");
        WriteSmall(dir.path, c.file, c.text);
        // An expectation lets the remaining rows run after a mismatch, and the printed file and
        // text show which row it was.
        EXPECT_EQ(Problems(dir.path), c.expected) << c.file << ":\n" << c.text;
    }
}

// Two faulty files are reported together, but a missing file hides them: the first half expects
// just the one message about spaces.txt although estimators.txt and phrases.txt are broken too.
TEST(ContentCompiler, ReportsEveryFileFaultInOnePass) {
    Folder dir("many");
    WriteSmall(dir.path, "estimators.txt", "true = 1\ngreeting = words(@greting-words)\n");
    Write(dir.path / "phrases.txt", "hello = (\"hi\"\n");
    fs::remove(dir.path / "spaces.txt");
    try {
        kova::content::CompileFolder(dir.path.string());
        // FAIL returns from the test, so the rest runs only if the compile threw as expected.
        FAIL() << "compiled";
    } catch (const kova::ContentError& e) {
        ASSERT_EQ(e.messages().size(), 1u) << e.what();  // a missing file stops before the rest is read
        // A search and not an exact match, since this message still begins with the full temporary
        // path.
        EXPECT_NE(e.messages()[0].find("spaces.txt: cannot read the file"), std::string::npos);
    }
    // This restores spaces.txt, but it also puts the good phrases.txt back, so the broken phrases
    // must be written again after it.
    WriteSmall(dir.path, "estimators.txt", "true = 1\ngreeting = words(@greting-words)\n");
    Write(dir.path / "phrases.txt", "hello = (\"hi\"\n");
    EXPECT_EQ(Problems(dir.path),
              (std::vector<std::string>{
                  "estimators.txt:2:18: no word group `@greting-words`; did you mean `@greeting-words`?",
                  "phrases.txt:1:9: `(` is never closed"}));
}

// Word bits follow the vocabulary; only a vocabulary past what the compiled
// tables can number is refused, at the first line too many.
TEST(ContentCompiler, SaysWhereTheVocabularyOutgrowsTheWordBits) {
    Folder dir("bits");
    std::string vocabulary(kVocabulary);
    // The small vocabulary already uses bits 0 to 3 with its four lines. Adding one line for each
    // k from 4 up to the limit gives exactly kMaxBitCount lines, the largest vocabulary that must
    // still compile.
    for (int k = 4; k < WordMask::kMaxBitCount; ++k) vocabulary += "special \"w" + std::to_string(k) + "\"\n";
    WriteSmall(dir.path, "vocabulary.txt", vocabulary);
    EXPECT_EQ(Problems(dir.path), std::vector<std::string>{});
    // One line past the limit, so the fault belongs at line kMaxBitCount + 1, column 1.
    WriteSmall(dir.path, "vocabulary.txt", vocabulary + "special \"one-more\"\n");
    const std::vector<std::string> problems = Problems(dir.path);
    ASSERT_EQ(problems.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with this text. The wording after it is left open.
    EXPECT_EQ(problems[0].rfind(
                  "vocabulary.txt:" + std::to_string(WordMask::kMaxBitCount + 1) + ":1: the vocabulary goes past", 0),
              0u)
        << problems[0];
}

// The built-in character is the files of content/orvel, byte for byte, and
// writing it out and compiling that again gives the same tables.
TEST(ContentCompiler, DumpReproducesTheFilesAndTheTables) {
    // Checks two round trips: the written files against the source folder, and the tables compiled
    // from them against the built-in ones. Comparing table by table shows which part differs.
    const Character& builtIn = kova::content::BuiltIn();
    Folder dir("dump");
    kova::content::WriteFolder(builtIn, dir.path.string());
    for (const std::string& name : kova::content::FileNames())
        EXPECT_EQ(Read(dir.path / name), Read(fs::path(KOVA_CONTENT_SOURCE) / name)) << name;
    const Character again = kova::content::CompileFolder(dir.path.string());
    EXPECT_EQ(again.sources, builtIn.sources);
    EXPECT_EQ(again.vocabulary, builtIn.vocabulary);
    EXPECT_EQ(again.estimators, builtIn.estimators);
    EXPECT_EQ(again.estimatorCount, builtIn.estimatorCount);
    EXPECT_EQ(again.spaces, builtIn.spaces);
    EXPECT_EQ(again.phrases, builtIn.phrases);
    EXPECT_EQ(again.nodes, builtIn.nodes);
    // The plain numbers here and below pin the size of the built-in character. Adding or removing
    // an estimator, space, generator, tree node or phrase means changing them by hand, and a later
    // test uses 958 as well.
    EXPECT_EQ(builtIn.estimatorCount, 958);
    EXPECT_EQ(builtIn.spaces.size(), 75u);
    EXPECT_EQ(again.phraseCount, builtIn.phraseCount);
    EXPECT_EQ(again.tree, builtIn.tree);
    EXPECT_EQ(again.generators, builtIn.generators);
    EXPECT_EQ(builtIn.generators.size(), 130u);
    EXPECT_EQ(builtIn.tree.size(), 14u);
    EXPECT_EQ(builtIn.phraseCount, 147);
    ASSERT_NE(builtIn.Phrase("greeting-hello"), nullptr);
    EXPECT_EQ(builtIn.Phrase("greeting-hello")->id, 13);
    // Looks the rule up by id, not by name. With 147 ids counted from 0, 146 is the last one.
    EXPECT_EQ(builtIn.Phrase(146)->name, "stunned");
}

}  // namespace

namespace {

// Feeds one line per tick, then silence, and keeps what the character says.
class LineLink : public GameInterface {
public:
    // Waiting input: each GetInfo takes at most one line from the front.
    std::deque<std::string> lines;
    // Replies in the order they were posted, each as emote, colon and utterance, for example
    // `says: oh hi there!`.
    std::vector<std::string> said;

    Result Connect() override { return Ok; }
    Result Disconnect() override { return Ok; }
    bool IsConnected() override { return true; }
    // A post without speech is accepted but leaves no entry, so `said` can hold fewer entries than
    // there were ticks.
    Result PostInfo(const GameInfo* info) override {
        if (info->hasSpeech) said.push_back(std::string(info->emote) + ": " + info->utterance);
        return Ok;
    }
    // Hands the caller a newly made info on every call and keeps no pointer to it. With the queue
    // empty the info goes out as NewGameInfo made it, which is how a silent tick looks.
    Result GetInfo(GameInfo** info) override {
        *info = kova::NewGameInfo();
        if (!lines.empty()) {
            (*info)->hasSpeech = 1;
            kova::StoreText((*info)->speaker, "dumper-name");
            kova::StoreText((*info)->emote, "says");
            kova::StoreText((*info)->utterance, lines.front().c_str());
            // Must come after the text is stored, because the pointer passed above points into the
            // front string.
            lines.pop_front();
        }
        return Ok;
    }
};

// Plays the lines to a new engine and returns all it said. The seed is fixed, so two calls can be
// compared line by line; a null content plays the built-in character, otherwise it is the path of
// a folder.
std::vector<std::string> Conversation(const char* content, std::vector<std::string> lines) {
    KovaEngineDef def;
    def.seeded = true;
    def.seed = 11;
    def.content = content;
    KovaEngine engine(def);
    LineLink link;
    for (const std::string& line : lines) {
        link.lines.push_back(line);
        engine.ProcessGameInfo(&link);
        // The first tick takes the line; the queue is then empty, so this one is silent and gives
        // the engine another turn to speak before the next line.
        engine.ProcessGameInfo(&link);
    }
    return link.said;
}

// Changes the first occurrence only. If the text is not found, the assertion records a failure and
// leaves this helper, but the calling test goes on with the file unchanged. The searched text must
// therefore match the content files exactly, spaces included.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = Read(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    Write(file, text);
}

// A writer's edits in a copy of the folder: a greeting word, a phrase
// alternative, a word group with a formula of its own, and a name.
TEST(ContentFolder, AnEngineSpeaksTheEditedCharacter) {
    Folder dir("edited");
    fs::copy(KOVA_CONTENT_SOURCE, dir.path, fs::copy_options::recursive);
    const std::vector<std::string> lines{"howdy", "how are you?"};
    const std::vector<std::string> builtIn = Conversation(nullptr, lines);
    // Checked before any edit, so a later difference in speech comes from the edits and not from
    // loading out of a folder.
    EXPECT_EQ(Conversation(dir.path.c_str(), lines), builtIn) << "the copy is the built-in character";

    Replace(dir.path / "vocabulary.txt", "@greeting-words = hi hello greetings",
            "@greeting-words = hi hello greetings howdy");
    Replace(dir.path / "nodes.txt", "\"Bob\"", "\"Bobby\"");
    // Only the word changes; the order of the alternatives and the ×3 stay. The replies compared
    // at the end should then differ in that word alone.
    Replace(dir.path / "phrases.txt", "greeting-hello = (\"hi\" ×3 | \"hello\")",
            "greeting-hello = (\"hiya\" ×3 | \"hello\")");
    std::string vocabulary = Read(dir.path / "vocabulary.txt");
    Write(dir.path / "vocabulary.txt", vocabulary + "@cowboy-words = yeehaw partner\n");
    std::string estimators = Read(dir.path / "estimators.txt");
    // Appended at the end so that the new formula is the last estimator, which is how the checks
    // below find it.
    Write(dir.path / "estimators.txt",
          estimators + "cowboy-talk = max(words(@cowboy-words), (0.5 x words(@greeting-words)))\n");

    // Built after all the edits, since the engine must load the changed files. It is declared
    // after the folder, so it is destroyed before the folder is removed.
    KovaEngineDef def;
    def.content = dir.path.c_str();
    KovaEngine engine(def);
    EXPECT_GT(engine.estimators->size(), 958u);
    EXPECT_STREQ(engine.estimators->back().name, "cowboy-talk");
    const auto* agent = As<Nentity>(engine.memory->Find("agent"));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(std::vector<std::string>(agent->names.begin(), agent->names.end()), std::vector<std::string>{"Bobby"});
    LineLink link;
    link.lines = {"yeehaw"};
    engine.ProcessGameInfo(&link);
    // `yeehaw` is in @cowboy-words and not in @greeting-words, so the formula gives max(1, 0.5 x
    // 0) = 1.
    EXPECT_EQ(engine.estimators->back().value, 1.0f);
    const std::vector<std::string> edited = Conversation(dir.path.c_str(), lines);
    // Confirms the unedited reply first; without it the next check could not show that `hi` turned
    // into `hiya`.
    ASSERT_EQ(builtIn.at(0), "says: oh hi there!");
    EXPECT_EQ(edited.at(0), "says: oh hiya there!");
}

// A hundred word groups more than the built-in character, the last one read
// by a formula of its own: its bit lies past the built-in mask's words, and
// a line with its word fires the formula, a line with the group before's
// word does not.
TEST(ContentFolder, AWordGroupPastTheBuiltInBitsReachesItsFormula) {
    Folder dir("groups");
    fs::copy(KOVA_CONTENT_SOURCE, dir.path, fs::copy_options::recursive);
    // Spells the group number as two letters in base 26 after `qx`, so each of the hundred groups
    // gets a word of its own: 0 gives `qxaa`, 98 gives `qxdu` and 99 gives `qxdv`.
    auto word = [](int g) {
        return std::string("qx") + static_cast<char>('a' + g / 26) + static_cast<char>('a' + g % 26);
    };
    std::string vocabulary = Read(dir.path / "vocabulary.txt");
    for (int g = 0; g < 100; ++g) vocabulary += "@extra-" + std::to_string(g) + " = " + word(g) + "\n";
    Write(dir.path / "vocabulary.txt", vocabulary);
    // Reads only the last group added, and is itself the last estimator, so back() finds it.
    Write(dir.path / "estimators.txt", Read(dir.path / "estimators.txt") + "extra-talk = words(@extra-99)\n");

    KovaEngineDef def;
    def.content = dir.path.c_str();
    KovaEngine engine(def);
    ASSERT_STREQ(engine.estimators->back().name, "extra-talk");
    LineLink link;
    // Played in order on one engine: the value must rise to 1, fall back to 0 for a line without
    // the word, stay 0 for the neighbouring group's word, and rise again.
    const struct {
        std::string line;
        float value;
    } cases[] = {{"well " + word(99) + " to you", 1.0f}, {"hello there", 0.0f}, {word(98), 0.0f}, {word(99), 1.0f}};
    for (const auto& c : cases) {
        link.lines = {c.line};
        engine.ProcessGameInfo(&link);
        EXPECT_EQ(engine.estimators->back().value, c.value) << c.line;
    }
}

// The inspection of an engine built from a folder reads that folder's
// tables: a choice with an alternative added, and a word group of its own
// named by its words where a pattern falls short.
TEST(ContentFolder, TheInspectionReadsTheEnginesOwnContent) {
    Folder dir("inspected");
    fs::copy(KOVA_CONTENT_SOURCE, dir.path, fs::copy_options::recursive);
    Replace(dir.path / "phrases.txt", "greeting-hello = (\"hi\" ×3 | \"hello\")",
            "greeting-hello = (\"hi\" ×3 | \"hello\" | \"hiya\")");
    Write(dir.path / "vocabulary.txt", Read(dir.path / "vocabulary.txt") + "@cowboy-words = yeehaw partner\n");
    // The semicolon separates two parts of a pattern that must follow one another: a cowboy word,
    // then a greeting word.
    Write(dir.path / "estimators.txt",
          Read(dir.path / "estimators.txt") + "cowboy-talk = words(@cowboy-words ; @greeting-words)\n");

    KovaEngineDef def;
    def.content = dir.path.c_str();
    KovaEngine engine(def);
    const ExplainInterface explain(engine);
    const int rule = explain.RuleNamed("greeting-hello");
    // Walks to the first choice that belongs to the rule. If there is none, the index ends at
    // ChoiceCount and the assertion stops the test before it is used.
    int choice = 0;
    while (choice < explain.ChoiceCount() && explain.ChoiceRule(choice) != rule) ++choice;
    ASSERT_LT(choice, explain.ChoiceCount());
    EXPECT_EQ(explain.ChoiceAlternatives(choice), 3);
    // Alternatives count from 0, so the one added at the end has index 2.
    EXPECT_STREQ(explain.ChoiceAlternativeText(choice, 2), "hiya");

    LineLink link;
    // Matches the first part of the pattern and gives nothing for the second, so the formula falls
    // one part short.
    link.lines = {"yeehaw"};
    engine.ProcessGameInfo(&link);
    // The formula was appended last, so its index is the estimator count less one.
    const int talk = static_cast<int>(engine.estimators->size()) - 1;
    // Neither group's name appears; each part is shown as its words joined by bars. The line has
    // to be processed first, because the answer describes how far it matched.
    EXPECT_EQ(
        explain.NearestPartialMatch(talk),
        "`yeehaw` matched, `hi|hello|greetings` missing after it (the pattern: `yeehaw|partner` `hi|hello|greetings`)");
}

// The tree comes from the folder played: a generator given another rule, or
// another gate, acts on it.
TEST(ContentFolder, TheGeneratorsFollowTheEditedTree) {
    Folder dir("tree");
    fs::copy(KOVA_CONTENT_SOURCE, dir.path, fs::copy_options::recursive);
    // Must equal the row in generators.txt character by character, including the runs of spaces.
    const std::string row = "greeting:p-greeted       -    -      greet-back        -     gate agent-turn";
    // Fills the empty emote column with `smile` and swaps the utterance `greet-back` for
    // `thats-better`; the state and the gate stay.
    Replace(dir.path / "generators.txt", row,
            "greeting:p-greeted       -    smile  thats-better      -     gate agent-turn");
    const std::vector<std::string> said = Conversation(dir.path.c_str(), {"hello"});
    ASSERT_FALSE(said.empty());
    // Two emotes and two wordings make four accepted replies, so the test does not depend on which
    // of them is drawn.
    EXPECT_TRUE(said[0] == "smiles: that's better" || said[0] == "nods: that's better" ||
                said[0] == "smiles: that's more like it" || said[0] == "nods: that's more like it")
        << said[0];
    // Searches for text that the first edit put there, so the two replacements must stay in this
    // order.
    Replace(dir.path / "generators.txt", "thats-better      -     gate agent-turn",
            "thats-better      -     gate player-apology");
    // Both wordings accepted above contain `that's`, so one search rules out either, and it is
    // applied to every line said.
    for (const std::string& line : Conversation(dir.path.c_str(), {"hello"}))
        EXPECT_EQ(line.find("that's"), std::string::npos) << "gated by an apology never made: " << line;
}

}  // namespace
