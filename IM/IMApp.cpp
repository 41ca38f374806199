#include "IMApp.h"

#include <QFont>
#include <QStyleFactory>

#include "IMDialog.h"
#include "Pictures.h"

CIMApp::CIMApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The start-up pages close while the chat window is still hidden; that is
    // not the end of the program.
    setQuitOnLastWindowClosed(false);
    ApplyLook();
}

void CIMApp::ApplyLook() {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    // An 8-point dialog font at 96 dots per inch, the size the dialog units
    // were measured with.
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    QApplication::setFont(font);
    QApplication::setWindowIcon(im::ApplicationIcon());
}

bool CIMApp::InitInstance() {
    CIMDialog dialog;
    dialog.DoModal();
    return false;
}
