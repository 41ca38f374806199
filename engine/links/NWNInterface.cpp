/*
 * Talks to a game host over TCP in lines of '#'-separated fields. Connecting looks the host up,
 * tries its addresses in turn and hands the first working socket to a listener thread, which does
 * all later receiving and sending. That thread turns lines into records for GetInfo, while
 * PostInfo queues an echo of the agent's own speech and appends a speak line to the outgoing text.
 * The wire's mutex guards both queues and the failure reason, and an eventfd wakes the listener
 * when there is text to send or it must stop.
 */
#include <kova/NWNInterface.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "links/NWNWire.h"

namespace kova {

NWNInterface* NWNInterface::_singleton = nullptr;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
}

void UniqueFd::Reset(int newFd) {
    // A negative number stands for no descriptor, so only a real one is closed before the new one
    // takes its place.
    if (fd >= 0) close(fd);
    fd = newFd;
}

void NWNWire::Push(OwnedGameInfo info, bool echo) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (incoming.size() >= NWNInterface::kMaxQueued) {
        // When the queue is full, the oldest speech from the host goes first, then the oldest
        // other host record. Host records are appended at the back, so the first match from the
        // front is the oldest.
        auto victim = std::find_if(incoming.begin(), incoming.end(),
                                   [](const QueuedInfo& q) { return !q.echo && q.info->hasSpeech; });
        if (victim == incoming.end())
            victim = std::find_if(incoming.begin(), incoming.end(), [](const QueuedInfo& q) { return !q.echo; });
        // Only echoes left: the oldest of them is the last.
        if (victim == incoming.end()) victim = incoming.end() - 1;
        incoming.erase(victim);
        dropped.fetch_add(1, std::memory_order_relaxed);
    }
    // Echoes enter at the front, so GetInfo returns the agent's own speech before host events that
    // are already waiting.
    if (echo)
        incoming.push_front({std::move(info), true});
    else
        incoming.push_back({std::move(info), false});
}

size_t NWNWire::Queued() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return incoming.size();
}

namespace {

using kova::NWNWire;
using kova::UniqueFd;
using Clock = std::chrono::steady_clock;

// Splits off the text before the next '#' (which becomes a NUL) and moves the
// cursor past it. Without a further '#' the rest of the line is the field, and
// every field after the end of the line is empty. Empty fields are kept.
char* NextField(char*& cursor) {
    char* const field = cursor;
    char* const hash = std::strchr(cursor, '#');
    if (hash) {
        *hash = 0;
        cursor = hash + 1;
    } else {
        // The cursor rests on the terminating NUL, so further calls return empty strings instead
        // of running past the line.
        cursor += std::strlen(cursor);
    }
    return field;
}

// Copies at most kMaxLine characters of text, with each character that would
// end the line or (in a field before the last) the field turned into a space:
// one posted record must stay one speak line of three fields.
size_t AppendField(char* to, size_t at, const char* text, bool last) {
    // The text is appended without a NUL, so the caller must track the returned length and have
    // room for kMaxLine more characters.
    const size_t n = strnlen(text, NWNInterface::kMaxLine);
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        to[at + i] = (c == '\n' || c == '\r' || (!last && c == '#')) ? ' ' : c;
    }
    return at + n;
}

