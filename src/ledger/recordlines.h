#pragma once

#include "core/money.h"

#include <QDate>
#include <QString>
#include <QVector>

// One entry of the record report and its export: the entry joined to its item.
struct RecordLine
{
    QDate mdate;
    QString sname; // the item's current name
    Money je;
    QString bz;
    int y = 0;
    int m = 0;
};

using RecordLines = QVector<RecordLine>;
