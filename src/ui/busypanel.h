#pragma once

#include <QLabel>

// The busy panel (pnl1): a caption over its window, painted at once before long work starts,
// with the wait cursor while it is up. Its owner places and styles it; whoever runs long work
// receives it and calls begin() and end(), or holds a BusyScope.
class BusyPanel final : public QLabel
{
    Q_OBJECT
public:
    explicit BusyPanel(QWidget *parent);

    // Centred over the parent at each begin(); off, the panel stays where its owner put it.
    void setCentred(bool centred) { m_centred = centred; }

    void begin(const QString &caption);
    void end();

signals:
    void begun(const QString &caption);
    void ended();

private:
    bool m_centred = true;
};

// Shows a busy panel for the life of the scope; a null panel shows nothing.
class BusyScope final
{
public:
    BusyScope(BusyPanel *panel, const QString &caption);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    BusyPanel *m_panel;
};
