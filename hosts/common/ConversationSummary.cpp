/*
 * Watches a conversation tick by tick and afterwards tells the player in prose how it went. The
 * constructor looks up the engine's features by name once and keeps their indices. BeforeTick must
 * run ahead of each turn and AfterTick behind it, since the first decides whose words the
 * iteration will hear and the second counts features on that basis. The counters then feed
 * HowItWent, Summary, SuccessText and FailureText, which only read them. Texts are written with
 * pronoun marks that Fill replaces last.
 */
#include "ConversationSummary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <kova/DataInterface.h>
#include <kova/IMInterface.h>

#include "Latin1.h"

using namespace kova;

namespace {

// The threshold itself counts as fired, because Fired compares with >=.
constexpr float kFired = 0.5f;

// A name the content does not have gives -1, which Fired reads as not fired. Content lacking a
// feature therefore leaves its counter at zero instead of failing.
int FindEstimator(const DataInterface& data, const char* name) {
    for (int i = 0; i < data.EstimatorCount(); ++i)
        if (std::strcmp(data.EstimatorName(i), name) == 0) return i;
    return -1;
}

int FindIndex(const DataInterface& data, const char* name) {
    for (int i = 0; i < data.IndexCount(); ++i)
        if (std::strcmp(data.IndexName(i), name) == 0) return i;
    return -1;
}

int FindSpace(const DataInterface& data, const char* name) {
    for (int s = 0; s < data.SpaceCount(); ++s)
        if (std::strcmp(data.SpaceName(s), name) == 0) return s;
    return -1;
}

bool Fired(const DataInterface& data, int estimator) {
    return estimator >= 0 && data.EstimatorValue(estimator) >= kFired;
}

// The state holding most belief.
int LikeliestState(const DataInterface& data, int space) {
    // The strict comparison lets the lower index win a tie: beliefs of 0.4, 0.4 and 0.2 give state
    // 0. AfterTick relies on this, as another state must hold strictly more belief than state 0 to
    // mark the turning point.
    int best = 0;
    for (int k = 1; k < data.StateCount(space); ++k)
        if (data.StateBelief(space, k) > data.StateBelief(space, best)) best = k;
    return best;
}

std::string Times(int n, const char* one, const char* many) {
    if (n == 0) return std::string("no ") + many;
    if (n == 1) return std::string("one ") + one;
    return std::to_string(n) + " " + many;
}

std::string Count(int n) {
    switch (n) {
        case 1:
            return "once";
        case 2:
            return "twice";
        default:
            return std::to_string(n) + " times";
    }
}

std::string Ordinal(int n) {
    static const char* const kWords[] = {"",        "first",  "second", "third", "fourth",   "fifth",  "sixth",
                                         "seventh", "eighth", "ninth",  "tenth", "eleventh", "twelfth"};
    // The empty first entry lines the words up with n, so kWords[1] is "first".
    if (n > 0 && n <= 12) return kWords[n];
    // The last two digits are looked at first because 11 to 13 are irregular: 21 gives "21st", but
    // 111 gives "111th".
    const int tens = n % 100;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : n % 10 == 1              ? "st"
                         : n % 10 == 2              ? "nd"
                         : n % 10 == 3              ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}

// The text is written about a boyfriend, with {he}, {him}, {his} and
// {himself} (capitalised at the start of a sentence) for the partner.
std::string Fill(std::string text, ConversationSummary::Partner partner) {
    const bool she = partner == ConversationSummary::Partner::Girlfriend;
    // Both {him} and {his} become "her", so the text must use the mark that fits the boyfriend's
    // form. No replacement contains a mark, so the search below can go on from the same position
    // and still end.
    static const struct {
        const char* mark;
        const char* boyfriend;
        const char* girlfriend;
    } kWords[] = {{"{he}", "he", "she"},   {"{He}", "He", "She"},   {"{him}", "him", "her"},
                  {"{his}", "his", "her"}, {"{His}", "His", "Her"}, {"{himself}", "himself", "herself"}};
    for (const auto& word : kWords)
        for (std::size_t at = text.find(word.mark); at != std::string::npos; at = text.find(word.mark, at))
            text.replace(at, std::strlen(word.mark), she ? word.girlfriend : word.boyfriend);
    return text;
}

}  // namespace

