// The set-up page: the player's and the partner's names, framed by a sentence.
#ifndef IM_SETTINGS_H
#define IM_SETTINGS_H

#include <QString>

#include "BitmapDialog.h"

class QComboBox;
class QLineEdit;

class CSettings : public CBitmapDialog {
public:
    explicit CSettings(QWidget* parent);

    const QString& MyName() const { return myName; }
    const QString& PartnerName() const { return partnerName; }
    // "boyfriend" or "girlfriend", as chosen in the sentence.
    const QString& PartnerRole() const { return partnerRole; }

    // "Play!": the names are read from their boxes.
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QString myName = QStringLiteral("Alice");
    QString partnerName = QStringLiteral("Bob");
    QString partnerRole = QStringLiteral("boyfriend");
    QLineEdit* myNameBox;
    QLineEdit* partnerNameBox;
    QComboBox* mySexList;
    QComboBox* partnerRoleList;
    QComboBox* descriptionList;
    QComboBox* feelingList;
    QPushButton* playButton;
    QPushButton* cancelButton;
};

#endif
