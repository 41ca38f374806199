#include <kova/NWNInterface.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

NWNInterface* NWNInterface::_singleton = nullptr;
int NWNInterface::listenerSocket = -1;
std::mutex NWNInterface::gameInfoMutex;
std::thread* NWNInterface::listenerThread = nullptr;
std::deque<GameInfo*> NWNInterface::incoming;
char* NWNInterface::tokenCursor = nullptr;
std::atomic<bool> NWNInterface::listening{false};

namespace {

constexpr size_t kMaxLine = 255;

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
        cursor += std::strlen(cursor);
    }
    return field;
}

// Blocking sends may stop short when a signal arrives; the peer having gone
// must show up as a failed send, not as SIGPIPE.
bool SendAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

size_t Append(char* to, size_t at, const char* text) {
    const size_t n = strnlen(text, kMaxLine);
    std::memcpy(to + at, text, n);
    return at + n;
}

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

NWNInterface* NWNInterface::GetInstance() {
    if (!_singleton) _singleton = new (std::nothrow) NWNInterface;
    return _singleton;
}

GameInterface::Result NWNInterface::ReleaseAllInstances() {
    delete _singleton;
    _singleton = nullptr;
    return Ok;
}

NWNInterface::NWNInterface() : host(kDefaultHost), port(kDefaultPort) {}

NWNInterface::~NWNInterface() {
    Disconnect();
    const std::lock_guard<std::mutex> lock(gameInfoMutex);
    for (GameInfo* info : incoming) kova::ReleaseGameInfo(info);
    incoming.clear();
}

GameInterface::Result NWNInterface::Connect() {
    if (ConnectInternal() == Ok) return Ok;
    Disconnect();
    return ConnectFailed;
}

GameInterface::Result NWNInterface::Connect(char* newHost, int newPort) {
    host = newHost;
    port = newPort;
    return Connect();
}

GameInterface::Result NWNInterface::ConnectInternal() {
    // A second listener would overwrite the first one's thread and socket.
    if (listenerSocket >= 0 || listenerThread) Disconnect();
    if (!host || port < 1 || port > 65535) return ConnectFailed;

    listenerSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (listenerSocket < 0) return ConnectFailed;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return ConnectFailed;
    const std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);

    sockaddr_in address{};
    std::memcpy(&address, addresses->ai_addr, sizeof address);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(listenerSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return ConnectFailed;

    listening = true;
    try {
        listenerThread = new std::thread([this] {
            RunListener();
            listening = false;
        });
    } catch (const std::exception&) {
        listening = false;
        return ConnectFailed;
    }
    return Ok;
}

GameInterface::Result NWNInterface::Disconnect() {
    // Shutting down wakes the listener from its receive; the socket is closed
    // only after the listener has ended, so it never receives on a reused number.
    if (listenerSocket >= 0) shutdown(listenerSocket, SHUT_RDWR);
    if (listenerThread && listenerThread->get_id() != std::this_thread::get_id()) {
        listenerThread->join();
        delete listenerThread;
        listenerThread = nullptr;
    }
    if (listenerSocket >= 0) {
        close(listenerSocket);
        listenerSocket = -1;
    }
    listening = false;
    return Ok;
}

bool NWNInterface::IsConnected() { return listenerSocket >= 0; }

bool NWNInterface::IsListening() const { return listening; }

GameInterface::Result NWNInterface::GetInfo(GameInfo** out) {
    const std::lock_guard<std::mutex> lock(gameInfoMutex);
    if (incoming.empty()) {
        *out = nullptr;
        return NoInfo;
    }
    *out = incoming.front();
    incoming.pop_front();
    return Ok;
}

GameInterface::Result NWNInterface::PostInfo(const GameInfo* info) {
    if (!info) return Ok;
    if (kova::IsNonEmpty(*info)) {
        GameInfo* echo = kova::NewGameInfo();
        kova::CopySpeech(*echo, *info);
        const std::lock_guard<std::mutex> lock(gameInfoMutex);
        incoming.push_front(echo);
    }
    if (!info->hasSpeech) return Ok;

    if (!SendAll(listenerSocket, "speak!#", 7)) return Disconnected;
    char rest[kMaxLine + 1 + kMaxLine + 1];
    size_t n = 0;
    if (std::strncmp(info->emote, "says", sizeof info->emote) != 0) n = Append(rest, n, info->emote);
    rest[n++] = '#';
    n = Append(rest, n, info->utterance);
    rest[n++] = '\n';
    SendAll(listenerSocket, rest, n);
    return Ok;
}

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

void NWNInterface::RunListener() {
    char line[kMaxLine + 2];   // the line, then "#" and a NUL
    size_t length = 0;
    char block[512];
    for (;;) {
        const int socket = listenerSocket;
        if (socket < 0) return;
        const ssize_t received = recv(socket, block, sizeof block, 0);
        if (received == 0) return;
        if (received < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (ssize_t i = 0; i < received; ++i) {
            const char c = block[i];
            if (c == '\n') {
                line[length++] = '#';
                line[length] = 0;
                StoreGameInfo(line);
                length = 0;
            } else if (c != '\r' && length < kMaxLine) {
                line[length++] = c;
            }
        }
    }
}

void NWNInterface::StoreGameInfo(char* line) {
    GameInfo* info = kova::NewGameInfo();
    tokenCursor = line;
    const char* const event = NextField(tokenCursor);
    if (std::strncmp(event, "speech", 6) == 0) {
        info->hasSpeech = 1;
        kova::StoreText(info->speaker, NextField(tokenCursor));
        kova::StoreText(info->emote, NextField(tokenCursor));
        kova::StoreText(info->utterance, NextField(tokenCursor));
    } else if (std::strncmp(event, "attacked-by", 11) == 0) {
        info->hasAttack = 1;
        kova::StoreText(info->attacker, NextField(tokenCursor));
    }
    const std::lock_guard<std::mutex> lock(gameInfoMutex);
    incoming.push_back(info);
}
