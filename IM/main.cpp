#include "IMApp.h"

int main(int argc, char** argv) {
    CIMApp app(argc, argv);
    if (app.InitInstance()) return app.exec();
    return 0;
}
