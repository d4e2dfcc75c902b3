#pragma once

#include <QWidget>

class QLabel;

// The splash window shown while the program connects to its ledger (TForm_flash).
class TForm_flash final : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_flash(QWidget *parent = nullptr);

    // Shows the step in progress and paints it at once: start-up does slow work next,
    // before the event loop runs again.
    void setStatus(const QString &text);
    // "Ver:" followed by `version`, painted at once.
    void setVersionText(const QString &version);

private:
    QLabel *m_version = nullptr;
    QLabel *m_status = nullptr;
};
