/*
 * Stores and reads an account's diary entries in note_tab, and every statement filters on logid so
 * one account never reads or changes another's rows. Dates are kept as "yyyy-MM-dd HH:mm:ss" text.
 * Day lookups compare that text against the day's ISO bounds, and headings parse only the day, by
 * hand. saveDiaryEntry checks the title first. Then, inside one transaction, it applies the
 * one-entry-a-day rule and inserts or updates; any refusal returns before commit.
 */
#include "ledger/diary.h"

#include "storage/database.h"

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString storedDate(const QDateTime &when)
{
    return when.toString(kDateTimeFormat);
}

// The day of a stored date, read by hand: QDateTime::fromString costs more than the rest of
// building the diary tree.
QDate dayOf(const QString &stored)
{
    // Reads `length` decimal digits starting at `from`. For "2009-11-10 08:30:00",
    // number(0,4)=2009, number(5,2)=11 and number(8,2)=10. A non-digit gives -1, which QDate
    // rejects as a month or day.
    auto number = [&stored](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = stored[i].unicode();
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    // The length and dash checks come before any indexing, so stored[i] never reads past a short
    // text; any other shape gives an invalid date.
    if (stored.size() < 10 || stored[4] != QLatin1Char('-') || stored[7] != QLatin1Char('-'))
        return {};
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

QDateTime dateOf(const QString &stored)
{
    QDateTime when = QDateTime::fromString(stored, kDateTimeFormat);
    // Tries the first ten characters as a bare date at midnight; if that fails too, the result
    // stays invalid.
    if (!when.isValid()) // a date written without its time of day
        when = QDateTime(QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return when;
}

// The day's bounds as texts: every stored date of the day sorts in [start, end), with or
// without its time of day, so the (logid, noteDate) index answers the lookup.
QVariantList dayBounds(const QDate &day)
{
    // For 2009-11-10 the bounds are "2009-11-10" and "2009-11-11". "2009-11-10 08:30:00" sorts
    // after the first, because it shares the prefix and is longer, and before the second.
    return {day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate)};
}

QVector<DiaryHeading> headings(Statement &s)
{
    QVector<DiaryHeading> rows;
    while (s.next())
        rows.append({s.int64(0), dayOf(s.text(1)), s.text(1), s.text(2)});
    return rows;
}

bool dayTaken(Database &db, int userId, const QDate &day, qint64 exceptNoteId)
{
    Statement s(db, QStringLiteral("select 1 from note_tab where logid=? and noteDate>=? and noteDate<?"
                                   " and noteID<>? limit 1"));
    const QVariantList bounds = dayBounds(day);
    s.bind(1, userId).bind(2, bounds[0]).bind(3, bounds[1]).bind(4, exceptNoteId);
    return s.next();
}

} // namespace

QString diaryNodeText(const QDate &date, const QString &title)
{
    // A date of 2009-11-10 with the title " Trip " gives "09-11-10(Trip)".
    return date.toString(QStringLiteral("yy-MM-dd")) + QLatin1Char('(') + title.trimmed() + QLatin1Char(')');
}

QVector<DiaryHeading> diaryHeadings(Database &db, int userId)
{
    Statement s(db, QStringLiteral("select noteID, noteDate, noteT from note_tab where logid=?"
                                   " order by noteDate desc, noteID, noteT"));
    s.bind(1, userId);
    return headings(s);
}

std::optional<DiaryEntry> loadDiaryEntry(Database &db, int userId, qint64 noteId)
{
    Statement s(db, QStringLiteral("select noteID, logid, noteT, noteDate, noteType from note_tab"
                                   " where noteID=? and logid=?"));
    s.bind(1, noteId).bind(2, userId);
    if (!s.next())
        return std::nullopt;
    DiaryEntry e;
    e.noteId = s.int64(0);
    e.userId = int(s.int64(1));
    e.title = s.text(2);
    e.date = dateOf(s.text(3));
    e.content = s.blob(QStringLiteral("noteType"));
    return e;
}

bool diaryDayTaken(Database &db, int userId, const QDate &day, qint64 exceptNoteId)
{
    return dayTaken(db, userId, day, exceptNoteId);
}

DiarySaveResult saveDiaryEntry(Database &db, const DiaryEntry &entry)
{
    if (entry.title.trimmed().isEmpty())
        return {DiarySaveError::EmptyTitle};
    if (entry.title.size() > kDiaryTitleMaxLength)
        return {DiarySaveError::TitleTooLong};
    // Runs before the transaction opens, so a date that cannot be stored is refused without
    // touching the table.
    requireStorableDate(entry.date.date());
    Transaction tx(db);
    // The check runs inside the transaction, so the clash test and the write see the same rows.
    if (dayTaken(db, entry.userId, entry.date.date(), entry.noteId))
        return {DiarySaveError::DayTaken};
    // A null content is stored as an empty byte array rather than NULL.
    const QVariant content = entry.content.isNull() ? QVariant(QByteArray("")) : QVariant(entry.content);
    qint64 id = entry.noteId;
    if (id == 0) {
        db.execute(
            QStringLiteral("insert into note_tab (logid, noteT, noteType, noteDate) values (?, ?, ?, ?)"),
            {entry.userId, entry.title, content, storedDate(entry.date)});
        id = db.lastInsertId();
    } else {
        const int changed = db.execute(QStringLiteral("update note_tab set noteT=?, noteType=?, noteDate=?"
                                                      " where noteID=? and logid=?"),
                                       {entry.title, content, storedDate(entry.date), id, entry.userId});
        // No row changed means the id is gone or belongs to another account; the return leaves the
        // transaction uncommitted.
        if (changed == 0)
            return {DiarySaveError::Missing};
    }
    tx.commit();
    return {DiarySaveError::None, id};
}

bool deleteDiaryEntry(Database &db, int userId, qint64 noteId)
{
    Transaction tx(db);
    const int n =
        db.execute(QStringLiteral("delete from note_tab where noteID=? and logid=?"), {noteId, userId});
    tx.commit();
    return n > 0;
}

QVector<DiaryHeading> findDiaryByDay(Database &db, int userId, const QDate &day)
{
    Statement s(db,
                QStringLiteral("select noteID, noteDate, noteT from note_tab"
                               " where logid=? and noteDate>=? and noteDate<? order by noteDate, noteID"));
    const QVariantList bounds = dayBounds(day);
    s.bind(1, userId).bind(2, bounds[0]).bind(3, bounds[1]);
    return headings(s);
}

QVector<DiaryHeading> findDiaryByTitle(Database &db, int userId, const QString &text)
{
    Statement s(db, QStringLiteral("select noteID, noteDate, noteT from note_tab"
                                   " where logid=? and noteT like ? order by noteDate, noteID"));
    // The text is not escaped, so any '%' or '_' it contains acts as a wildcard.
    s.bind(1, userId).bind(2, QString(QLatin1Char('%') + text + QLatin1Char('%')));
    return headings(s);
}
