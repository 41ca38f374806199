#include "TickWheel.h"

#include <algorithm>

#include <boost/asio/post.hpp>

namespace web {

TickWheel::TickWheel(boost::asio::io_context& io, Clock::duration resolution, std::size_t slots)
    : resolution(std::max(resolution, Clock::duration(1))),
      origin(Clock::now()),
      strand(boost::asio::make_strand(io)),
      timer(strand),
      slots(std::max<std::size_t>(1, slots)) {}

std::int64_t TickWheel::SlotOf(Clock::time_point at) const {
    const auto since = at - origin;
    const std::int64_t slot = since / resolution;
    return since < Clock::duration::zero() && since % resolution != Clock::duration::zero() ? slot - 1 : slot;
}

TickWheel::Clock::time_point TickWheel::EndOf(std::int64_t slot) const { return origin + (slot + 1) * resolution; }

std::size_t TickWheel::Size() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return size;
}

void TickWheel::Add(Clock::time_point at, std::weak_ptr<Ticking> target, std::uint64_t generation) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (stopped) return;
    // One already due goes in the next slot to be turned.
    const std::int64_t slot = std::max(SlotOf(at), next);
    slots[static_cast<std::size_t>(slot) % slots.size()].push_back({at, std::move(target), generation});
    ++size;
    // The timer comes by that slot anyway; otherwise it is set again, once
    // however many timers arrive before it is.
    if ((armedFor >= 0 && armedFor <= slot) || rearmPosted) return;
    rearmPosted = true;
    boost::asio::post(strand, [this] {
        const std::lock_guard<std::mutex> held(mutex);
        rearmPosted = false;
        ArmLocked();
    });
}

void TickWheel::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        for (std::vector<Entry>& slot : slots) slot.clear();
        size = 0;
    }
    boost::asio::post(strand, [this] {
        const std::lock_guard<std::mutex> lock(mutex);
        timer.cancel();
        armedFor = -1;
    });
}

// Sets the timer for the end of the first slot that holds a timer. That slot
// may hold only timers of later turns of the wheel: the turn then fires
// nothing and looks further.
void TickWheel::ArmLocked() {
    if (stopped) return;
    if (size == 0) {
        if (armedFor >= 0) timer.cancel();
        armedFor = -1;
        return;
    }
    std::int64_t slot = next;
    for (std::size_t i = 0; i < slots.size(); ++i, ++slot)
        if (!slots[static_cast<std::size_t>(slot) % slots.size()].empty()) break;
    if (armedFor == slot) return;
    armedFor = slot;
    timer.expires_at(EndOf(slot));
    timer.async_wait([this](const boost::system::error_code& error) {
        if (!error) Turn();
    });
}

// Fires every timer of the slots wholly past, then sets the timer again. The
// targets are called outside the lock, so that they may add their next timer.
void TickWheel::Turn() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        armedFor = -1;
        if (stopped) return;
        const Clock::time_point now = Clock::now();
        const std::int64_t last = SlotOf(now) - 1;
        // Far behind, each slot is looked at once: what is due in it fires.
        const std::int64_t turned = std::min<std::int64_t>(last - next + 1, static_cast<std::int64_t>(slots.size()));
        for (std::int64_t i = 0; i < turned; ++i) {
            std::vector<Entry>& slot = slots[static_cast<std::size_t>(next + i) % slots.size()];
            const auto kept = std::partition(slot.begin(), slot.end(), [&](const Entry& e) { return e.at > now; });
            std::move(kept, slot.end(), std::back_inserter(firing));
            slot.erase(kept, slot.end());
        }
        if (last >= next) next = last + 1;
        size -= firing.size();
        ArmLocked();
    }
    for (Entry& entry : firing)
        if (const auto target = entry.target.lock()) target->Due(entry.at, entry.generation);
    firing.clear();
}

}  // namespace web
