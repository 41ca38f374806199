/*
 * Holds chat lines in arrival order until a turn can take them. Push appends a copy cut to the
 * size of an input field, and Feed moves the oldest line into the turn's state once the link has
 * no line of its own waiting.
 */
#include <kova/ChatTurn.h>

#include <deque>
#include <string>

#include <kova/GameInfo.h>

namespace kova {

struct ChatLineQueue::Lines {
    std::deque<std::string> waiting;
};

ChatLineQueue::ChatLineQueue() : lines(new Lines) {}

ChatLineQueue::~ChatLineQueue() { delete lines; }

void ChatLineQueue::Push(const char* line) {
    if (!line || !line[0]) return;
    char cut[256];
    kova::StoreText(cut, line);
    lines->waiting.emplace_back(cut);
}

bool ChatLineQueue::Empty() const { return lines->waiting.empty(); }

std::size_t ChatLineQueue::Size() const { return lines->waiting.size(); }

const char* ChatLineQueue::At(std::size_t i) const {
    return i < lines->waiting.size() ? lines->waiting[i].c_str() : nullptr;
}

void ChatLineQueue::Clear() { lines->waiting.clear(); }

bool ChatLineQueue::Feed(const IMInterface& link, ChatTurnState& state) {
    if (link.HasWaitingLine()) return false;
    return TakeOldest(state);
}

bool ChatLineQueue::TakeOldest(ChatTurnState& state) {
    // An input that has not been consumed yet is never overwritten; the queued line stays for a
    // later call.
    if (lines->waiting.empty() || state.input[0]) return false;
    kova::StoreText(state.input, lines->waiting.front().c_str());
    lines->waiting.pop_front();
    return true;
}

}  // namespace kova
