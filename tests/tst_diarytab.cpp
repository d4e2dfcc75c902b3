// The diary tab, the new-entry dialog and the search window, driven by their controls.

#include "core/clock.h"
#include "ledger/diary.h"
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "storage/database.h"
#include "testwindows.h"
#include "ui/diarysearchwindow.h"
#include "ui/diarytab.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// Fixed instant installed through Clock in init. New entries and saves take their time of day from
// it, which is why saved stamps end in 10:20:30.
const QDateTime kNow(QDate(2012, 6, 1), QTime(10, 20, 30));

// Turns plain text into RTF with the project's writer, so seeded notes look like notes the editor
// produced.
QByteArray rtfOf(const QString &text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return writeRtf(doc);
}

// Parses stored RTF back to plain text, so tests compare text instead of RTF bytes.
QString plainOf(const QByteArray &rtf)
{
    QTextDocument doc;
    readRtf(rtf, &doc);
    return doc.toPlainText();
}

// Texts of the children under the single root node, in tree order. The list is empty when the tree
// has no root.
QStringList childTexts(const QTreeWidget *tree)
{
    QStringList texts;
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        texts << root->child(i)->text(0);
    return texts;
}

// Types any text, Chinese too, as key presses that carry it.
void type(QWidget *w, const QString &text)
{
    // Each character is sent as its own key click, with Key_unknown and the character as the event
    // text. The text therefore passes through the widget's key handling, so length limits, undo
    // steps and modification flags apply as they do for a user, unlike setText.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void clickNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // The node is scrolled into view first, because a rect outside the viewport cannot be clicked.
    // The click goes to the viewport, so selection follows the same mouse path as a user's.
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
}

} // namespace

class TestDiaryTab : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Saves a note dated 08:30 on the given day directly through saveDiaryEntry, without the tab,
    // and keeps the returned id without checking for an error.
    qint64 addNote(int user, const QDate &day, const QString &title, const QString &text)
    {
        DiaryEntry e;
        e.userId = user;
        e.title = title;
        e.date = QDateTime(day, QTime(8, 30));
        e.content = rtfOf(text);
        return saveDiaryEntry(db(), e).noteId;
    }

    // Raw column read that ignores the owner, so it also reaches account 2's note.
    QString stored(const char *column, qint64 noteId)
    {
        Statement s(db(),
                    QStringLiteral("select %1 from note_tab where noteID=?").arg(QLatin1String(column)));
        s.bind(1, noteId);
        return s.next() ? s.text(0) : QStringLiteral("no row");
    }

    // Goes through loadDiaryEntry as account 1, so a deleted note and another account's note both
    // give "no row".
    QString storedText(qint64 noteId)
    {
        const std::optional<DiaryEntry> e = loadDiaryEntry(db(), 1, noteId);
        return e ? plainOf(e->content) : QStringLiteral("no row");
    }

    qint64 noteCount() { return scalarInt(db(), QStringLiteral("select count(*) from note_tab")); }

    // Each accessor looks its control up by object name on every call.
    QTreeWidget *tree() { return control<QTreeWidget>(m_tab.get(), "tv1"); }
    // i indexes the root's children in tree order: after a build, 0 is the newest entry, the
    // 2010-01-01 note, and 1 is the 2009-11-10 note.
    QTreeWidgetItem *node(int i) { return tree()->topLevelItem(0)->child(i); }
    QTextEdit *editor() { return control<QTextEdit>(m_tab.get(), "text"); }
    QLineEdit *title() { return control<QLineEdit>(m_tab.get(), "sEdit1"); }
    QDateTimeEdit *picker() { return control<QDateTimeEdit>(m_tab.get(), "dtp2"); }
    void click(const char *name) { clickButton(m_tab.get(), name); }

    // Opens the new-entry dialog with the new-entry button and confirms it with a date and title.
    void startNewEntry(const QDate &day, const QString &newTitle)
    {
        // The callback is registered before the click, because the dialog runs modally inside the
        // click. The callback fills in the dialog and confirms it while it is open.
        whenModal(this, [&](QWidget *dialog) {
            control<QDateTimeEdit>(dialog, "dtp1")->setDate(day);
            type(control<QLineEdit>(dialog, "edt1"), newTitle);
            clickButton(dialog, "sBitBtn1");
        });
        click("btn_new");
    }

    // "Open" means writable text with the title, the picker and the save button enabled. "Closed"
    // means all four are locked.
    void checkOpen(bool open)
    {
        QCOMPARE(editor()->isReadOnly(), !open);
        QCOMPARE(title()->isEnabled(), open);
        QCOMPARE(picker()->isEnabled(), open);
        QCOMPARE(control<QWidget>(m_tab.get(), "btn_save")->isEnabled(), open);
    }

    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;
    std::unique_ptr<DiaryTab> m_tab;
    // Ids of the seeded notes. m_theirs belongs to account 2 and must never appear in the tab.
    qint64 m_trip = 0, m_newYear = 0, m_theirs = 0;

