// The game-host link: a TCP client that receives one line per game event on a
// listener thread of its own, queues the events for the engine and sends the
// character's lines back as speak commands.
#ifndef KOVA_NWNINTERFACE_H
#define KOVA_NWNINTERFACE_H

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <kova/Export.h>
#include <kova/GameInterface.h>

class KOVA_API NWNInterface : public GameInterface {
public:
    static NWNInterface* GetInstance();
    // Disconnects and destroys the instance if there is one; always Ok.
    static Result ReleaseAllInstances();

    // Opens the connection to host:port and starts the listener; on failure
    // closes whatever was opened and returns ConnectFailed. Connecting while
    // connected drops the old connection first.
    Result Connect() override;
    // Shuts the socket down, waits for the listener to end, closes the socket.
    Result Disconnect() override;
    // True while a socket is held, also after the peer has gone.
    bool IsConnected() override;
    // Queues a non-empty record's speech at the front of the queue as the echo,
    // then sends it as a speak command; Disconnected if the send fails.
    Result PostInfo(const GameInfo* info) override;
    // The oldest queued record (ownership passes to the caller), else NoInfo.
    Result GetInfo(GameInfo** info) override;

    // Slot 6. The host text is not copied and must outlive the link.
    virtual Result Connect(char* host, int port);
    // Slot 7: posts a speech record with an empty speaker.
    virtual Result PostSpeakCommand(char* emote, char* text);
    // Slot 8: the listener thread's body; returns when a receive fails.
    virtual void RunListener();

    // False once the listener has ended (the peer closed the connection or a
    // receive failed) or the link was disconnected; IsConnected cannot tell.
    bool IsListening() const;

    static NWNInterface* _singleton;

    static constexpr const char* kDefaultHost = "localhost";
    static constexpr int kDefaultPort = 1890;

protected:
    NWNInterface();
    ~NWNInterface() override;

    // Slot 9: socket, name resolution, connection, listener thread.
    virtual Result ConnectInternal();
    // Slot 10: parses one received line (the listener has appended "#") and
    // queues the record at the back. The line is split in place.
    virtual void StoreGameInfo(char* line);

    const char* host;   // not owned
    int port;

    static int listenerSocket;                 // -1 when there is none
    static std::mutex gameInfoMutex;           // guards incoming
    static std::thread* listenerThread;        // null when there is none
    static std::deque<GameInfo*> incoming;     // owned records, oldest at the front
    static char* tokenCursor;                  // the field splitter's position; listener thread only
    static std::atomic<bool> listening;
};

#endif
