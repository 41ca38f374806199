// The content compiler on any node file beside the built-in character's
// other files: what it accepts, the memory builds without a fault (every
// reference names a node of the kind its field takes, every estimator is in
// range), or it fails with messages that each name a place in the file.
#include <string>

#include "FuzzCheck.h"
#include "content/Character.h"
#include "core/ContentError.h"
#include "memory/Memory.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kova::content::SourceFile> files = kova::content::BuiltIn().sources;
    for (kova::content::SourceFile& f : files)
        if (f.name == "nodes.txt") f.text = std::string(fuzz::Bytes(data, size));
    kova::content::Character character;
    try {
        character = kova::content::Compile(files);
    } catch (const kova::ContentError& e) {
        FUZZ_CHECK(!e.messages().empty(), "rejected without a message");
        for (const std::string& m : e.messages())
            FUZZ_CHECK(m.rfind("nodes.txt:", 0) == 0, "a message that names no place in the file: %s", m.c_str());
        return 0;
    }
    try {
        const Memory memory(character.nodes);
        FUZZ_CHECK(memory.Nodes().size() == character.nodes.size(), "%zu nodes of %zu rows", memory.Nodes().size(),
                   character.nodes.size());
        for (const Nobject* node : memory.Nodes())
            FUZZ_CHECK(node->estimator >= 0 && node->estimator < character.estimatorCount, "node %s: estimator %d",
                       node->name, node->estimator);
    } catch (const kova::ContentError& e) {
        FUZZ_CHECK(false, "compiled, but the memory refused it: %s", e.what());
    }
    return 0;
}
