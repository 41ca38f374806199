// The application object: runs the chat window modally and ends when it closes.
#ifndef IM_IMAPP_H
#define IM_IMAPP_H

#include <QApplication>

class CIMApp : public QApplication {
public:
    CIMApp(int& argc, char** argv);

    // The dialog font and look the layouts were drawn for; also used by tests
    // and the screenshot tool, so that they see what the player sees.
    static void ApplyLook();

    // Runs the whole game. Returns false: no message loop follows.
    bool InitInstance();
};

#endif
