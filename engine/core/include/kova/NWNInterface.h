// The game-host link: a TCP client with a thread of its own per connection,
// which receives one line per game event, queues the events for the engine and
// sends the character's lines back as speak commands. Nothing the engine's
// thread calls here waits on the peer.
#ifndef KOVA_NWNINTERFACE_H
#define KOVA_NWNINTERFACE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <kova/Export.h>
#include <kova/GameInterface.h>

namespace kova {

struct NWNWire;

// Slots 0 to 4 come from GameInterface and 5 and 6 are its destructor's two
// entries (Itanium C++ ABI); this link's own operations follow from slot 7.
class KOVA_API NWNInterface : public GameInterface {
public:
    static NWNInterface* GetInstance();
    // Disconnects and destroys the instance if there is one; always Ok.
    static Result ReleaseAllInstances();

    // Looks the host up and tries every address it has (IPv4 and IPv6), each
    // for at most the connect timeout, then starts the connection's thread. On
    // failure closes whatever was opened and returns ConnectFailed, with the
    // reason in LastFailure and FailureMessage. Connecting while connected
    // drops the old connection first.
    Result Connect() override;
    // Ends the connection's thread and closes the socket; unsent speech is dropped.
    Result Disconnect() override;
    // True while a socket is held, also after the peer has gone.
    bool IsConnected() override;
    // Queues a non-empty record's speech at the front of the queue as the echo,
    // then queues it to be sent as a speak command. Disconnected when there is
    // no connection, and when the peer has left kMaxUnsent bytes unread: the
    // connection is then closed (LastFailure is NotReading).
    Result PostInfo(const GameInfo* info) override;
    // The oldest queued record (ownership passes to the caller), else NoInfo.
    Result GetInfo(GameInfo** info) override;

    // Slot 7. The host text is not copied and must outlive the link.
    virtual Result Connect(char* host, int port);
    // Slot 8: posts a speech record with an empty speaker.
    virtual Result PostSpeakCommand(char* emote, char* text);
    // Slot 9: the connection thread's body; receives and sends until the
    // connection ends or the link is disconnected.
    virtual void RunListener();

    // False once the connection has ended (the peer closed it, a receive or
    // send failed, the peer stopped reading) or the link was disconnected;
    // IsConnected cannot tell.
    bool IsListening() const;

    // Why the last Connect failed or the last connection ended.
    enum Failure {
        NoFailure = 0,
        NoSuchHost = 1,  // the name has no address
        Refused = 2,     // nothing listens there
        TimedOut = 3,    // no answer within the connect timeout
        Cancelled = 4,   // the cancel descriptor became readable
        PeerClosed = 5,  // the game host closed the connection
        NotReading = 6,  // the game host left kMaxUnsent bytes unread
        OtherFailure = 7,
    };
    Failure LastFailure() const;
    // A sentence that says what failed and why, or "" after a success.
    std::string FailureMessage() const;

    // How long one address may take to answer a connect; at least 1 ms.
    void SetConnectTimeout(int milliseconds);
    // A descriptor that becomes readable when the host wants to stop (for
    // example a signalfd); looking up and connecting give up then. -1 for none.
    void SetCancelDescriptor(int descriptor);
    // Records dropped because the queue was full, since the instance was made.
    uint64_t DroppedEvents() const;

    static NWNInterface* _singleton;

    static constexpr const char* kDefaultHost = "localhost";
    static constexpr int kDefaultPort = 1890;
    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr size_t kMaxLine = 255;          // longer lines are cut
    static constexpr size_t kMaxQueued = 1024;       // records waiting for the engine
    static constexpr size_t kMaxUnsent = 64 * 1024;  // bytes of speech waiting for the peer

protected:
    NWNInterface();
    ~NWNInterface() override;

    // Slot 10: name resolution, connection, the connection's thread.
    virtual Result ConnectInternal();
    // Slot 11: parses one received line (the listener has appended "#") and
    // queues the record at the back. The line is split in place.
    virtual void StoreGameInfo(char* line);

    const char* host;  // not owned
    int port;

    // The connection, its queues and its thread.
    const std::unique_ptr<kova::NWNWire> wire;
};

}  // namespace kova

#endif
