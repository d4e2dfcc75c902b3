/*
 * Helpers for ledger tests: a temporary data root, a first-run ledger opened as start-up opens it
 * with an administrator session, shortcuts that record entries and query single values, and
 * readers for exported files (.xlsx cells through unzip, PDF text through pdftotext). It also runs
 * the program as a child process and damages files on purpose. TempHome has to exist before the
 * ledger is created, which TestLedger's member order secures. Entries go through the ledger's own
 * addEntry, and a failure while setting up ends the run with qFatal rather than failing one check.
 */
#include "testledger.h"

#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/entries.h"
#include "ledger/startup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

// Saves the variable's current value before pointing it at the temporary folder, which already
// exists because m_dir is built before this body runs.
TempHome::TempHome() : m_previous(qgetenv("TALLIVO_HOME"))
{
    qputenv("TALLIVO_HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    // An earlier value that was empty and one that was unset both end with the variable removed,
    // so a variable set to an empty string is not put back as such.
    if (m_previous.isEmpty())
        qunsetenv("TALLIVO_HOME");
    else
        qputenv("TALLIVO_HOME", m_previous);
}

TestLedger::TestLedger()
{
    // The settings file is made before any value is written into it; every test ledger gets
    // desktop/openExportedFiles set to false.
    AppSettings::ensureFile();
    AppSettings::setValue(QStringLiteral("desktop/openExportedFiles"), QStringLiteral("false"));
    QString error;
    if (!createFirstRunLedger(&error))
        qFatal("cannot create the test ledger: %s", qPrintable(error));
    // Opening counts as failed both when ConnectDatabase returns false and when it returns true
    // but leaves an error text.
    if (!ConnectDatabase(m_dm.con_DB, ledgerFilePath(), &error) || !error.isEmpty())
        qFatal("cannot open the test ledger: %s", qPrintable(error));
    // Every test starts logged in as account 1, the first-run administrator.
    loginAs(1);
}

TestLedger::~TestLedger()
{
    // Both connections are closed here; members are then destroyed in reverse order, m_dm before
    // m_home, so the temporary folder is removed last.
    m_dm.con_DB.close();
    m_dm.con_bkDB.close();
}

int TestLedger::addAccount(const QString &name, const QString &password, int rights)
{
    // The password is stored in the form storedUserPassword gives, not as typed; lastInsertId then
    // reads the new row's ID on the same connection.
    db().execute(QStringLiteral("insert into log_T (uname, upass, qx) values (?, ?, ?)"),
                 {name, storedUserPassword(password), rights});
    const int id = int(db().lastInsertId());
    // The insert into log_T makes only the account row, so the account's threshold rows are added
    // here.
    addThresholdRows(db(), id);
    return id;
}

void TestLedger::loginAs(int userId)
{
    // Walks every stored account; on a match the session is replaced whole so nothing from an
    // earlier login survives, and the method returns. An ID with no account ends the run.
    for (const AccountRecord &a : LoadUsers(db())) {
        if (a.id == userId) {
            m_session = Session();
            m_session.CurrentUserId = a.id;
            m_session.CurrentUserName = a.name;
            m_session.CurrentUserPassword = a.password;
            m_session.CurrentUserRights = a.rights;
            m_session.LoggedIn = true;
            return;
        }
    }
    qFatal("no account %d", userId);
}

Money yuan(const char *text)
{
    // Goes through Money::parse, as typed input does; a constant it rejects ends the run instead
    // of becoming some amount.
    const std::optional<Money> amount = Money::parse(QString::fromUtf8(text));
    if (!amount)
        qFatal("not an amount: %s", text);
    return *amount;
}

qint64 addTestEntry(Database &db, EntryKind kind, int xmId, const QDate &date, Money amount, int userId,
                    const QString &remark)
{
    // Only the item ID is set; xmname is left unset, unlike the Item overload below.
    Entry e;
    e.kind = kind;
    e.xmId = xmId;
    e.je = amount;
    e.date = date;
    e.bz = remark;
    e.userId = userId;
    return addEntry(db, e);
}

qint64 addTestEntry(Database &db, const Item &item, const QDate &date, Money amount, int userId,
                    const QString &remark)
{
    Entry e;
    e.kind = item.kind;
    e.xmId = item.newId;
    // The name copy comes from the item as passed, and its newId is the ID the entry refers to.
    e.xmname = item.name;
    e.je = amount;
    e.date = date;
    e.bz = remark;
    e.userId = userId;
    return addEntry(db, e);
}

qint64 addTestEntry(Database &db, EntryKind kind, const QDate &date, Money amount, int userId)
{
    // Takes the first item that listItems returns for the kind and account 1, then records through
    // the ID overload with no remark.
    return addTestEntry(db, kind, listItems(db, kind, 1).first().newId, date, amount, userId);
}

qint64 scalarInt(Database &db, const QString &sql, const QVariantList &values)
{
    Statement s(db, sql);
    s.bindAll(values);
    // -1 stands for no row, so a first column that really holds -1 reads the same.
    return s.next() ? s.int64(0) : -1;
}

QString storedItemName(Database &db, qint64 entryId)
{
    Statement s(db, QStringLiteral("select xmname from main_t where ID=?"));
    s.bind(1, entryId);
    // A NULL column and an entry ID with no row both give "NULL".
    return s.next() && !s.isNull(0) ? s.text(0) : QStringLiteral("NULL");
}

QByteArray unzipped(const QString &archive, const QString &member)
{
    QProcess unzip;
    // unzip -p writes the member to standard output; a run past 30 seconds or a nonzero exit gives
    // an empty array, which the XML readers below see as a document without elements.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

namespace {

// Cell text holds control characters as "_x000D_" and the like.
QString unescaped(QString text)
{
    // Each pass finds the leftmost remaining escape and replaces it with the character its four
    // hex digits name: "_x000D_" becomes U+000D.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QRegularExpressionMatch m;
    while ((m = escape.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    return text;
}

} // namespace

QVector<QStringList> sheetCells(const QString &file)
{
    QStringList shared;
    // Shared strings are read first and in document order, so a cell's index is a position in
    // `shared`; the text of each si element includes its child runs.
    QXmlStreamReader strings(unzipped(file, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("si"))
            shared << unescaped(strings.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    QVector<QStringList> rows;
    QXmlStreamReader sheet(unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    int column = 0;
    bool sharedCell = false;
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (sheet.name() == QLatin1String("row")) {
            // A row's r attribute is its 1-based number: r="3" resizes the list to three rows, so
            // skipped rows stay empty and rows.last() is the row being read.
            const int number = sheet.attributes().value(QLatin1String("r")).toInt();
            rows.resize(number);
        } else if (sheet.name() == QLatin1String("c")) {
            const QString ref = sheet.attributes().value(QLatin1String("r")).toString();
            // The column is the reference's first letter minus 'A': "C5" gives 2.
            column = ref.front().unicode() - 'A';
            // t="s" marks a value that is an index into the shared strings; any other value is
            // kept as written.
            sharedCell = sheet.attributes().value(QLatin1String("t")) == QLatin1String("s");
        } else if (sheet.name() == QLatin1String("v") && !rows.isEmpty()) {
            const QString value = sheet.readElementText();
            QStringList &row = rows.last();
            // The row is padded with empty texts up to the column, so missing cells before it read
            // as empty; a shared index past the list also gives an empty text.
            while (row.size() <= column)
                row << QString();
            row[column] = sharedCell ? shared.value(value.toInt()) : value;
        }
    }
    return rows;
}

QStringList filesBelow(const QString &root, const QStringList &nameFilters)
{
    QStringList found;
    // Hidden files count and subfolders are walked; an empty filter list matches every file.
    QDirIterator it(root, nameFilters, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // Sorting makes the result independent of the order of the directory walk.
    found.sort();
    return found;
}

ScriptedRun runScripted(const QString &binary, const QString &home, const QStringList &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits this environment and gets its own data root, the scripted-messages flag
    // and the offscreen platform on top.
    env.insert(QStringLiteral("TALLIVO_HOME"), home);
    env.insert(QStringLiteral("TALLIVO_SCRIPTED_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &setting : extra) {
        // Each extra setting splits at its first '=': "A=b=c" sets A to "b=c". Without '=',
        // indexOf gives -1, so both name and value are the whole text.
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        env.insert(setting.left(equals), setting.mid(equals + 1));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(binary, {});
    ScriptedRun run;
    // The wait lasts a minute at most; a child still running is killed and waited for, so the exit
    // code and standard error come from an ended process.
    run.finished = program.waitForFinished(60000);
    if (!run.finished) {
        program.kill();
        program.waitForFinished();
    }
    run.exitCode = program.exitCode();
    run.messages = QString::fromUtf8(program.readAllStandardError());
    return run;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("missing");
    // The "missing" marker is 7 bytes and a SHA-256 is 32, so the two never compare equal.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString pdfText(const QString &pdf)
{
    QProcess process;
    // "-" sends the text to standard output; the run may take two minutes, and a timeout or
    // nonzero exit gives the failure text.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    // The Chinese font shares glyphs between ideographs and Kangxi radicals, and the PDF maps
    // a glyph back to the radical (日 reads back as ⽇).
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (QChar &c : text) {
        // This range covers the CJK Radicals Supplement and Kangxi Radicals blocks; NFKC maps a
        // Kangxi radical to its ideograph (U+2F47 to 日), and a character with no compatibility
        // mapping stays as it is.
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            c = QString(c).normalized(QString::NormalizationForm_KC).front();
    }
    return text;
}

void fillManyPages(Database &db)
{
    // The first expense item listed for account 1; all 3000 entries use it.
    const int item = listItems(db, EntryKind::Expense, 1).first().newId;
    Transaction tx(db);
    // Months cycle from 1 to 12 and days from 1 to 28, so every date exists; amounts run from 100
    // to 3099 cents, that is 1.00 to 30.99, each with a numbered remark.
    for (int i = 0; i < 3000; ++i)
        addTestEntry(db, EntryKind::Expense, item, QDate(2024, 1 + i % 12, 1 + i % 28),
                     Money::fromCents(100 + i), 1, QStringLiteral("备注 %1").arg(i));
    tx.commit();
}

bool flipBit(const QString &path, double where)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // On a 100-byte file, where = -1 gives offset 99, 0.5 gives 50 and 10 gives 10; exactly 1
    // counts as byte offset 1.
    const qint64 at = where < 0   ? f.size() + qint64(where)
                      : where < 1 ? qint64(double(f.size()) * where)
                                  : qint64(where);
    char byte = 0;
    // getChar moves the position, so the code seeks back before writing; XOR with 0x10 flips bit 4
    // of that byte, and any failed step gives false.
    return f.seek(at) && f.getChar(&byte) && f.seek(at) && f.putChar(char(byte ^ 0x10));
}
