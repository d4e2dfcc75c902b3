/*
 * Exercises the diary storage functions and the word count against a fresh ledger database for
 * every test slot. init creates a new TestLedger and a second account whose id is kept in m_other,
 * and cleanup destroys the ledger, so no rows carry over between slots. Helpers save entries
 * through saveDiaryEntry, read raw columns straight from note_tab, and flatten heading lists to
 * titles for comparison. Each data-driven slot pairs a _data table with a slot that fetches one
 * row at a time.
 */
#include "testledger.h"

#include "core/wordcount.h"
#include "ledger/diary.h"
#include "storage/database.h"

#include <QtTest>
#include <memory>

// The diary store and the word count, without any window.
class TestDiary : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Saves a new entry, with its date parsed from a "yyyy-MM-dd HH:mm:ss" stamp. Any save error
    // stops the whole run through qFatal, so later checks can rely on the returned noteId naming a
    // stored row. The default content is a minimal RTF group.
    qint64 add(int userId, const QString &when, const QString &title,
               const QByteArray &content = "{\\rtf1 x}")
    {
        DiaryEntry e;
        e.userId = userId;
        e.title = title;
        e.date = QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e.content = content;
        const DiarySaveResult r = saveDiaryEntry(db(), e);
        if (r.error != DiarySaveError::None)
            qFatal("test entry %s refused", qPrintable(title));
        return r.noteId;
    }

    // Reads one column of a row straight from note_tab, without loadDiaryEntry's account check, so
    // a test sees exactly what was stored. The column name is pasted into the SQL and only the id
    // is bound. A missing row gives "no row", so a comparison fails with readable output.
    QString storedText(const char *column, qint64 noteId)
    {
        Statement s(db(),
                    QStringLiteral("select %1 from note_tab where noteID=?").arg(QLatin1String(column)));
        s.bind(1, noteId);
        return s.next() ? s.text(0) : QStringLiteral("no row");
    }

    // Keeps only the titles, so both the order and the filtering of headings can be compared as
    // one QStringList.
    QStringList titles(const QVector<DiaryHeading> &rows)
    {
        QStringList t;
        for (const DiaryHeading &h : rows)
            t << h.title;
        return t;
    }

    std::unique_ptr<TestLedger> m_ledger;
    // Id of the second account from init. The tests write as account 1 and use this id for entries
    // that account 1 must not see.
    int m_other = 0;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // The returned id is stored because later checks compare logid against it instead of
        // assuming a fixed number.
        m_other = m_ledger->addAccount(QStringLiteral("小王"), QString());
    }

    // Destroying the ledger after every slot gives the next slot an empty note_tab.
    void cleanup() { m_ledger.reset(); }

    // The date keeps its time of day, the title its blanks, the content its bytes.
    void storedForm()
    {
        // RTF with escaped bytes checks that the content goes in and out as an opaque blob, byte
        // for byte.
        const QByteArray rtf("{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3}");
        const qint64 id = add(1, QStringLiteral("2009-11-10 14:05:09"), QStringLiteral("  My trip "), rtf);
        Statement s(db(),
                    QStringLiteral("select logid, noteT, noteDate, noteType from note_tab where noteID=?"));
        s.bind(1, id);
        QVERIFY(s.next());
        // logid holds the owning account, which is 1 here.
        QCOMPARE(s.int64(0), 1);
        QCOMPARE(s.text(1), QStringLiteral("  My trip "));
        // noteDate is stored as text that includes seconds, so 14:05:09 survives the round trip.
        QCOMPARE(s.text(2), QStringLiteral("2009-11-10 14:05:09"));
        QCOMPARE(s.blob(QStringLiteral("noteType")), rtf);

        const std::optional<DiaryEntry> loaded = loadDiaryEntry(db(), 1, id);
        QVERIFY(loaded);
        QCOMPARE(loaded->title, QStringLiteral("  My trip "));
        QCOMPARE(loaded->date, QDateTime(QDate(2009, 11, 10), QTime(14, 5, 9)));
        QCOMPARE(loaded->content, rtf);
        // The node text is a two-digit year, month and day followed by the title in parentheses,
        // so 2009-11-10 gives "09-11-10". The blanks around the title are dropped here, although
        // the stored and loaded title keeps them.
        QCOMPARE(diaryNodeText(loaded->date.date(), loaded->title), QStringLiteral("09-11-10(My trip)"));
    }

    void headingsNewestFirstOfOneAccount()
    {
        add(1, QStringLiteral("2009-11-10 08:00:00"), QStringLiteral("b"));
        add(1, QStringLiteral("2010-01-01 23:00:00"), QStringLiteral("c"));
        add(1, QStringLiteral("2001-05-03 12:00:00"), QStringLiteral("a"));
        add(m_other, QStringLiteral("2012-01-01 12:00:00"), QStringLiteral("other"));
        // The three entries were added out of date order and come back newest first. The list
        // holds only account 1's entries, so the other account's 2012 entry is absent even though
        // it is the newest.
        const QVector<DiaryHeading> mine = diaryHeadings(db(), 1);
        QCOMPARE(titles(mine), QStringList({"c", "b", "a"}));
        QCOMPARE(mine[0].date, QDate(2010, 1, 1));
        // stored keeps the raw noteDate text, time included, while date keeps only the day.
        QCOMPARE(mine[0].stored, QStringLiteral("2010-01-01 23:00:00"));
        QCOMPARE(titles(diaryHeadings(db(), m_other)), QStringList({"other"}));
    }

    void oneEntryADay_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("existingOwner");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("updateExisting");
        QTest::addColumn<bool>("refused");

        // Columns are: the existing entry's stamp, its owner (1 is account 1, anything else is
        // m_other), the stamp being saved, whether the save rewrites the existing entry, and
        // whether DayTaken is expected. The first row shows that the check compares calendar days:
        // 08:00 and 23:59:59 clash. The second row shows that 23:59:59 and 00:00:00 of the next
        // day do not clash.
        QTest::newRow("new on a taken day, other time")
            << "2009-11-10 08:00:00" << 1 << "2009-11-10 23:59:59" << false << true;
        QTest::newRow("new on the next day")
            << "2009-11-10 23:59:59" << 1 << "2009-11-11 00:00:00" << false << false;
        QTest::newRow("new on the day of another account")
            << "2009-11-10 08:00:00" << 2 << "2009-11-10 09:00:00" << false << false;
        QTest::newRow("existing on its own day")
            << "2009-11-10 08:00:00" << 1 << "2009-11-10 20:00:00" << true << false;
    }

    void oneEntryADay()
    {
        QFETCH(QString, existing);
        QFETCH(int, existingOwner);
        QFETCH(QString, saved);
        QFETCH(bool, updateExisting);
        QFETCH(bool, refused);
        // An owner of 2 maps to m_other, so the data rows do not depend on the id the second
        // account received.
        const qint64 id = add(existingOwner == 1 ? 1 : m_other, existing, QStringLiteral("first"));
        DiaryEntry e;
        // noteId 0 asks for a new row. The existing id asks for an update, which must not count
        // the entry's own day as taken.
        e.noteId = updateExisting ? id : 0;
        e.userId = 1;
        e.title = QStringLiteral("second");
        e.date = QDateTime::fromString(saved, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const DiarySaveResult r = saveDiaryEntry(db(), e);
        QCOMPARE(r.error, refused ? DiarySaveError::DayTaken : DiarySaveError::None);
        // A refusal stores nothing and an update rewrites in place, so both leave one row; only an
        // accepted new entry makes two.
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from note_tab")),
                 updateExisting || refused ? 1 : 2);
        if (updateExisting)
            QCOMPARE(storedText("noteDate", id), saved);
    }

    // Moving an entry onto another entry's day is refused and stores nothing.
    void movingOntoATakenDayChangesNothing()
    {
        add(1, QStringLiteral("2009-11-10 08:00:00"), QStringLiteral("a"));
        const qint64 b = add(1, QStringLiteral("2009-11-12 08:00:00"), QStringLiteral("b"));
        // The loaded entry keeps noteId b, so the save below is an update of b, not a new row.
        DiaryEntry e = *loadDiaryEntry(db(), 1, b);
        e.date = QDateTime(QDate(2009, 11, 10), QTime(21, 0));
        e.title = QStringLiteral("changed");
        QCOMPARE(saveDiaryEntry(db(), e).error, DiarySaveError::DayTaken);
        QCOMPARE(storedText("noteDate", b), QStringLiteral("2009-11-12 08:00:00"));
        QCOMPARE(storedText("noteT", b), QStringLiteral("b"));
        // The optional last argument leaves one note out of the check. b's own day counts as taken
        // unless b itself is excluded.
        QVERIFY(diaryDayTaken(db(), 1, QDate(2009, 11, 12)));
        QVERIFY(!diaryDayTaken(db(), 1, QDate(2009, 11, 12), b));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("error");

        // The int column carries the expected DiarySaveError. A title that is empty or blanks only
        // is refused. The length limit is counted in QChars: 50 CJK characters pass, while 51
        // ASCII letters give TitleTooLong.
        QTest::newRow("empty") << QString() << int(DiarySaveError::EmptyTitle);
        QTest::newRow("blanks only") << QStringLiteral("   ") << int(DiarySaveError::EmptyTitle);
        QTest::newRow("50 Chinese characters") << QString(50, QChar(0x65E5)) << int(DiarySaveError::None);
        QTest::newRow("51 characters") << QString(51, QLatin1Char('a')) << int(DiarySaveError::TitleTooLong);
        QTest::newRow("quotes") << QStringLiteral("it's \"ok\"") << int(DiarySaveError::None);
        // Quotes, LIKE wildcards and SQL text are all expected back verbatim in noteT.
        QTest::newRow("wildcards and SQL")
            << QStringLiteral("100%_'; drop table note_tab; --") << int(DiarySaveError::None);
    }

    void titles()
    {
        QFETCH(QString, title);
        QFETCH(int, error);
        DiaryEntry e;
        e.userId = 1;
        e.title = title;
        e.date = QDateTime(QDate(2009, 11, 10), QTime(8, 0));
        const DiarySaveResult r = saveDiaryEntry(db(), e);
        QCOMPARE(int(r.error), error);
        // On success the title must be stored unchanged, blanks included. On refusal note_tab must
        // stay empty.
        if (r.error == DiarySaveError::None)
            QCOMPARE(storedText("noteT", r.noteId), title);
        else
            QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from note_tab")), 0);
    }

    // Another account's entry can be neither read, nor rewritten, nor deleted.
    void otherAccountsEntriesAreOutOfReach()
    {
        // m_other owns the entry, and account 1 then tries to read, rewrite and delete it by its
        // id.
        const qint64 theirs = add(m_other, QStringLiteral("2009-11-10 08:00:00"), QStringLiteral("theirs"));
        QVERIFY(!loadDiaryEntry(db(), 1, theirs));
        DiaryEntry e;
        e.noteId = theirs;
        e.userId = 1;
        e.title = QStringLiteral("mine now");
        e.date = QDateTime(QDate(2011, 1, 1), QTime(8, 0));
        // An update aimed at another account's note reports Missing, the same answer as for an id
        // that does not exist.
        QCOMPARE(saveDiaryEntry(db(), e).error, DiarySaveError::Missing);
        QVERIFY(!deleteDiaryEntry(db(), 1, theirs));
        QCOMPARE(storedText("noteT", theirs), QStringLiteral("theirs"));
        // This scalarInt overload binds the listed value to the ? placeholder.
        QCOMPARE(scalarInt(db(), QStringLiteral("select logid from note_tab where noteID=?"), {theirs}),
                 m_other);
        // The owner can still delete the note, which shows the earlier refusals came from the
        // account check.
        QVERIFY(deleteDiaryEntry(db(), m_other, theirs));
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from note_tab")), 0);
    }

    void searchByDay()
    {
        add(1, QStringLiteral("2009-11-10 23:59:59"), QStringLiteral("late"));
        add(1, QStringLiteral("2009-11-11 00:00:00"), QStringLiteral("next"));
        add(m_other, QStringLiteral("2009-11-10 12:00:00"), QStringLiteral("other"));
        // Inserted raw, without saveDiaryEntry, so noteDate holds a date with no time part.
        db().execute(QStringLiteral(
            "insert into note_tab (logid, noteT, noteDate) values (1, 'no time', '2009-11-12')"));
        // The search covers [day, next day). The 23:59:59 entry is found, the next day's 00:00:00
        // entry is not, and the other account's entry on the same day is not.
        QCOMPARE(titles(findDiaryByDay(db(), 1, QDate(2009, 11, 10))), QStringList({"late"}));
        const QVector<DiaryHeading> legacy = findDiaryByDay(db(), 1, QDate(2009, 11, 12));
        QCOMPARE(titles(legacy), QStringList({"no time"}));
        // The heading date is also parsed from a stored string that has no time.
        QCOMPARE(legacy[0].date, QDate(2009, 11, 12));
        QVERIFY(findDiaryByDay(db(), 1, QDate(2009, 11, 9)).isEmpty());

        // SQLite's explain query plan describes how this range query would run, and the last
        // column of each row holds the detail text. The check asks for an index search on
        // ix_diary_headings that covers every selected column, so the day search never scans the
        // table.
        Statement plan(db(), QStringLiteral("explain query plan select noteID, noteDate, noteT from note_tab"
                                            " where logid=? and noteDate>=? and noteDate<?"));
        QString text;
        while (plan.next())
            text += plan.text(plan.columnCount() - 1);
        QVERIFY2(text.contains(QLatin1String("SEARCH")) &&
                     text.contains(QLatin1String("COVERING INDEX ix_diary_headings")),
                 qPrintable(text));
    }

    void searchByTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");

        // Results come back in date order, oldest first, which matches insertion order here. An
        // empty text matches every title of the account. Matching is LIKE-style: ASCII letters
        // ignore case, _ stands for one character (so "a_c" also finds "abc"), % stands for any
        // run of text, and a single quote is matched as plain text.
        QTest::newRow("empty box lists all")
            << QString() << QStringList({"abc", "a_c x", "it's", "100% fun", "旅行日记"});
        QTest::newRow("part of a title") << QStringLiteral("行日") << QStringList({"旅行日记"});
        QTest::newRow("ASCII letters ignore case") << QStringLiteral("ABC") << QStringList({"abc"});
        QTest::newRow("underscore is one character")
            << QStringLiteral("a_c") << QStringList({"abc", "a_c x"});
        QTest::newRow("percent is any text") << QStringLiteral("1%n") << QStringList({"100% fun"});
        QTest::newRow("single quote") << QStringLiteral("'") << QStringList({"it's"});
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList();
    }

    void searchByTitle()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        int day = 1;
        // The titles get consecutive days 01 to 05; arg pads the day to two digits with '0'.
        for (const char *t : {"abc", "a_c x", "it's", "100% fun", "旅行日记"})
            add(1, QStringLiteral("2009-11-%1 08:00:00").arg(day++, 2, 10, QLatin1Char('0')),
                QString::fromUtf8(t));
        // This title contains "abc" but belongs to m_other, so it must never be among the results.
        add(m_other, QStringLiteral("2009-11-20 08:00:00"), QStringLiteral("abc of another"));
        QCOMPARE(titles(findDiaryByTitle(db(), 1, text)), found);
    }

    void countWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("message");

        // The message has three parts separated by \r, and a part is left blank when its count is
        // zero, as with no letters in the three-Chinese row. Blanks, tabs and line breaks count
        // nothing. As the row names say, counting goes through the GBK form: a pair whose second
        // byte is ASCII counts as one letter, and a character with no GBK form counts as one
        // letter. The line count is passed in, not computed from the text.
        QTest::newRow("letters and digits")
            << QStringLiteral("abc 123") << 1 << QStringLiteral("数字与英文：6\r\r行数：      1");
        QTest::newRow("two Chinese and x")
            << QStringLiteral("你好x") << 1 << QStringLiteral("数字与英文：1\r中文个数：  2\r行数：      1");
        QTest::newRow("three Chinese")
            << QStringLiteral("你好吗") << 1 << QStringLiteral("\r中文个数：  3\r行数：      1");
        QTest::newRow("empty editor") << QString() << 1 << QStringLiteral("\r\r行数：      1");
        QTest::newRow("GBK pair with an ASCII second byte")
            << QStringLiteral("說") << 1 << QStringLiteral("数字与英文：1\r中文个数：  0\r行数：      1");
        QTest::newRow("full-width punctuation is Chinese")
            << QStringLiteral("，。") << 1 << QStringLiteral("\r中文个数：  2\r行数：      1");
        QTest::newRow("blanks, tabs and breaks count nothing")
            << QStringLiteral("a \tb\nc") << 3 << QStringLiteral("数字与英文：3\r\r行数：      3");
        QTest::newRow("no GBK form counts as one letter")
            << QStringLiteral("😀") << 1 << QStringLiteral("数字与英文：1\r\r行数：      1");
    }

    void countWords()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, message);
        // lines is given by the caller and echoed in the last part of the message.
        QCOMPARE(CountWords(text, lines), message);
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDiary)
#include "tst_diary.moc"