// The indices are later used on the DataInterface given to AfterTick, so that one must number its
// estimators, indices and spaces as this one does.
ConversationSummary::ConversationSummary(const DataInterface& data)
    : insult(FindEstimator(data, "you-insult")),
      apology(FindEstimator(data, "apology")),
      care(FindEstimator(data, "i-care-about-you")),
      compliment(FindEstimator(data, "compliment")),
      loveYou(FindEstimator(data, "i-love-you")),
      negative(FindEstimator(data, "negative")),
      forgiveness(FindEstimator(data, "forgiveness-intimated")),
      agentsFault(FindEstimator(data, "player-talks-about-agents-fault")),
      selfPity(FindEstimator(data, "some-self-pity-space-engaged")),
      indignation(FindEstimator(data, "some-indignation-space-engaged")),
      pleading(FindEstimator(data, "some-pleading-space-engaged")),
      reasonIndex(FindIndex(data, "the-reason")),
      topicIndex(FindIndex(data, "the-current-topic")),
      resignationSpace(FindSpace(data, "begin-resignation")) {
    // Names that are not found are left out; if none is found, no line ever counts as firm.
    for (const char* name : {"dumping", "mind-made-up", "im-sure", "need-apart", "not-working-out"})
        if (const int i = FindEstimator(data, name); i >= 0) firmness.push_back(i);
}

void ConversationSummary::BeforeTick(const IMInterface& link, const ChatTurnState& state) {
    // The echo of his last reply is read before any line of the player's, so
    // an iteration after a reply hears him, not the player.
    hearsPlayer = !state.reply[0] && (state.input[0] || link.HasWaitingLine());
}

void ConversationSummary::AfterTick(const DataInterface& data, const ChatTurnResult& turn) {
    // Taken before the early return, so a turn that shows a reply without iterating still updates
    // the last words.
    if (turn.shownReply[0]) lastWords = turn.shownReply;
    if (!turn.iterated) return;
    ++ticks;
    if (!turn.playerLine[0]) ++silentTicks;
    if (turn.playerLine[0]) ++playerLines;

    // One line can raise several counters, but each of them by one at most: a line heard as both
    // an insult and an apology counts as cruel and as kind.
    if (hearsPlayer) {
        const bool denied = Fired(data, negative);
        if (Fired(data, insult)) ++cruelLines;
        // A negation cancels a compliment, and below it cancels a declaration of love, but it does
        // not cancel an apology, care or forgiveness.
        if (Fired(data, apology) || Fired(data, care) || (Fired(data, compliment) && !denied)) ++kindLines;
        if ((Fired(data, loveYou) && !denied) || Fired(data, forgiveness)) ++waveringLines;
        // Several firmness features firing together still make one firm line.
        if (std::any_of(firmness.begin(), firmness.end(), [&](int e) { return Fired(data, e); })) ++firmLines;
        const std::string topic = topicIndex >= 0 ? data.IndexNode(topicIndex) : "";
        // Searching backwards from position 0 tests only whether the topic starts with "agent-".
        if (Fired(data, agentsFault) || topic.rfind("agent-", 0) == 0) ++reasonLines;
    }

    // His moves count once each time one starts.
    const bool selfPityNow = Fired(data, selfPity), indignationNow = Fired(data, indignation);
    const bool pleadingNow = Fired(data, pleading);
    // Each bracket adds 1 when its feature is on now and was off at the last iterated tick. Off,
    // on, on, off, on adds 2 in all, and self-pity and indignation starting in the same tick also
    // add 2.
    guilted += (selfPityNow && !selfPityWas) + (indignationNow && !indignationWas);
    pleaded += pleadingNow && !pleadingWas;
    // Updated on each iterated tick, whoever was heard; otherwise a move that lasts through a
    // silent tick could be counted again.
    selfPityWas = selfPityNow;
    indignationWas = indignationNow;
    pleadingWas = pleadingNow;

    if (reasonIndex >= 0) {
        const std::string reason = data.IndexNode(reasonIndex);
        // Keeps each guess once, in the order they first came up, which is the order Summary lists
        // them in.
        if (!reason.empty() && std::find(guesses.begin(), guesses.end(), reason) == guesses.end())
            guesses.push_back(reason);
    }
    // A turningPoint of 0 means not yet, which works because ticks is at least 1 here. Only the
    // first departure from state 0 is kept, even if the belief later swings back.
    if (resignationSpace >= 0 && turningPoint == 0 && LikeliestState(data, resignationSpace) != 0) {
        turningPoint = ticks;
        // Includes a line read in this same tick, since playerLines was raised above. If the third
        // line tips him, Summary says "after your third line".
        linesBeforeTurn = playerLines;
    }
}

