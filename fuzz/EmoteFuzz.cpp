// The emote rule of the chat link on any line: one of its five verbs, the
// same verb through the link's mailbox, and "says" for a line without a colon
// or semicolon.
#include <cstring>
#include <string>

#include <kova/GameInfo.h>
#include <kova/IMInterface.h>

#include "FuzzCheck.h"

using namespace kova;

namespace {

class EmoteLink final : public IMInterface {
public:
    using IMInterface::GetEmote;
};

bool IsVerb(const char* verb) {
    for (const char* known : {"smiles", "frowns", "sighs", "winks", "says"})
        if (std::strcmp(verb, known) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The rule reads a C string: the line ends at its first NUL, as typed text would.
    std::string line(fuzz::Bytes(data, size));
    line.resize(std::strlen(line.c_str()));
    EmoteLink link;
    const std::string verb = link.GetEmote(line.data());
    FUZZ_CHECK(IsVerb(verb.c_str()), "unknown verb \"%s\"", verb.c_str());
    if (line.find_first_of(":;") == std::string::npos)
        FUZZ_CHECK(verb == "says", "\"%s\" without an emoticon character", verb.c_str());

    // The link cuts the line to 255 characters before it reads the emote.
    std::string sent = line.substr(0, 255);
    const std::string expected = link.GetEmote(sent.data());
    link.SendString(line.data());
    GameInfo* info = nullptr;
    link.GetInfo(&info);
    FUZZ_CHECK(info, "no record");
    if (!sent.empty()) {
        FUZZ_CHECK(info->hasSpeech, "a line gave no speech");
        FUZZ_CHECK(expected == info->emote, "record says \"%s\", rule \"%s\"", info->emote, expected.c_str());
        FUZZ_CHECK(sent == info->utterance, "the utterance changed");
    }
    kova::ReleaseGameInfo(info);
    return 0;
}
