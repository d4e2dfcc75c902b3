/*
 * Shows and hides the busy panel: begin() sets the wait cursor and paints the caption at once, and
 * end() hides it and restores the cursor. BusyScope pairs the two calls over a scope.
 */
#include "ui/busypanel.h"

#include <QApplication>

BusyPanel::BusyPanel(QWidget *parent) : QLabel(QStringLiteral("正在备份数据库..."), parent)
{
    setObjectName(QStringLiteral("pnl1"));
    setAlignment(Qt::AlignCenter);
    hide();
}

void BusyPanel::begin(const QString &caption)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setText(caption);
    if (m_centred && parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    raise();
    show();
    // Painted now, because the long work that follows keeps queued paint events from running.
    repaint();
    emit begun(caption);
}

void BusyPanel::end()
{
    hide();
    QApplication::restoreOverrideCursor();
    emit ended();
}

BusyScope::BusyScope(BusyPanel *panel, const QString &caption) : m_panel(panel)
{
    if (m_panel)
        m_panel->begin(caption);
}

BusyScope::~BusyScope()
{
    if (m_panel)
        m_panel->end();
}