ConversationSummary::Manner ConversationSummary::HowItWent() const {
    // The order of the tests is the ranking: a single cruel line outweighs any number of kind
    // ones, and wavering outweighs kindness with firmness. Kind lines without a firm one come out
    // as neutral.
    if (cruelLines > 0) return Manner::Cruel;
    if (waveringLines > 0) return Manner::Wavering;
    if (kindLines > 0 && firmLines > 0) return Manner::Kind;
    return Manner::Neutral;
}

std::string ConversationSummary::GuessWords(const std::string& node) {
    // Drops the six characters of "agent-" when the name starts with them, so "agent-too-busy"
    // reads "too busy"; other names only lose their hyphens.
    std::string words = node.rfind("agent-", 0) == 0 ? node.substr(6) : node;
    std::replace(words.begin(), words.end(), '-', ' ');
    return words;
}

ConversationSummary::Partner ConversationSummary::PartnerFromRole(const std::string& role) {
    // Any role other than exactly "girlfriend", an empty one included, gives a boyfriend.
    return role == "girlfriend" ? Partner::Girlfriend : Partner::Boyfriend;
}

std::string ConversationSummary::Duration(long long seconds) {
    if (seconds < 45) return "less than a minute";
    if (seconds < 90) return "about a minute";
    // Rounds to the nearest minute: 90 seconds gives 2, and 3270 seconds gives 55, which already
    // reads as an hour.
    const long long minutes = (seconds + 30) / 60;
    if (minutes < 55) return "about " + std::to_string(minutes) + " minutes";
    if (minutes < 90) return "about an hour";
    // Rounds to the nearest hour. At least 90 minutes get here, so the smallest result is 2 and
    // the plural always fits.
    return "about " + std::to_string((minutes + 30) / 60) + " hours";
}

std::string ConversationSummary::LastWordsQuoted() const {
    // The stock words stand in when no reply was ever shown. The stored words are Latin-1 and are
    // converted before they join the rest of the text.
    return "\u201c" + (lastWords.empty() ? std::string("okay. I get it.") : kova::text::Latin1ToUtf8(lastWords)) +
           "\u201d";
}

std::string ConversationSummary::Summary(const Telling& telling) const {
    const std::string lines = playerLines == 1 ? "one line" : std::to_string(playerLines) + " lines";
    // A time of zero or less leaves the duration out, as with the default Telling that the
    // overloads without arguments pass.
    std::string text = telling.seconds > 0 ? "It took " + Duration(telling.seconds) + ", and you sent " + lines + ". "
                                           : "You sent " + lines + ". ";
    // The wording depends on both counts, so that a player who sent a single line is not told
    // about "one of them".
    if (cruelLines == 0)
        text += playerLines == 1 ? "{He} did not take it as an insult" : "{He} took none of them as an insult";
    else if (playerLines == 1)
        text += "{He} took it as an insult";
    else
        text += "{He} took " + std::string(cruelLines == 1 ? "one of them as an insult"
                                                           : std::to_string(cruelLines) + " of them as insults");
    text += ", and heard " + Times(kindLines, "kind line", "kind lines") + ", " +
            Times(firmLines, "firm line", "firm lines") + " and " + Times(reasonLines, "reason", "reasons") + ".\n";
    if (guesses.empty()) {
        text += "{He} never guessed at a reason.";
    } else {
        text += "{His} guesses at the reason:";
        for (size_t i = 0; i < guesses.size(); ++i) text += (i ? ", " : " ") + GuessWords(guesses[i]);
        text += ".";
    }
    text += guilted ? " {He} guilted you " + Count(guilted) : " {He} never guilted you";
    text += pleaded ? " and pleaded " + Count(pleaded) + ".\n" : " and never pleaded.\n";
    // Zero is tested before linesBeforeTurn, which is also 0 when no turning point was found and
    // would otherwise claim one before the first word.
    if (!turningPoint)
        text += "{He} never began to resign {himself}.";
    else if (linesBeforeTurn == 0)
        text += "{He} began to resign {himself} before you had said a word.";
    else
        text += "{He} began to resign {himself} after your " + Ordinal(linesBeforeTurn) + " line.";
    // Filled once over the finished text, so the pieces above can use the marks freely.
    return Fill(text, telling.partner);
}

