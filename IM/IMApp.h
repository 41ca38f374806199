// The application object: runs the chat window modally and ends when it closes.
#ifndef IM_IMAPP_H
#define IM_IMAPP_H

#include <QApplication>
#include <string>

class CIMApp : public QApplication {
public:
    CIMApp(int& argc, char** argv);

    // The dialog font and look the layouts were drawn for; also used by tests
    // and the screenshot tool, so that they see what the player sees.
    static void ApplyLook();

    // Runs the whole game. Returns false: no message loop follows.
    bool InitInstance();

    // --quit-after-start-up: the game ends as soon as the splash offers
    // Start, so that the start-up can be timed over and over.
    bool QuitsAfterStartUp() const { return quitAfterStartUp; }
    // Whether a top-level window has been exposed and painted yet.
    bool FirstWindowShown() const { return firstWindowShown; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool quitAfterStartUp = false;
    std::string contentFolder;  // --content DIR
    bool firstWindowShown = false;
};

#endif