std::string Seconds(int milliseconds) {
    char text[32];
    // %g drops trailing zeros: 2500 gives "2.5 s" and 5000 gives "5 s".
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

std::string AddressText(const sockaddr* address, socklen_t size) {
    char name[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    // The numeric flags keep this from starting a reverse name lookup, which could block. IPv6
    // addresses get brackets to set their colons apart from the text around them.
    getnameinfo(address, size, name, sizeof name, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    const bool v6 = address->sa_family == AF_INET6;
    return (v6 ? "[" : "") + std::string(name) + (v6 ? "]" : "") + " port " + service;
}

// Waits for events on fd, or for cancelFd to become readable, until the
// deadline. 1: fd is ready; 0: the deadline passed; -1: cancelled.
int WaitUntil(int fd, short events, int cancelFd, Clock::time_point deadline) {
    for (;;) {
        // Rounding up matters for the last fraction: with 0.4 ms left poll gets 1 ms, where
        // rounding down would give 0 and make the loop spin. The time left is worked out anew on
        // each pass, so interrupted waits do not extend the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int ready = poll(watched, cancelFd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        // Cancelling is tested first, so it wins when both descriptors are ready.
        if (cancelFd >= 0 && watched[1].revents) return -1;
        if (ready > 0) return 1;
        if (left <= 0) return 0;
    }
}

void AddReason(kova::ConnectOutcome& outcome, NWNInterface::Failure failure, const std::string& why) {
    // The failure code is that of the latest attempt, while the message collects the reasons of
    // all attempts, separated by semicolons.
    outcome.failure = failure;
    if (!outcome.message.empty()) outcome.message += "; ";
    outcome.message += why;
}

// What a lookup leaves for whoever still wants it: shared by the waiting
// thread and the lookup's thread, freed by the last of them to let go.
struct LookupResult {
    std::mutex mutex;
    bool done = false;
    int status = 0;
    int error = 0;  // errno of the lookup's thread, for EAI_SYSTEM
    kova::AddressList addresses;
    UniqueFd ready{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // Starts at 1 for the hold that the creating thread takes; LookUp adds one for the lookup's
    // thread.
    std::atomic<int> holders{1};

    void Release() {
        // Acquire-release order makes the other holder's writes visible before the last one
        // deletes the object.
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

struct LookupReleaser {
    void operator()(LookupResult* result) const { result->Release(); }
};
using LookupHold = std::unique_ptr<LookupResult, LookupReleaser>;

addrinfo LookupHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return hints;
}

// Ends the connection's thread and closes the socket. Used by Disconnect and
// by the destructor, which must not call a virtual.
void StopConnection(NWNWire& wire) {
    // The flag is set before the wake-up, because the listener tests it after being woken; the
    // other way round it could go back to sleep without seeing it.
    wire.stopping = true;
    if (wire.wake) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wire.wake.Get(), &one, sizeof one);
    }
    if (wire.socket) shutdown(wire.socket.Get(), SHUT_RDWR);
    // A thread cannot join itself, so a call from the listener leaves the thread joinable and
    // skips the clean-up below.
    if (wire.thread.joinable() && wire.thread.get_id() != std::this_thread::get_id()) wire.thread.join();
    // The descriptors are closed only once no listener can be using them; closed earlier, their
    // numbers could be given to other files while the thread still polls them.
    if (!wire.thread.joinable()) {
        wire.socket.Reset();
        wire.wake.Reset();
        wire.stopping = false;
    }
    wire.listening = false;
    const std::lock_guard<std::mutex> lock(wire.mutex);
    // Unsent speech is dropped, but received records and the failure reason stay readable after
    // the connection has ended.
    wire.outgoing.clear();
}

// Records why the connection ended, unless a reason is already known.
void EndConnection(NWNWire& wire, NWNInterface::Failure failure, const std::string& why) {
    const std::lock_guard<std::mutex> lock(wire.mutex);
    if (wire.failure != NWNInterface::NoFailure) return;
    wire.failure = failure;
    wire.message = why;
}

}  // namespace

// Runs getaddrinfo on a detached thread, because that call can neither be cancelled nor given a
// deadline. The caller waits on an eventfd instead and may leave early; the shared result then
// lives until the lookup's thread lets go of it too.
AddressList LookUp(const char* host, int port, int timeoutMs, int cancelFd, ConnectOutcome& outcome) {
    const std::string service = std::to_string(port);
    const std::string name = host;
    addrinfo* found = nullptr;

    // Addresses written as numbers need no resolver and no thread.
    const addrinfo numeric = LookupHints(AI_NUMERICHOST);
    if (getaddrinfo(host, service.c_str(), &numeric, &found) == 0 && found) return AddressList(found);

    const LookupHold result(new LookupResult);
    if (!result->ready) {
        AddReason(outcome, NWNInterface::OtherFailure,
                  std::string("cannot look up '") + name + "': " + std::strerror(errno));
        return nullptr;
    }
    try {
        // The second holder is counted before the thread exists. If starting the thread throws,
        // the hold made for it gives that count back, and the caller's own hold frees the result
        // on return.
        result->holders.fetch_add(1, std::memory_order_relaxed);
        LookupHold forLookup(result.get());
        std::thread([shared = std::move(forLookup), name, service]() mutable {
            const LookupHold result = std::move(shared);
            const addrinfo hints = LookupHints(0);
            addrinfo* list = nullptr;
            const int status = getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
            // errno is saved at once, before a later call can change it.
            const int error = errno;
            // Declared after the hold, the lock is released before it, so the mutex is never
            // destroyed while locked. The same order applies to the waiting thread below.
            const std::lock_guard<std::mutex> lock(result->mutex);
            result->status = status;
            result->error = error;
            result->addresses.reset(list);
            result->done = true;
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(result->ready.Get(), &one, sizeof one);
        }).detach();
    } catch (const std::system_error& error) {
        AddReason(outcome, NWNInterface::OtherFailure, "cannot look up '" + name + "': " + error.what());
        return nullptr;
    }

    const int waited =
        WaitUntil(result->ready.Get(), POLLIN, cancelFd, Clock::now() + std::chrono::milliseconds(timeoutMs));
    if (waited < 0) {
        AddReason(outcome, NWNInterface::Cancelled, "stopped while looking up '" + name + "'");
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(result->mutex);
    // The done flag decides rather than the wait's return value, so an answer that arrives between
    // the deadline and the lock is still used.
    if (!result->done) {
        AddReason(outcome, NWNInterface::TimedOut, "looking up '" + name + "' took longer than " + Seconds(timeoutMs));
        return nullptr;
    }
    switch (result->status) {
        case 0:
            // A successful lookup with an empty list is reported in the same way as an unknown
            // host.
            if (result->addresses) return std::move(result->addresses);
            [[fallthrough]];
        case EAI_NONAME:
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            AddReason(outcome, NWNInterface::NoSuchHost, "no such host '" + name + "'");
            return nullptr;
        case EAI_SYSTEM:
            AddReason(outcome, NWNInterface::OtherFailure,
                      "cannot look up '" + name + "': " + std::strerror(result->error));
            return nullptr;
        default:
            AddReason(outcome, NWNInterface::OtherFailure,
                      "cannot look up '" + name + "': " + gai_strerror(result->status));
            return nullptr;
    }
}

// Tries the addresses in list order and returns the first socket that connects. The timeout
// applies to each address separately: three silent ones at 2000 ms can take about 6 s. Cancelling
// ends the whole search, while other failures move on to the next address.
ConnectOutcome ConnectToAny(const addrinfo* addresses, int timeoutMs, int cancelFd) {
    ConnectOutcome outcome;
    for (const addrinfo* a = addresses; a; a = a->ai_next) {
        const std::string where = AddressText(a->ai_addr, a->ai_addrlen);
        UniqueFd fd(socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd) {
            AddReason(outcome, NWNInterface::OtherFailure, where + ": " + std::strerror(errno));
            continue;
        }
        int error = 0;
        if (connect(fd.Get(), a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            // A non-blocking connect normally reports that it is in progress; the socket turns
            // writable when the attempt ends, whether it worked or not.
            if (error == EINPROGRESS) {
                const int waited =
                    WaitUntil(fd.Get(), POLLOUT, cancelFd, Clock::now() + std::chrono::milliseconds(timeoutMs));
                if (waited < 0) {
                    AddReason(outcome, NWNInterface::Cancelled, "stopped while connecting to " + where);
                    return outcome;
                }
                if (waited == 0) {
                    AddReason(outcome, NWNInterface::TimedOut, where + " did not answer within " + Seconds(timeoutMs));
                    continue;
                }
                socklen_t size = sizeof error;
                // Being writable does not prove success, so the attempt's real result is read from
                // SO_ERROR.
                if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            }
        }
        if (error == 0) {
            outcome.socket = std::move(fd);
            // Reasons left by addresses that failed earlier no longer matter once one has
            // connected.
            outcome.failure = NWNInterface::NoFailure;
            outcome.message.clear();
            return outcome;
        }
        if (error == ECONNREFUSED)
            AddReason(outcome, NWNInterface::Refused, where + " refused the connection");
        else if (error == ETIMEDOUT)
            AddReason(outcome, NWNInterface::TimedOut, where + " did not answer");
        else
            AddReason(outcome, NWNInterface::OtherFailure, where + ": " + std::strerror(error));
    }
    // Each failed attempt adds a reason, so an empty message here means that the list had no
    // entries.
    if (outcome.message.empty()) AddReason(outcome, NWNInterface::NoSuchHost, "no address to try");
    return outcome;
}

// Takes over a connected socket and starts the listener on it. The previous thread must have been
// joined, since assigning to a joinable std::thread terminates the process; ConnectInternal sees
// to that by disconnecting first.
bool NWNWire::Start(NWNInterface& link, UniqueFd connected) {
    UniqueFd wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Speech meant for an earlier connection must not reach the new host. Records already
        // received stay queued for GetInfo.
        outgoing.clear();
        failure = NWNInterface::NoFailure;
        message.clear();
        if (!wakeUp) {
            failure = NWNInterface::OtherFailure;
            message = std::string("cannot start the connection: ") + std::strerror(errno);
            return false;
        }
    }
    socket = std::move(connected);
    wake = std::move(wakeUp);
    length = 0;
    midLine = false;
    // Set before the thread starts: a listener that ends at once clears the flag, and setting it
    // afterwards would undo that.
    listening = true;
    try {
        thread = std::thread([this, &link] {
            link.RunListener();
            shutdown(socket.Get(), SHUT_RDWR);  // the peer learns at once
            listening = false;
        });
    } catch (const std::system_error& error) {
        listening = false;
        EndConnection(*this, NWNInterface::OtherFailure, std::string("cannot start the connection: ") + error.what());
        return false;
    }
    return true;
}

NWNInterface* NWNInterface::GetInstance() {
    if (!_singleton) _singleton = new (std::nothrow) NWNInterface;
    return _singleton;
}

GameInterface::Result NWNInterface::ReleaseAllInstances() {
    delete _singleton;
    _singleton = nullptr;
    return Ok;
}

NWNInterface::NWNInterface() : host(kDefaultHost), port(kDefaultPort), wire(std::make_unique<kova::NWNWire>()) {}

// The queued records go with the wire.
NWNInterface::~NWNInterface() { StopConnection(*wire); }

GameInterface::Result NWNInterface::Connect() {
    if (ConnectInternal() == Ok) return Ok;
    // Releases a socket that Start took before its thread failed to start. The failure reason
    // survives, so LastFailure and FailureMessage still explain the result.
    Disconnect();
    return ConnectFailed;
}

GameInterface::Result NWNInterface::Connect(char* newHost, int newPort) {
    // Only the pointer is stored, so the string must stay valid for as long as Connect may be
    // called again.
    host = newHost;
    port = newPort;
    return Connect();
}

GameInterface::Result NWNInterface::ConnectInternal() {
    // A second connection would overwrite the first one's thread and socket.
    if (wire->socket || wire->thread.joinable()) Disconnect();
    kova::ConnectOutcome outcome;
    if (!host || port < 1 || port > 65535) {
        AddReason(outcome, OtherFailure, "port " + std::to_string(port) + " is not between 1 and 65535");
    } else {
        const kova::AddressList addresses = kova::LookUp(host, port, wire->connectTimeoutMs, wire->cancelFd, outcome);
        if (addresses) outcome = kova::ConnectToAny(addresses.get(), wire->connectTimeoutMs, wire->cancelFd);
    }
    if (outcome.failure != NoFailure) {
        const std::lock_guard<std::mutex> lock(wire->mutex);
        wire->failure = outcome.failure;
        wire->message = "cannot connect to " + std::string(host ? host : "") + " port " + std::to_string(port) + ": " +
                        outcome.message;
        return ConnectFailed;
    }
    return wire->Start(*this, std::move(outcome.socket)) ? Ok : ConnectFailed;
}

GameInterface::Result NWNInterface::Disconnect() {
    StopConnection(*wire);
    return Ok;
}

// Stays true after the host has hung up, until Disconnect closes the socket; IsListening tells
// whether the listener is still running.
bool NWNInterface::IsConnected() { return static_cast<bool>(wire->socket); }

bool NWNInterface::IsListening() const { return wire->listening; }

NWNInterface::Failure NWNInterface::LastFailure() const {
    const std::lock_guard<std::mutex> lock(wire->mutex);
    return wire->failure;
}

std::string NWNInterface::FailureMessage() const {
    const std::lock_guard<std::mutex> lock(wire->mutex);
    return wire->message;
}

// The limit is at least 1 ms and applies to the name lookup and then to each address tried.
void NWNInterface::SetConnectTimeout(int milliseconds) { wire->connectTimeoutMs = std::max(milliseconds, 1); }

// A negative descriptor turns cancelling off. The waits poll it without reading from it, so once
// readable it also cancels later attempts until its owner drains it.
void NWNInterface::SetCancelDescriptor(int descriptor) { wire->cancelFd = descriptor; }

uint64_t NWNInterface::DroppedEvents() const { return wire->dropped.load(std::memory_order_relaxed); }

// Never waits for the host: an empty queue gives NoInfo. A returned record belongs to the caller,
// and queued records can still be fetched after the connection has ended.
GameInterface::Result NWNInterface::GetInfo(GameInfo** out) {
    const std::lock_guard<std::mutex> lock(wire->mutex);
    if (wire->incoming.empty()) {
        *out = nullptr;
        return NoInfo;
    }
    *out = wire->incoming.front().info.release();
    wire->incoming.pop_front();
    return Ok;
}

GameInterface::Result NWNInterface::PostInfo(const GameInfo* info) {
    if (!info) return Ok;
    // The echo is queued before the connection is checked, so the agent's own speech comes back
    // through GetInfo even when the host cannot be reached.
    if (kova::IsNonEmpty(*info)) {
        kova::OwnedGameInfo echo(kova::NewGameInfo());
        kova::CopySpeech(*echo, *info);
        wire->Push(std::move(echo), true);
    }
    if (!info->hasSpeech) return Ok;

    // Room for the 7 characters of the command, the emote, a '#', the utterance and the newline.
    // No NUL is stored, as the text is appended by length.
    char speak[7 + kMaxLine + 1 + kMaxLine + 1];
    std::memcpy(speak, "speak!#", 7);
    size_t n = 7;
    // The emote "says" is sent as an empty field: with the text "hi" the line is "speak!##hi",
    // while "smiles" gives "speak!#smiles#hi".
    if (std::strncmp(info->emote, "says", sizeof info->emote) != 0) n = AppendField(speak, n, info->emote, false);
    speak[n++] = '#';
    n = AppendField(speak, n, info->utterance, true);
    speak[n++] = '\n';

    if (!wire->listening) return Disconnected;
    {
        const std::lock_guard<std::mutex> lock(wire->mutex);
        // A host that stops reading would let the outgoing text grow without end. Past the limit
        // this line is discarded and the listener is told to stop.
        if (wire->outgoing.size() + n > kMaxUnsent) {
            if (wire->failure == NoFailure) {
                wire->failure = NotReading;
                wire->message = "the game host stopped reading: " + std::to_string(wire->outgoing.size()) +
                                " bytes of speech are still unsent; the connection is closed";
            }
            wire->stopping = true;
        } else {
            wire->outgoing.append(speak, n);
        }
    }
    // The listener may be asleep in a poll that does not watch for writability, so it has to be
    // woken to notice the new text or the stop flag.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wire->wake.Get(), &one, sizeof one);
    return wire->stopping ? Disconnected : Ok;
}

// Wraps the two texts in a temporary record and posts it, so the speech is echoed and sent just
// like any other. The speaker stays empty because the speak line has no field for it.
GameInterface::Result NWNInterface::PostSpeakCommand(char* emote, char* text) {
    GameInfo* info = kova::NewGameInfo();
    info->hasSpeech = 1;
    kova::StoreText(info->speaker, "");
    kova::StoreText(info->emote, emote);
    kova::StoreText(info->utterance, text);
    const Result result = PostInfo(info);
    kova::ReleaseGameInfo(info);
    return result;
}

// The body of the listener thread. Each pass waits for the socket or a wake-up, then reads what
// has arrived, then sends what is queued. It returns on a stop request or a lasting socket error,
// and leaves closing the descriptors to StopConnection.
void NWNInterface::RunListener() {
    NWNWire& w = *wire;
    const int socket = w.socket.Get();
    char block[16 * 1024];
    while (!w.stopping) {
        bool unsent;
        {
            const std::lock_guard<std::mutex> lock(w.mutex);
            unsent = !w.outgoing.empty();
        }
        // Writability is watched only while text is unsent; an idle socket is nearly always
        // writable, and poll would then return at once on every pass.
        pollfd watched[2] = {{socket, static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0},
                             {w.wake.Get(), POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            EndConnection(w, OtherFailure, std::string("waiting for the game host failed: ") + std::strerror(errno));
            return;
        }
        if (watched[1].revents) {
            uint64_t count;
            // Reading resets the eventfd's counter, so any number of wake-ups collapse into one
            // and poll can sleep again.
            [[maybe_unused]] const ssize_t got = read(w.wake.Get(), &count, sizeof count);
        }
        // Tested before the socket is read: after StopConnection's shutdown, recv returns 0, which
        // would look like the host closing the connection.
        if (w.stopping) return;

        // Hang-ups and errors also go through recv, which first delivers data still buffered and
        // then tells how the connection ended.
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t received = recv(socket, block, sizeof block, MSG_DONTWAIT);
            if (received == 0) {
                EndConnection(w, PeerClosed,
                              w.midLine ? "the game host closed the connection in the middle of a line"
                                        : "the game host closed the connection");
                return;
            }
            if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                EndConnection(w, errno == ECONNRESET ? PeerClosed : OtherFailure,
                              std::string("receiving from the game host failed: ") + std::strerror(errno));
                return;
            }
            // The partial line is kept in the wire between passes, so a line split over several
            // blocks is put together again. When recv had nothing to give, received is negative
            // and the loop does not run.
            for (ssize_t i = 0; i < received; ++i) {
                const char c = block[i];
                if (c == '\n') {
                    // The added '#' closes the last field: "speech#Bob#says#hi" becomes
                    // "speech#Bob#says#hi#". Characters beyond kMaxLine are dropped below, so the
                    // buffer needs room for two more, this one and the NUL.
                    w.line[w.length++] = '#';
                    w.line[w.length] = 0;
                    StoreGameInfo(w.line);
                    w.length = 0;
                    w.midLine = false;
                    continue;
                }
                w.midLine = true;
                // A NUL would cut the line short in every field after it.
                if (c != '\r' && c != 0 && w.length < kMaxLine) w.line[w.length++] = c;
            }
        }

        if (watched[0].revents & POLLOUT) {
            const std::lock_guard<std::mutex> lock(w.mutex);
            // MSG_NOSIGNAL turns a closed connection into an EPIPE error; without it the SIGPIPE
            // signal would by default end the process.
            const ssize_t sent = send(socket, w.outgoing.data(), w.outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                // send may take only part of the text; the rest stays queued for the next time the
                // socket is writable.
                w.outgoing.erase(0, static_cast<size_t>(sent));
            } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // The reason is written directly because the mutex is already held here;
                // EndConnection would lock it again and deadlock.
                if (w.failure == NoFailure) {
                    w.failure = (errno == EPIPE || errno == ECONNRESET) ? PeerClosed : OtherFailure;
                    w.message = std::string("sending to the game host failed: ") + std::strerror(errno);
                }
                return;
            }
        }
    }
}

// Cuts the line up in place and queues it as a record. "speech#Bob#says#hi#" gives the speaker
// "Bob", the emote "says" and the utterance "hi"; fields missing at the end become empty texts. An
// event of any other name is still queued, as a record with no flag set.
void NWNInterface::StoreGameInfo(char* line) {
    kova::OwnedGameInfo info(kova::NewGameInfo());
    char* cursor = line;
    const char* const event = NextField(cursor);
    if (std::strncmp(event, "speech", 6) == 0) {
        info->hasSpeech = 1;
        // Each call moves the cursor on by one field, so these three must stay in the order in
        // which the line holds them.
        kova::StoreText(info->speaker, NextField(cursor));
        kova::StoreText(info->emote, NextField(cursor));
        kova::StoreText(info->utterance, NextField(cursor));
    } else if (std::strncmp(event, "attacked-by", 11) == 0) {
        info->hasAttack = 1;
        kova::StoreText(info->attacker, NextField(cursor));
    }
    wire->Push(std::move(info), false);
}

}  // namespace kova
