#pragma once
// What an empty tab of a web card shows: a field for the port of a development server on this
// machine, one button per usual development-server port (lit while it answers), six well-known
// sites, and the hint that any address can be typed above. Every action ends in openRequested
// with the text the card opens; "find servers" asks the card to look for servers again.
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <vector>

class QAbstractButton;
class QLineEdit;

namespace vesk {

class StartPage : public QScrollArea {
    Q_OBJECT
public:
    explicit StartPage(QWidget* parent = nullptr);

    // The ports that answered at the last finished scan, and whether a scan runs.
    void setUp(const QSet<int>& up);
    void setScanning(bool scanning);
    const QSet<int>& up() const { return m_up; }

    QLineEdit* portField() const { return m_port; }
    QAbstractButton* findButton() const { return m_find; }
    QAbstractButton* goButton() const { return m_go; }
    QAbstractButton* portButton(int port) const;
    const std::vector<QAbstractButton*>& quickButtons() const { return m_quick; }
    // Empties the port field (after the card opened an address).
    void clearPort();

Q_SIGNALS:
    void openRequested(const QString& text);
    void findRequested();

private:
    void openPort();

    QSet<int> m_up;
    QLineEdit* m_port = nullptr;
    QAbstractButton* m_find = nullptr;
    QAbstractButton* m_go = nullptr;
    std::vector<std::pair<int, QAbstractButton*>> m_ports;
    std::vector<QAbstractButton*> m_quick;
};

} // namespace vesk
