#include "ledger/backup.h"

#include "core/passwordcipher.h"
#include "core/paths.h"
#include "core/privatefiles.h"
#include "core/settings.h"
#include "ledger/ledgercheck.h"
#include "storage/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString EntryColumns = QStringLiteral("type, xmID, xmname, je, mdate, bz, y, m, d, oID");
const QString ItemColumns = QStringLiteral("Sname, typeID, loginid, newID");

// A backup under way writes to a hidden file of this pattern in the account's folder; it never
// counts as a set. One left behind by an interrupted run is removed by a later backup.
const QString PartialPattern = QStringLiteral(".backup-XXXXXX.partial");
constexpr qint64 StalePartialSecs = 3600;

constexpr int KeptSets = 5;

// What a file must hold to be read as a set.
QStringList setTables()
{
    return {QStringLiteral("main_t"), QStringLiteral("srzc_t"), QStringLiteral("r")};
}

QString quotedName(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The set attached to the ledger's connection as "bk" for as long as this lives.
class AttachedSet final
{
public:
    AttachedSet(Database &db, const QString &path, const QString &key) : m_db(db)
    {
        db.execute(QStringLiteral("attach database ? as bk key ?"), {path, key});
    }
    ~AttachedSet()
    {
        try {
            m_db.exec(QStringLiteral("detach database bk"));
        } catch (const DbError &) {
            // Closing the connection detaches it as well; nothing else can be done here.
        }
    }
    AttachedSet(const AttachedSet &) = delete;
    AttachedSet &operator=(const AttachedSet &) = delete;

private:
    Database &m_db;
};

// BEGIN ... COMMIT that takes each file's lock only when a statement first needs it: a backup
// holds the ledger for reading only, and a restore may read from a set it cannot write to.
// Rolls back unless committed.
class DeferredTransaction final
{
public:
    explicit DeferredTransaction(Database &db) : m_db(db) { db.exec(QStringLiteral("BEGIN")); }
    ~DeferredTransaction()
    {
        if (m_done)
            return;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // SQLite has already rolled back after the failure that brought us here.
        }
    }
    DeferredTransaction(const DeferredTransaction &) = delete;
    DeferredTransaction &operator=(const DeferredTransaction &) = delete;
    void commit()
    {
        m_db.exec(QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    Database &m_db;
    bool m_done = false;
};

qint64 single(Database &db, const QString &sql, const QVariantList &values = {})
{
    Statement s(db, sql);
    s.bindAll(values);
    return s.next() ? s.int64(0) : 0;
}

// The statement that makes the same table in the attached set. SQLite keeps every CREATE TABLE
// statement with its first two keywords in upper case and the table's name right after them.
QString inSet(const QString &sql)
{
    const QLatin1String prefix("CREATE TABLE ");
    if (!sql.startsWith(prefix))
        throw DbError(QStringLiteral("不能复制的数据表: %1").arg(sql));
    return prefix + QStringLiteral("bk.") + sql.mid(prefix.size());
}

struct Copied
{
    qint64 entries = 0;
    qint64 items = 0;
};

// Copies the ledger into the empty file at `path`, reduced to the account, in one read
// transaction, so the set is one moment of the ledger however others write to it meanwhile.
Copied copyAccount(Database &db, const QString &key, const QString &path, const BackupRequest &request)
{
    AttachedSet set(db, path, key);
    // Until it is checked and renamed the set is a scratch file: no journal, no syncs of its own.
    db.exec(QStringLiteral("PRAGMA bk.journal_mode=OFF"));
    db.exec(QStringLiteral("PRAGMA bk.synchronous=OFF"));
    db.exec(QStringLiteral("PRAGMA bk.cache_size=-32768"));

    Copied copied;
    DeferredTransaction tx(db);
    QStringList tables;
    QStringList createTables;
    {
        // The first read: from here on every statement sees this one state of the ledger. The
        // set gets the ledger's tables but not its indexes: nothing searches a set, and a
        // restore reads each of its tables once from start to end.
        Statement schema(db, QStringLiteral("select name, sql from main.sqlite_master where type='table'"
                                            " and name not like 'sqlite\\_%' escape '\\' order by rowid"));
        while (schema.next()) {
            tables << schema.text(0);
            createTables << inSet(schema.text(1));
        }
    }
    for (const QString &create : createTables)
        db.exec(create);
    for (const QString &table : tables) {
        if (table.compare(QLatin1String("main_t"), Qt::CaseInsensitive) == 0) {
            copied.entries = db.execute(QStringLiteral("insert into bk.main_t (%1) select %1 from main.main_t"
                                                       " where oID=? order by ID")
                                            .arg(EntryColumns),
                                        {request.userId});
        } else if (table.compare(QLatin1String("srzc_t"), Qt::CaseInsensitive) == 0) {
            copied.items = db.execute(QStringLiteral("insert into bk.srzc_t (%1) select %1 from main.srzc_t"
                                                     " where loginid=? order by ID")
                                          .arg(ItemColumns),
                                      {request.userId});
        } else if (table.compare(QLatin1String("bj"), Qt::CaseInsensitive) != 0 &&
                   !table.startsWith(QLatin1String("import_"), Qt::CaseInsensitive)) {
            // The bill import records of every account stay behind: a set holds one account.
            const QString name = quotedName(table);
            db.exec(QStringLiteral("insert into bk.%1 select * from main.%1").arg(name));
        }
    }
    const QString isp = EncryptToHex(request.password, AppSettings::backupPassKeyText(), KeySize128);
    if (single(db, QStringLiteral("select count(*) from bk.r")) == 0)
        db.execute(QStringLiteral("insert into bk.r (isp) values (?)"), {isp});
    else
        db.execute(QStringLiteral("update bk.r set isp=? where rowid=(select min(rowid) from bk.r)"), {isp});
    const qint64 version = single(db, QStringLiteral("PRAGMA main.user_version"));
    db.exec(QStringLiteral("PRAGMA bk.user_version=%1").arg(version));
    tx.commit();
    return copied;
}

// Reads the finished set back through a connection of its own before it gets its final name.
void checkSet(const QString &path, const QString &key, const Copied &copied)
{
    Database set;
    QString error;
    if (!set.open(path, key, &error, setTables(), Database::Mode::ReadOnly))
        throw DbError(QStringLiteral("备份集无法打开: %1").arg(error));
    Statement check(set, QStringLiteral("PRAGMA quick_check"));
    const QString verdict = check.next() ? check.text(0) : QString();
    if (verdict != QLatin1String("ok"))
        throw DbError(QStringLiteral("备份集检查未通过: %1").arg(verdict));
    if (single(set, QStringLiteral("select count(*) from main_t")) != copied.entries ||
        single(set, QStringLiteral("select count(*) from srzc_t")) != copied.items)
        throw DbError(QStringLiteral("备份集的记录数与帐户不符"));
}

// Where the account's entries in the ledger and in the attached set first differ, both taken in
// the order they were recorded (nullopt: the rows have run out). The rows before that point are
// alike; keeping them keeps the order a full replacement would give, and a restore of a set the
// ledger has only grown past since (the usual case) writes only the rows that differ.
struct FirstDifference
{
    std::optional<qint64> liveId;
    std::optional<qint64> setId;
};

FirstDifference firstDifference(Database &db, int userId)
{
    // Each row as one text of SQL literals, so that types count and one comparison does. '+oID'
    // reads the table in the order of its row keys: no sort, and nothing read past a difference.
    QStringList literals;
    for (const QString &column : EntryColumns.split(QStringLiteral(", ")))
        literals << QStringLiteral("quote(%1)").arg(column);
    const QString sql = QStringLiteral("select ID, %1 from %2.main_t where +oID=? order by ID")
                            .arg(literals.join(QStringLiteral("||','||")));
    Statement live(db, sql.arg(QStringLiteral("main")));
    Statement set(db, sql.arg(QStringLiteral("bk")));
    live.bind(1, userId);
    set.bind(1, userId);
    for (;;) {
        const bool inLive = live.next();
        const bool inSet = set.next();
        if (!inLive || !inSet || live.text(1) != set.text(1)) {
            FirstDifference diff;
            if (inLive)
                diff.liveId = live.int64(0);
            if (inSet)
                diff.setId = set.int64(0);
            return diff;
        }
    }
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes a file's (or a folder's) content to the disk.
bool syncToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void removeStalePartials(const QDir &folder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList leftovers = folder.entryInfoList(
        {QStringLiteral(".backup-*.partial"), QStringLiteral(".backup-*.partial-journal")},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : leftovers) {
        if (file.lastModified().secsTo(now) > StalePartialSecs)
            QFile::remove(file.absoluteFilePath());
    }
}

bool roundTrips(const QString &password)
{
    const QString key = AppSettings::backupPassKeyText();
    return DecryptFromHex(EncryptToHex(password, key, KeySize128), key, KeySize128) ==
           std::optional(password);
}

QString setMessage(BackupSetInfo::Status status)
{
    switch (status) {
    case BackupSetInfo::Readable:
        return QString();
    case BackupSetInfo::NotASet:
        return QStringLiteral("\r\r所选文件不是Tallivo的备份集,不能恢复!\r当前数据没有任何改动。");
    case BackupSetInfo::Damaged:
        return QStringLiteral("\r\r所选备份集已经损坏,不能恢复!\r当前数据没有任何改动。");
    case BackupSetInfo::PasswordUnreadable:
        return QStringLiteral("\r\r所选备份集的密码无法读出,不能恢复!\r当前数据没有任何改动。");
    case BackupSetInfo::OtherAccount:
        return QStringLiteral("\r\r所选备份集含有其他帐户的数据,不能恢复到当前帐户!\r当前数据没有任何改动。");
    }
    return QString();
}

bool hasColumns(Database &db, const QString &table, const QString &columns)
{
    const QStringList present = db.columnNames(table);
    for (const QString &column : columns.split(QStringLiteral(", "))) {
        if (!present.contains(column, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

QString backupRootFolder(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral("backup"));
}

std::optional<QString> accountBackupFolder(const QString &backupRoot, const QString &accountName)
{
    return childPath(backupRoot, accountName);
}

bool isBackupSetName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".bk(userSet)"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".bk(loginPass)"), Qt::CaseInsensitive);
}

QString backupSetFileName(const QDateTime &when, bool loginPassword)
{
    return when.toString(QStringLiteral("yyyyMMddHHmm")) +
           (loginPassword ? QStringLiteral(".bk(loginPass)") : QStringLiteral(".bk(userSet)"));
}

QStringList listBackupSets(const QString &folder)
{
    QStringList sets;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (isBackupSetName(name))
            sets << name;
    }
    std::sort(sets.begin(), sets.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return sets;
}

void PruneBackups(const QString &backupRoot, const QString &accountName)
{
    const std::optional<QString> folder = accountBackupFolder(backupRoot, accountName);
    if (!folder || !ensurePrivateFolder(backupRoot) || !ensurePrivateFolder(*folder))
        return;
    const QStringList sets = listBackupSets(*folder);
    for (qsizetype i = 0; i < sets.size() - KeptSets; ++i)
        QFile::remove(*folder + QLatin1Char('/') + sets.at(i));
}

BackupResult BackupUserData(Database &db, const QString &databaseKey, const QString &backupRoot,
                            const BackupRequest &request)
{
    BackupResult result;
    auto fail = [&result](const QString &why) {
        result.error = QStringLiteral("\r\r数据备份失败!\r") + why;
        return result;
    };
    // A ledger found damaged in this run is not copied: a set of it would carry the damage.
    if (const std::optional<QString> damaged = ledgerDamageMessage(db))
        return fail(*damaged);
    const std::optional<QString> folder = accountBackupFolder(backupRoot, request.userName);
    if (!folder)
        return fail(QStringLiteral("帐户名称不能用作备份文件夹的名称。"));
    if (!ensurePrivateFolder(backupRoot) || !ensurePrivateFolder(*folder))
        return fail(QStringLiteral("不能创建备份文件夹 %1").arg(*folder));
    if (!roundTrips(request.password))
        return fail(QStringLiteral("备份集密码中含有不能保存的字符,请换一个密码。"));
    removeStalePartials(QDir(*folder));

    const QString target = *folder + QLatin1Char('/') +
                           backupSetFileName(request.when, request.password == request.loginPassword);
    QString partial;
    {
        // Made empty and private here; SQLite fills it as a new database.
        QTemporaryFile file(*folder + QLatin1Char('/') + PartialPattern);
        file.setAutoRemove(false);
        if (!file.open())
            return fail(QStringLiteral("不能在备份文件夹中写入文件: %1").arg(file.errorString()));
        partial = file.fileName();
    }
    try {
        const Copied copied = copyAccount(db, databaseKey, partial, request);
        checkSet(partial, databaseKey, copied);
        if (!syncToDisk(partial, O_RDONLY))
            throw DbError(QStringLiteral("备份集不能写入磁盘: %1").arg(systemError()));
        // One step: the name holds the old set or the new one, never a part of either.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            throw DbError(QStringLiteral("不能命名备份集 %1: %2").arg(target, systemError()));
        syncToDisk(*folder, O_RDONLY | O_DIRECTORY);
    } catch (const DbError &e) {
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        return fail(e.text());
    }
    PruneBackups(backupRoot, request.userName);
    result.ok = true;
    result.path = target;
    return result;
}

BackupSetInfo readBackupSet(const QString &path, const QString &databaseKey, int userId)
{
    BackupSetInfo info;
    auto refuse = [&info](BackupSetInfo::Status status) {
        info.status = status;
        info.message = setMessage(status);
        return info;
    };
    if (!QFileInfo(path).isFile())
        return refuse(BackupSetInfo::NotASet);
    Database set;
    if (!set.open(path, databaseKey, nullptr, setTables(), Database::Mode::ReadOnly))
        return refuse(BackupSetInfo::NotASet);
    try {
        if (!hasColumns(set, QStringLiteral("main_t"), EntryColumns) ||
            !hasColumns(set, QStringLiteral("srzc_t"), ItemColumns) ||
            !hasColumns(set, QStringLiteral("r"), QStringLiteral("isp")))
            return refuse(BackupSetInfo::NotASet);
        Statement check(set, QStringLiteral("PRAGMA quick_check"));
        if (!check.next() || check.text(0) != QLatin1String("ok"))
            return refuse(BackupSetInfo::Damaged);
        if (single(set, QStringLiteral("select count(*) from main_t where oID is not ?"), {userId}) > 0 ||
            single(set, QStringLiteral("select count(*) from srzc_t where loginid is not ?"), {userId}) > 0)
            return refuse(BackupSetInfo::OtherAccount);
        info.entries = int(single(set, QStringLiteral("select count(*) from main_t")));
        info.items = int(single(set, QStringLiteral("select count(*) from srzc_t")));
        Statement r(set, QStringLiteral("select isp from r order by rowid limit 1"));
        if (!r.next() || r.isNull(0))
            return refuse(BackupSetInfo::PasswordUnreadable);
        const std::optional<QString> password =
            DecryptFromHex(r.text(0), AppSettings::backupPassKeyText(), KeySize128);
        if (!password)
            return refuse(BackupSetInfo::PasswordUnreadable);
        info.password = *password;
    } catch (const DbError &) {
        return refuse(BackupSetInfo::Damaged);
    }
    info.status = BackupSetInfo::Readable;
    return info;
}

RestoreResult restoreBackupSet(Database &db, const QString &databaseKey, const QString &path, int userId)
{
    RestoreResult result;
    const BackupSetInfo checked = readBackupSet(path, databaseKey, userId);
    if (checked.status != BackupSetInfo::Readable) {
        result.error = checked.message;
        return result;
    }
    try {
        AttachedSet set(db, path, databaseKey);
        DeferredTransaction tx(db);
        // The first statement writes to the ledger: it waits for other writers as long as the
        // connection's timeout allows, and from then on the ledger is ours until the commit.
        // Only the account's rows are taken from the set, whatever else it may hold by now.
        db.execute(QStringLiteral("delete from main.srzc_t where loginid=?"), {userId});
        result.items = db.execute(QStringLiteral("insert into main.srzc_t (%1) select %1 from bk.srzc_t"
                                                 " where loginid=? order by ID")
                                      .arg(ItemColumns),
                                  {userId});
        const FirstDifference diff = firstDifference(db, userId);
        if (diff.liveId)
            db.execute(QStringLiteral("delete from main.main_t where oID=? and ID>=?"),
                       {userId, *diff.liveId});
        if (diff.setId) {
            db.execute(QStringLiteral("insert into main.main_t (%1) select %1 from bk.main_t"
                                      " where oID=? and ID>=? order by ID")
                           .arg(EntryColumns),
                       {userId, *diff.setId});
        }
        tx.commit();
        result.entries = checked.entries;
    } catch (const DbError &e) {
        result = RestoreResult();
        result.error = QStringLiteral("\r\r数据恢复失败,当前数据没有任何改动。\r") + e.text();
        return result;
    }
    result.ok = true;
    return result;
}
