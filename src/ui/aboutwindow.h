#pragma once

#include <QDialog>

class QTabWidget;

// The about window: logo, version of the running program and a few words on what it does.
// Shown modally by its creator, who also frees it.
class TForm_about final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_about(QWidget *parent = nullptr);

private:
    void createHeader();
    void createPages();

    QTabWidget *m_pages = nullptr;
};
