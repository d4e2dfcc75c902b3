#pragma once

#include <QDate>
#include <QString>

// 28, 29, 30 or 31; any month outside 4, 6, 9, 11 and 2 (also 0 or 13) has 31 days.
int DaysInMonth(int year, int month);

// A date the ledger can store and read back as 'yyyy-MM-dd': valid, from 1900-01-01 to 9999-12-31.
bool isStorableDate(const QDate &date);

// "2007-5-3": year, month and day without leading zeros.
QString dateYmdPlain(const QDate &date);
// "2007-05-03": the stored and displayed date form.
QString dateIso(const QDate &date);
// "2007年5月3日".
QString dateChinese(const QDate &date);