private slots:
    void init()
    {
        // The clock is fixed before the tab exists, so setDateToNow and every later save see kNow.
        Clock::setFixed(kNow);
        m_ledger = std::make_unique<TestLedger>();
        m_ledger->addAccount(QStringLiteral("小王"), QString());
        m_trip = addNote(1, QDate(2009, 11, 10), QStringLiteral("  My trip "), QStringLiteral("西湖 trip"));
        m_newYear = addNote(1, QDate(2010, 1, 1), QStringLiteral("新年"), QStringLiteral("新年快乐"));
        m_theirs = addNote(2, QDate(2011, 5, 5), QStringLiteral("别人的 trip"), QStringLiteral("theirs"));
        // MessageLog records each message box shown and feeds the answers queued in answers. The
        // data rows use 1 for OK and 2 for cancel.
        m_messages = std::make_unique<MessageLog>();
        m_tab = std::make_unique<DiaryTab>(db(), m_ledger->session());
        m_tab->resize(900, 500);
        // The tab is shown so tree clicks and layout-dependent checks such as wrapped line counts
        // have real geometry.
        m_tab->show();
        m_tab->setDateToNow(); // as the main window's first showing does
        m_tab->BuildDiaryTree();
    }

    void cleanup()
    {
        // Teardown runs in reverse order of creation, so the tab goes before the ledger whose
        // database it was given. The clock is reset last.
        m_tab.reset();
        m_messages.reset();
        m_ledger.reset();
        Clock::reset();
    }

    void treeShowsTheAccountsEntriesNewestFirst()
    {
        // There is a single root, expanded, with account 1's headings newest first. No item is
        // current, so the editor is locked, delete (btn1) is disabled and the mode is New.
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("所有日记"));
        QVERIFY(tree()->topLevelItem(0)->isExpanded());
        QCOMPARE(childTexts(tree()), QStringList({"10-01-01(新年)", "09-11-10(My trip)"}));
        QVERIFY(!tree()->currentItem());
        checkOpen(false);
        QVERIFY(!control<QWidget>(m_tab.get(), "btn1")->isEnabled());
        QCOMPARE(m_tab->diaryMode(), DiaryMode::New);
    }

    // Selecting an entry loads it; selecting the root empties and locks the editor.
    void selectingNodes()
    {
        clickNode(tree(), node(1));
        QCOMPARE(title()->text(), QStringLiteral("  My trip "));
        QCOMPARE(picker()->date(), QDate(2009, 11, 10));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("西湖 trip"));
        // Loading must not mark the document modified; otherwise leaving the entry would trigger a
        // save.
        QVERIFY(!editor()->document()->isModified());
        checkOpen(true);
        QVERIFY(control<QWidget>(m_tab.get(), "btn1")->isEnabled());
        QCOMPARE(m_tab->diaryMode(), DiaryMode::Existing);

        // Clicking the root drops the entry, locks the editor, returns to New mode, and shows no
        // message.
        clickNode(tree(), tree()->topLevelItem(0));
        QCOMPARE(title()->text(), QString());
        QCOMPARE(editor()->toPlainText(), QString());
        checkOpen(false);
        QCOMPARE(m_tab->diaryMode(), DiaryMode::New);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void savingAnEntryInItsOwnRow()
    {
        clickNode(tree(), node(1));
        // Moving to the end makes the typed text append.
        editor()->moveCursor(QTextCursor::End);
        type(editor(), QStringLiteral(" again"));
        title()->setText(QStringLiteral("Trip 2"));
        click("btn_save");
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(storedText(m_trip), QStringLiteral("西湖 trip again"));
        QCOMPARE(stored("noteT", m_trip), QStringLiteral("Trip 2"));
        // Loading an entry sets only the picker's date, and its time stays at kNow's from
        // setDateToNow. The save therefore turns 08:30 into 10:20:30.
        QCOMPARE(stored("noteDate", m_trip), QStringLiteral("2009-11-10 10:20:30")); // the picker's time
        // The node text is updated in place, and the node keeps index 1 until the next build.
        QCOMPARE(node(1)->text(0), QStringLiteral("09-11-10(Trip 2)"));
        QCOMPARE(noteCount(), 3);
        QVERIFY(!editor()->document()->isModified());
    }

    void blankTitleIsRefused()
    {
        clickNode(tree(), node(1));
        // A title of blanks only is refused with an error box, and the stored title stays as it
        // was.
        title()->setText(QStringLiteral("   "));
        click("btn_save");
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("日记标题不能为空!"));
        QCOMPARE(m_messages->shown[0].title, QStringLiteral("错误信息"));
        QCOMPARE(m_messages->shown[0].icon, SystemIcon::Error);
        QCOMPARE(stored("noteT", m_trip), QStringLiteral("  My trip "));
    }

    // Another entry's day: refused, the picker goes back to the entry's own date, the text is
    // left unmarked and nothing is stored.
    void movingOntoATakenDay()
    {
        clickNode(tree(), node(1));
        type(editor(), QStringLiteral("x"));
        // 2010-01-01 is the day of the other own entry.
        picker()->setDate(QDate(2010, 1, 1));
        click("btn_save");
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("2010-01-01 的日记已经写过了!"));
        QCOMPARE(m_messages->shown[0].title, QStringLiteral("提示信息"));
        QCOMPARE(picker()->date(), QDate(2009, 11, 10));
        QVERIFY(!editor()->document()->isModified());
        // Still the seeded 08:30 stamp and text, because nothing was written.
        QCOMPARE(stored("noteDate", m_trip), QStringLiteral("2009-11-10 08:30:00"));
        QCOMPARE(storedText(m_trip), QStringLiteral("西湖 trip"));
    }

    void newEntryThroughTheDialog()
    {
        // Highlights the 2010-01-01 entry before starting a new one.
        clickNode(tree(), node(0)); // an older entry stays highlighted
        startNewEntry(QDate(2011, 2, 3), QStringLiteral(" 新的 "));
        QCOMPARE(m_tab->diaryMode(), DiaryMode::New);
        QCOMPARE(title()->text(), QStringLiteral(" 新的 "));
        // The date comes from the dialog and the time of day from the fixed clock.
        QCOMPARE(picker()->dateTime(), QDateTime(QDate(2011, 2, 3), kNow.time()));
        QCOMPARE(editor()->toPlainText(), QString());
        checkOpen(true);
        // The highlight stays on the older entry while the new one is written; the save below must
        // not touch that entry.
        QCOMPARE(tree()->currentItem(), node(0));

        type(editor(), QStringLiteral("写了一篇"));
        click("btn_save");
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(noteCount(), 4);
        // The new note is taken as the one with the highest noteID.
        const qint64 id = scalarInt(db(), QStringLiteral("select max(noteID) from note_tab"));
        QCOMPARE(stored("noteDate", id), QStringLiteral("2011-02-03 10:20:30"));
        QCOMPARE(stored("noteT", id), QStringLiteral(" 新的 "));
        QCOMPARE(storedText(id), QStringLiteral("写了一篇"));
        QCOMPARE(storedText(m_newYear), QStringLiteral("新年快乐")); // the highlighted one is untouched
        // Added last and selected; the next build puts it in date order.
        QCOMPARE(childTexts(tree()).last(), QStringLiteral("11-02-03(新的)"));
        // The new node is appended as the third child and made current, so the tab switches to
        // Existing mode on it.
        QCOMPARE(tree()->currentItem(), node(2));
        QCOMPARE(m_tab->diaryMode(), DiaryMode::Existing);
        // A rebuild sorts newest first, and 2011-02-03 is now the newest date.
        m_tab->BuildDiaryTree();
        QCOMPARE(childTexts(tree()).first(), QStringLiteral("11-02-03(新的)"));
    }

    void newEntryDialogRefusals_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<QString>("message");
        // The taken-day text spans several lines joined with \r. The blank-title text is the same
        // as the tab's own.
        QTest::newRow("taken day")
            << QDate(2009, 11, 10) << QStringLiteral("x")
            << QStringLiteral(
                   "2009-11-10 的日记已经写过了!\r\r可以修改这天的日记\r\r新建日记请选择新的日期!");
        QTest::newRow("blank title") << QDate(2011, 1, 1) << QStringLiteral("  ")
                                     << QStringLiteral("日记标题不能为空!");
    }

    // The dialog stays open and nothing changes in the tab.
    void newEntryDialogRefusals()
    {
        QFETCH(QDate, day);
        QFETCH(QString, newTitle);
        QFETCH(QString, message);
        bool stillOpen = false;
        whenModal(this, [&](QWidget *dialog) {
            control<QDateTimeEdit>(dialog, "dtp1")->setDate(day);
            type(control<QLineEdit>(dialog, "edt1"), newTitle);
            clickButton(dialog, "sBitBtn1");
            // Read inside the modal callback, right after the confirm click, to see whether the
            // refusal left the dialog up.
            stillOpen = dialog->isVisible();
        });
        click("btn_new");
        QVERIFY(stillOpen);
        QCOMPARE(m_messages->lastText(), message);
        // No new entry was started, so the editor stays locked as in init.
        checkOpen(false);
    }

    void leavingAChangedEntrySavesItWithoutAQuestion()
    {
        clickNode(tree(), node(1));
        type(editor(), QStringLiteral("改 "));
        // Switching to another entry saves the changed one without showing any box.
        clickNode(tree(), node(0));
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(storedText(m_trip), QStringLiteral("改 西湖 trip"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("新年快乐"));
    }

    void leavingANewEntryAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel drops it") << 2;
        QTest::newRow("OK saves it") << 1;
    }

    void leavingANewEntryAsksFirst()
    {
        QFETCH(int, answer);
        // Starting from the root means no existing entry is highlighted while the new one is
        // written.
        clickNode(tree(), tree()->topLevelItem(0));
        startNewEntry(QDate(2012, 3, 4), QStringLiteral("未存"));
        type(editor(), QStringLiteral("还没保存"));
        // The queued answer is used by the save question that the next click raises.
        m_messages->answers = {answer};
        clickNode(tree(), node(1));
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("日记已经被修改,是否保存?"));
        QCOMPARE(m_messages->shown[0].title, QStringLiteral("询问信息"));
        QVERIFY(m_messages->shown[0].withCancel);
        // OK stores the new entry as a fourth row and cancel discards it. In both cases the
        // clicked entry is then selected and loaded.
        QCOMPARE(noteCount(), answer == 1 ? 4 : 3);
        QCOMPARE(editor()->toPlainText(), QStringLiteral("西湖 trip")); // the chosen entry is shown
        QCOMPARE(tree()->currentItem(), node(1));
        if (answer == 1)
            QCOMPARE(childTexts(tree()).last(), QStringLiteral("12-03-04(未存)"));
    }

    void newButtonOffersChangesFirst()
    {
        clickNode(tree(), node(1));
        type(editor(), QStringLiteral("新"));
        // The save question comes first and is answered OK, so the trip text is stored before the
        // dialog is dismissed with sBitBtn2.
        m_messages->answers = {1};
        whenModal(this, [](QWidget *dialog) { clickButton(dialog, "sBitBtn2"); });
        click("btn_new");
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("日记已经被修改,是否保存?"));
        QCOMPARE(storedText(m_trip), QStringLiteral("新西湖 trip"));
        QCOMPARE(m_tab->diaryMode(), DiaryMode::Existing); // "取消" in the dialog changes nothing
    }

    void deleteAsksNamingTheEntry()
    {
        clickNode(tree(), node(1));
        // The first attempt is answered 2 and keeps all three rows; the second is answered 1 and
        // deletes the entry.
        m_messages->answers = {2};
        click("btn1");
        QCOMPARE(m_messages->lastText(), QStringLiteral("确定要删除09-11-10(My trip) 的日记吗？"));
        QCOMPARE(noteCount(), 3);
        m_messages->answers = {1};
        click("btn1");
        QCOMPARE(noteCount(), 2);
        QCOMPARE(childTexts(tree()), QStringList({"10-01-01(新年)"}));
        QCOMPARE(editor()->toPlainText(), QString());
        QCOMPARE(title()->text(), QString());
        QCOMPARE(m_tab->diaryMode(), DiaryMode::New);
        checkOpen(true); // the user may go on to write a new entry

        // Deleting the remaining own entry as well leaves an empty root, while account 2's note is
        // untouched.
        clickNode(tree(), node(0));
        click("btn1");
        QCOMPARE(tree()->topLevelItem(0)->childCount(), 0);
        QVERIFY(!editor()->isReadOnly());
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from note_tab where logid=2")), 1);
    }

    // The old form deleted the highlighted entry without a word while a new one was written.
    void deleteWhileWritingANewEntryAsksAndKeepsTheNewText()
    {
        // The 2010-01-01 entry stays highlighted while a draft for another day is written. Delete
        // aims at the highlighted entry and names it in the question.
        clickNode(tree(), node(0));
        startNewEntry(QDate(2012, 3, 4), QStringLiteral("草稿"));
        type(editor(), QStringLiteral("草稿内容"));
        m_messages->answers = {1};
        click("btn1");
        QCOMPARE(m_messages->lastText(), QStringLiteral("确定要删除10-01-01(新年) 的日记吗？"));
        // The highlighted entry is gone, but the draft stays in the editor and can still be saved
        // as a new node.
        QCOMPARE(stored("noteT", m_newYear), QStringLiteral("no row"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("草稿内容"));
        click("btn_save");
        QCOMPARE(childTexts(tree()).last(), QStringLiteral("12-03-04(草稿)"));
    }

    void titleBoxesTakeFiftyCharacters()
    {
        clickNode(tree(), node(1));
        title()->clear();
        // Sixty characters are typed key by key, and the box keeps 50, so the limit is enforced
        // while typing and not only on save.
        type(title(), QString(60, QChar(0x65E5)));
        QCOMPARE(title()->text().size(), 50);
        click("btn_save");
        QCOMPARE(stored("noteT", m_trip), QString(50, QChar(0x65E5)));
    }

    void findButtonOpensTheFoundEntry()
    {
        // The search window runs modally from btn4. rb2 switches it to title search, and "trip"
        // has one hit in account 1 because the other title containing "trip" belongs to account 2.
        whenModal(this, [](QWidget *window) {
            QTest::mouseClick(control<QRadioButton>(window, "rb2"), Qt::LeftButton);
            type(control<QLineEdit>(window, "edt1"), QStringLiteral("trip"));
            clickButton(window, "btn1");
        });
        click("btn4");
        // The single hit closes the window, and the tab selects and loads that entry.
        QCOMPARE(tree()->currentItem(), node(1));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("西湖 trip"));
    }

    void searchWindow_data()
    {
        QTest::addColumn<bool>("byTitle");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows"); // -1: closed with one hit; 0: "没找到查询项目"

        QTest::newRow("day with an entry opens it") << false << QDate(2009, 11, 10) << QString() << -1;
        QTest::newRow("day without an entry") << false << QDate(2009, 11, 11) << QString() << 0;
        // 2011-05-05 holds only account 2's note, so the session's account finds nothing.
        QTest::newRow("another account's day") << false << QDate(2011, 5, 5) << QString() << 0;
        QTest::newRow("title with one hit") << true << QDate() << QStringLiteral("新") << -1;
        QTest::newRow("empty title lists all") << true << QDate() << QString() << 2;
        // No title of account 1 contains a quote.
        QTest::newRow("single quote") << true << QDate() << QStringLiteral("'") << 0;
        // _ matches any single character, so both titles are listed.
        QTest::newRow("wildcard") << true << QDate() << QStringLiteral("_") << 2;
    }

    void searchWindow()
    {
        QFETCH(bool, byTitle);
        QFETCH(QDate, day);
        QFETCH(QString, text);
        QFETCH(int, rows);
        // The window is built directly to check its own state and result, without the tab.
        TForm_find window(db(), m_ledger->session());
        window.show();
        // The window starts compact with the grid hidden and grows to 280 only to show a list.
        QCOMPARE(window.height(), 130);
        // -1 means no entry has been chosen yet.
        QCOMPARE(window.FoundNoteID(), -1);
        if (byTitle) {
            QTest::mouseClick(control<QRadioButton>(&window, "rb2"), Qt::LeftButton);
            type(control<QLineEdit>(&window, "edt1"), text);
        } else {
            control<QDateEdit>(&window, "dtp2")->setDate(day);
        }
        clickButton(&window, "btn1");
        auto *grid = control<QTableWidget>(&window, "dbgrd1");
        if (rows == -1) {
            QVERIFY(!window.isVisible());
            QCOMPARE(window.FoundNoteID(), byTitle ? m_newYear : m_trip);
        } else if (rows == 0) {
            QCOMPARE(m_messages->lastText(), QStringLiteral("没找到查询项目"));
            QCOMPARE(m_messages->shown.last().title, QStringLiteral("提示信息"));
            QVERIFY(window.isVisible());
            QVERIFY(grid->isHidden());
        } else {
            QCOMPARE(grid->rowCount(), rows);
            QVERIFY(grid->isVisible());
            QCOMPARE(window.height(), 280);
            // Column 2 holds titles and column 1 the raw stored stamps, oldest first.
            QCOMPARE(columnTexts(grid, 2), QStringList({"  My trip ", "新年"}));
            QCOMPARE(columnTexts(grid, 1), QStringList({"2009-11-10 08:30:00", "2010-01-01 08:30:00"}));
            QCOMPARE(window.FoundNoteID(), -1);
        }
    }

    // Several hits: a double-click chooses one; a later search that finds nothing empties the list.
    void searchListAndDoubleClick()
    {
        TForm_find window(db(), m_ledger->session());
        window.show();
        QTest::mouseClick(control<QRadioButton>(&window, "rb2"), Qt::LeftButton);
        // An empty title box lists both entries.
        clickButton(&window, "btn1");
        auto *grid = control<QTableWidget>(&window, "dbgrd1");
        QCOMPARE(grid->rowCount(), 2);
        type(control<QLineEdit>(&window, "edt1"), QStringLiteral("zzz"));
        clickButton(&window, "btn1");
        QCOMPARE(m_messages->lastText(), QStringLiteral("没找到查询项目"));
        // A search that finds nothing after a list keeps the grid visible but empties it.
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->rowCount(), 0);

        control<QLineEdit>(&window, "edt1")->clear();
        clickButton(&window, "btn1");
        // Row 1 is the later entry, 2010-01-01, so a double-click on it must report m_newYear.
        const QRect second = grid->visualItemRect(grid->item(1, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          second.center()); // a double-click starts as a click
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(!window.isVisible());
        QCOMPARE(window.FoundNoteID(), m_newYear);
    }

    void statusPanelsFollowTheCaret()
    {
        QCOMPARE(control<QLabel>(m_tab.get(), "StatusPanel1")->text(), QStringLiteral("行1"));
        QCOMPARE(control<QLabel>(m_tab.get(), "StatusPanel2")->text(), QStringLiteral("列1"));
        clickNode(tree(), node(1));
        editor()->setPlainText(QStringLiteral("first\nsecond line\nthird"));
        QTextCursor c = editor()->textCursor();
        c.setPosition(6 + 4);                               // line 2, column 5
        c.setPosition(6 + 12 + 1, QTextCursor::KeepAnchor); // line 3, column 2
        editor()->setTextCursor(c);
        QCOMPARE(control<QLabel>(m_tab.get(), "StatusPanel1")->text(), QStringLiteral("行 3"));
        QCOMPARE(control<QLabel>(m_tab.get(), "StatusPanel2")->text(), QStringLiteral("列 2"));
    }

    void wordCountCountsLaidOutLines()
    {
        clickNode(tree(), node(1));
        editor()->setPlainText(QStringLiteral("你好x"));
        click("btn2");
        QCOMPARE(m_messages->lastText(), QStringLiteral("数字与英文：1\r中文个数：  2\r行数：      1"));
        QCOMPARE(m_messages->shown.last().title, QStringLiteral("提示信息"));

        // One paragraph wrapped over several lines counts each line.
        editor()->setPlainText(QString(40, QLatin1Char('w')).append(QLatin1Char(' ')).repeated(10));
        editor()->setFixedWidth(200);
        // Waits until the new width has been applied, so the next count sees the narrow layout.
        QTRY_VERIFY(editor()->width() == 200);
        click("btn2");
        // Takes the number after the line label at the end of the message.
        const int lines = m_messages->lastText().section(QStringLiteral("行数：      "), 1).toInt();
        QVERIFY2(lines > 3, qPrintable(m_messages->lastText()));
    }

    void sizeListFollowsAndSetsTheSelection()
    {
        clickNode(tree(), node(1));
        auto *sizes = control<QComboBox>(m_tab.get(), "SizeList");
        editor()->selectAll();
        const int fourteen = sizes->findText(QStringLiteral("14"));
        // The signal is emitted directly, as choosing from the list would emit it, and the size
        // applies to the whole selection.
        emit sizes->activated(fourteen);
        QCOMPARE(editor()->textCursor().charFormat().fontPointSize(), 14.0);
        QCOMPARE(sizes->currentText(), QStringLiteral("14"));

        QTextCharFormat odd;
        odd.setFontPointSize(13);
        editor()->textCursor().mergeCharFormat(odd);
        editor()->moveCursor(QTextCursor::End);
        // 13 is not in the list, so the box shows no size once the cursor sits in that text.
        QCOMPARE(sizes->currentIndex(), -1);
    }

    void findDialogStartsWithTheSelection()
    {
        clickNode(tree(), node(1));
        editor()->setPlainText(QStringLiteral("xx abc yy"));
        QTextCursor c = editor()->textCursor();
        c.setPosition(3);
        c.setPosition(6, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
        editor()->setFocus();
        m_tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        // Focus is set again once the window is active, so that Ctrl+F reaches the editor.
        editor()->setFocus();
        QString seeded;
        whenModal(this, [&](QWidget *dialog) { seeded = control<QLineEdit>(dialog, "findText")->text(); });
        QTest::keyClick(editor(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(seeded, QStringLiteral("abc"));
    }

    void undoAndRedoStates()
    {
        auto *undo = control<QAction>(m_tab.get(), "EditUndo");
        auto *redo = control<QAction>(m_tab.get(), "dxEditRedo1");
        clickNode(tree(), node(1));
        // Loading an entry leaves nothing to undo, so undo cannot bring back text from a
        // previously shown entry.
        QVERIFY(!undo->isEnabled());
        type(editor(), QStringLiteral("z"));
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        undo->trigger();
        QCOMPARE(editor()->toPlainText(), QStringLiteral("西湖 trip"));
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(editor()->toPlainText(), QStringLiteral("z西湖 trip"));
    }

    // Formats set with the tools come back after save and load.
    void formatsSurviveSaveAndLoad()
    {
        clickNode(tree(), node(1));
        editor()->selectAll();
        // Each format is applied to the whole text and saved. Leaving and returning then reloads
        // the entry from its stored RTF.
        control<QAction>(m_tab.get(), "RichEditBold")->trigger();
        control<QAction>(m_tab.get(), "RichEditAlignCenter")->trigger();
        control<QAction>(m_tab.get(), "RichEditBullets")->trigger();
        click("btn_save");
        clickNode(tree(), node(0));
        clickNode(tree(), node(1));
        editor()->moveCursor(QTextCursor::End);
        QCOMPARE(editor()->textCursor().charFormat().fontWeight(), int(QFont::Bold));
        QVERIFY(editor()->alignment() & Qt::AlignHCenter);
        QVERIFY(editor()->textCursor().currentList());
        // The bold action's checked state follows the format at the cursor after the reload.
        QVERIFY(control<QAction>(m_tab.get(), "RichEditBold")->isChecked());
    }

    void exitOffersTheDiaryForSaving_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK stores the new entry") << 1;
        QTest::newRow("cancel closes without saving") << 2;
    }

    // A new entry is stored as a new row even while an older entry is still highlighted.
    void exitOffersTheDiaryForSaving()
    {
        QFETCH(int, answer);
        // The fixture tab is dropped; the main window builds its own tab on the same database.
        m_tab.reset();
        TForm_main main(db(), m_ledger->session());
        main.show();
        main.beginSession();
        // The tree is built once the first view is shown, which is read off the window's thread.
        QVERIFY(refreshed(&main));
        clickButton(&main, "sSpeedButton1");
        // The speed button switches the page control to index 4, the diary page.
        QCOMPARE(control<QTabWidget>(&main, "RzPageControl1")->currentIndex(), 4);
        QTreeWidget *mainTree = control<QTreeWidget>(&main, "tv1");
        QCOMPARE(childTexts(mainTree), QStringList({"10-01-01(新年)", "09-11-10(My trip)"}));
        // The older entry is highlighted first, so the save on exit must create a row rather than
        // overwrite it.
        clickNode(mainTree, mainTree->topLevelItem(0)->child(1));
        whenModal(this, [](QWidget *dialog) {
            control<QDateTimeEdit>(dialog, "dtp1")->setDate(QDate(2012, 5, 31));
            type(control<QLineEdit>(dialog, "edt1"), QStringLiteral("last"));
            clickButton(dialog, "sBitBtn1");
        });
        clickButton(&main, "btn_new");
        type(control<QTextEdit>(&main, "text"), QStringLiteral("bye"));
        // The first answer confirms the exit and the second answers the save question.
        m_messages->answers = {1, answer};
        // close succeeds with either answer: cancel drops the new entry but still exits.
        QVERIFY(main.close());
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r确定要退出Tallivo吗? "));
        QCOMPARE(m_messages->shown[1].text, QStringLiteral("日记已经被修改,是否保存?"));
        QCOMPARE(m_messages->shown[1].title, QStringLiteral("询问信息"));
        QCOMPARE(noteCount(), answer == 1 ? 4 : 3);
        QCOMPARE(storedText(m_trip), QStringLiteral("西湖 trip"));
    }

    void hintsShowTheirLongPart()
    {
        // The tooltip keeps the short text. Hovering puts a longer text into HintPanel and hides
        // StatusPanel1 until the pointer leaves.
        QWidget *print = control<QWidget>(m_tab.get(), "btn19");
        QCOMPARE(print->toolTip(), QStringLiteral("打印"));
        QEvent enter(QEvent::Enter);
        // Enter and Leave are sent directly instead of moving a real pointer.
        QApplication::sendEvent(print, &enter);
        QCOMPARE(control<QLabel>(m_tab.get(), "HintPanel")->text(), QStringLiteral("打印当前文档"));
        QVERIFY(control<QLabel>(m_tab.get(), "StatusPanel1")->isHidden());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(print, &leave);
        QVERIFY(!control<QLabel>(m_tab.get(), "StatusPanel1")->isHidden());
    }
};

// Widgets are created, so the test needs a full QApplication.
QTEST_MAIN(TestDiaryTab)
#include "tst_diarytab.moc"
