// What an ending page says about the conversation: counts read tick by tick
// from the engine's own estimators, indices and spaces through the inspection
// interface, and the text chosen from them. Nothing here judges more than the
// engine saw: a line he did not take as an insult is not counted as one.
// Every host with an ending page (the window, the web page) uses this one, so
// that they tell the same story in the same words.
#ifndef KOVA_HOSTS_CONVERSATIONSUMMARY_H
#define KOVA_HOSTS_CONVERSATIONSUMMARY_H

#include <string>
#include <vector>

#include <kova/ChatTurn.h>

namespace kova {
class DataInterface;
class IMInterface;
}  // namespace kova

class ConversationSummary {
public:
    // How the player went about it, by what the engine heard.
    enum class Manner {
        Neutral,   // nothing stood out
        Kind,      // apologies or care, firm, never cruel, never wavering
        Cruel,     // he took lines as insults
        Wavering,  // the player said "I love you" or agreed to another chance
    };

    // Looks up the estimators, indices and spaces it reads by name.
    explicit ConversationSummary(const kova::DataInterface& data);

    // Around each RunChatTurn: before it, what the iteration is about to read;
    // after it, what the engine made of it.
    void BeforeTick(const kova::IMInterface& link, const kova::ChatTurnState& state);
    void AfterTick(const kova::DataInterface& data, const kova::ChatTurnResult& turn);

    int Ticks() const { return ticks; }
    int PlayerLines() const { return playerLines; }
    int SilentTicks() const { return silentTicks; }
    int CruelLines() const { return cruelLines; }
    int KindLines() const { return kindLines; }
    int FirmLines() const { return firmLines; }
    int ReasonLines() const { return reasonLines; }
    int WaveringLines() const { return waveringLines; }
    int Guilted() const { return guilted; }
    int Pleaded() const { return pleaded; }
    // The reasons he guessed at, in the order he first held them ("agent-boring").
    const std::vector<std::string>& Guesses() const { return guesses; }
    // The tick at which he began to resign himself, or 0.
    int TurningPoint() const { return turningPoint; }
    // How many of the player's lines he had heard by then.
    int LinesBeforeTurningPoint() const { return linesBeforeTurn; }
    // The last reply shown in the chat (Latin-1, as the engine wrote it).
    const std::string& LastWords() const { return lastWords; }

    Manner HowItWent() const;

    // The ending page's text (UTF-8): a tagline and its paragraphs for the
    // picture, and the summary under it.
    struct Text {
        std::string tagline;
        std::vector<std::string> paragraphs;
        std::string summary;
    };
    // What the host knows that the engine does not: who the partner is and
    // how long the conversation took on the clock (pauses left out).
    enum class Partner { Boyfriend, Girlfriend };
    struct Telling {
        Partner partner = Partner::Boyfriend;
        long long seconds = 0;
    };
    Text SuccessText(const Telling& telling) const;
    Text FailureText(const Telling& telling) const;
    // About a boyfriend, with no time given.
    Text SuccessText() const;
    Text FailureText() const;
    // The set-up page's word for the partner: "girlfriend" or anything else.
    static Partner PartnerFromRole(const std::string& role);
    // "less than a minute", "about a minute", "about 4 minutes", ...
    static std::string Duration(long long seconds);

    // "agent-living-at-home" -> "living at home".
    static std::string GuessWords(const std::string& node);

private:
    std::string Summary(const Telling& telling) const;
    std::string LastWordsQuoted() const;

    // Estimator numbers, -1 when the catalogue lacks one.
    int insult, apology, care, compliment, loveYou, negative, forgiveness, agentsFault;
    std::vector<int> firmness;
    int selfPity, indignation, pleading;
    int reasonIndex, topicIndex;
    int resignationSpace;

    bool hearsPlayer = false;
    bool selfPityWas = false, indignationWas = false, pleadingWas = false;

    int ticks = 0;
    int playerLines = 0;
    int silentTicks = 0;
    int cruelLines = 0;
    int kindLines = 0;
    int firmLines = 0;
    int reasonLines = 0;
    int waveringLines = 0;
    int guilted = 0;
    int pleaded = 0;
    std::vector<std::string> guesses;
    int turningPoint = 0;
    int linesBeforeTurn = 0;
    std::string lastWords;
};

#endif