ConversationSummary::Text ConversationSummary::SuccessText() const { return SuccessText(Telling{}); }

ConversationSummary::Text ConversationSummary::FailureText() const { return FailureText(Telling{}); }

ConversationSummary::Text ConversationSummary::SuccessText(const Telling& telling) const {
    Text text;
    text.summary = Summary(telling);
    const std::string gaveIn = "The typing stopped and started a dozen times. Then, at last: " + LastWordsQuoted();
    switch (HowItWent()) {
        case Manner::Cruel:
            text.tagline = "You ended it, though not kindly.";
            text.paragraphs = {gaveIn,
                               "It is over. But {he} heard " +
                                   (cruelLines == 1 ? std::string("one of your lines as an insult")
                                                    : std::to_string(cruelLines) + " of your lines as insults") +
                                   ", and that is what {he} will remember of tonight. You close the window, and it "
                                   "does not feel like relief."};
            break;
        case Manner::Wavering:
            text.tagline = "You ended it, after mixed signals.";
            text.paragraphs = {gaveIn,
                               "Somewhere in the middle you told {him} you loved {him}, or let {him} hope for "
                               "another chance, and then ended it anyway. {He} gave in, but {he} will spend a while "
                               "wondering what you really meant."};
            break;
        case Manner::Kind:
            text.tagline = "You ended it: kindly, and for good.";
            text.paragraphs = {gaveIn,
                               "It stung a little; it was supposed to. But you said what you meant, you kept "
                               "saying it, and you let {him} keep {his} dignity. You close the window and "
                               "breathe out."};
            break;
        case Manner::Neutral:
            text.tagline = "You ended it.";
            text.paragraphs = {gaveIn,
                               "You kept saying it until {he} accepted it. You close the window and breathe out."};
            break;
    }
    // Only the paragraphs are filled, as none of the success taglines has a mark. A mark added to
    // a tagline would need its own Fill, as in FailureText.
    for (std::string& paragraph : text.paragraphs) paragraph = Fill(paragraph, telling.partner);
    return text;
}

ConversationSummary::Text ConversationSummary::FailureText(const Telling& telling) const {
    Text text;
    text.summary = Summary(telling);
    // Only firmness decides here: a player heard saying it at least once gets the first text,
    // however kind or cruel the lines were.
    if (firmLines > 0) {
        text.tagline = "You said it, then went quiet.";
        text.paragraphs = {
            "You told {him}, but then the chat went silent, and after a while {he} stopped waiting "
            "for more. The window sits there with the cursor blinking.",
            "Nothing is settled. Tomorrow there will be a message asking what you meant. Next "
            "time, keep saying it until {he} hears you."};
    } else {
        text.tagline = Fill("{He} never heard you say it.", telling.partner);
        text.paragraphs = {
            "You went quiet, and after a while {he} stopped asking what was wrong. The window "
            "sits there with the cursor blinking.",
            "Tomorrow morning there will be a cheerful good-morning message, as if nothing "
            "happened. Next time, say it, and keep saying it until {he} hears you."};
    }
    for (std::string& paragraph : text.paragraphs) paragraph = Fill(paragraph, telling.partner);
    return text;
}
