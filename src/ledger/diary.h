#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

class Database;

// The longest title note_tab.noteT holds; the title boxes accept no more.
constexpr int kDiaryTitleMaxLength = 50;

// One row of note_tab. The date carries the time of day it was written with; the diary's
// rules (one entry a day, the search by day) look at the day only.
struct DiaryEntry
{
    qint64 noteId = 0; // 0 for an entry not stored yet
    int userId = 0;
    QString title; // as typed, blanks kept
    QDateTime date;
    QByteArray content; // the editor's document as RTF bytes
};

// What the tree and the search list show of an entry (no content).
struct DiaryHeading
{
    qint64 noteId = 0;
    QDate date;
    QString stored; // the date as stored, "yyyy-MM-dd HH:mm:ss"
    QString title;
};

// "09-11-10(title)": the tree's text of an entry, the title without surrounding blanks.
QString diaryNodeText(const QDate &date, const QString &title);

// The account's entries, newest date first, ties by noteID then title.
QVector<DiaryHeading> diaryHeadings(Database &db, int userId);

// One entry of the account; none when it does not exist or belongs to another account.
std::optional<DiaryEntry> loadDiaryEntry(Database &db, int userId, qint64 noteId);

// Whether the account has an entry on `day` other than `exceptNoteId` (0: any entry).
bool diaryDayTaken(Database &db, int userId, const QDate &day, qint64 exceptNoteId = 0);

enum class DiarySaveError {
    None,
    EmptyTitle,   // the title is empty or only blanks
    TitleTooLong, // more than kDiaryTitleMaxLength characters
    DayTaken,     // another entry of the account is on that day
    Missing,      // the entry to update is gone or is not the account's
};

struct DiarySaveResult
{
    DiarySaveError error = DiarySaveError::None;
    qint64 noteId = 0; // the stored entry's noteID when saved
};

// Stores a new entry (noteId 0) or rewrites the account's existing one, after the title
// check and the one-entry-a-day check. The check and the write are one transaction. A date the
// ledger cannot store (invalid, before 1900, after 9999) is refused (DbError) before it.
DiarySaveResult saveDiaryEntry(Database &db, const DiaryEntry &entry);

// Deletes an entry of the account; false when there was none.
bool deleteDiaryEntry(Database &db, int userId, qint64 noteId);

// The account's entries whose date falls on `day`.
QVector<DiaryHeading> findDiaryByDay(Database &db, int userId, const QDate &day);

// The account's entries whose title is LIKE '%' + text + '%': the text is a bound pattern
// whose '%' and '_' keep their wildcard meaning; an empty text matches every entry.
QVector<DiaryHeading> findDiaryByTitle(Database &db, int userId, const QString &text);
