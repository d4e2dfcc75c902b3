#pragma once

#include <QColor>
#include <QFont>
#include <QVariant>

// The look of a money column in every grid: blue, bold, right-aligned. Empty for other roles.
inline QVariant moneyCellStyle(int role)
{
    switch (role) {
    case Qt::ForegroundRole:
        return QColor(Qt::blue);
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}
