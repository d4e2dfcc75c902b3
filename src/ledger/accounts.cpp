/*
 * Manages the account rows of log_T and the data tied to them in set_1, srzc_t, main_t and r.
 * Passwords are stored through storedUserPassword and read back with DecryptFromHex, both using
 * the settings' user key text and AES-256. First-run setup, creation, deletion and password
 * changes each run inside a Transaction that is committed only after all of their statements. A
 * new ordinary account copies account 1's item list, and deleting the last account of a name also
 * removes its backup folder.
 */
#include "ledger/accounts.h"

#include "core/foldertree.h"
#include "core/passwordcipher.h"
#include "core/paths.h"
#include "core/settings.h"
#include "ledger/billimport.h"
#include "storage/database.h"

#include <QFileInfo>

QVector<AccountRecord> LoadUsers(Database &db)
{
    QVector<AccountRecord> users;
    // Rows come back in ID order, so the administrator with ID 1 comes first.
    Statement s(db, QStringLiteral("select ID, uname, upass, qx from log_T order by ID"));
    while (s.next()) {
        AccountRecord a;
        a.id = int(s.int64(0));
        a.name = s.text(1);
        a.rights = int(s.int64(3));
        QString error;
        // A password that cannot be deciphered does not drop the account; the error is kept on its
        // record instead.
        const auto plain =
            DecryptFromHex(s.text(2).trimmed(), AppSettings::userPassKeyText(), KeySize256, &error);
        if (plain)
            a.password = *plain;
        else
            a.passwordError = error;
        users << a;
    }
    return users;
}

QString storedUserPassword(const QString &plain)
{
    // The password is trimmed before enciphering, so blanks at its ends are never stored, matching
    // the trim DecryptFromHex does.
    return EncryptToHex(plain.trimmed(), AppSettings::userPassKeyText(), KeySize256);
}

void addThresholdRows(Database &db, int userId)
{
    Statement insert(db, QStringLiteral("insert into set_1 (yf, loginid) values (?, ?)"));
    // Adds one threshold row for each month, 1 to 12.
    for (int month = 1; month <= 12; ++month) {
        // The prepared statement is reset before being bound again for the next row.
        insert.reset();
        insert.bind(1, month).bind(2, userId).exec();
    }
}

void createFirstRunContent(Database &db, const QString &adminName, const QString &adminPassword)
{
    static const char *const kIncome[] = {"工资", "奖金", "投资收益", "兼职收入", "其他收入"};
    static const char *const kExpense[] = {"餐饮", "交通", "购物", "居住",     "水电煤气", "通讯",
                                           "医疗", "教育", "娱乐", "人情往来", "其他支出"};
    Transaction tx(db);
    // The administrator always gets ID 1 and qx 0. deleteAccount refuses qx 0, and
    // listOrdinaryAccounts leaves it out.
    db.execute(QStringLiteral("insert into log_T (ID, uname, upass, qx) values (1, ?, ?, 0)"),
               {adminName, storedUserPassword(adminPassword)});
    Statement item(db, QStringLiteral("insert into srzc_t (Sname, typeID, loginid) values (?, ?, 1)"));
    // Kind 1 marks income items and kind 2 marks expense items.
    auto addItems = [&](const auto &names, int kind) {
        for (const char *name : names) {
            item.reset();
            item.bind(1, QString::fromUtf8(name)).bind(2, kind).exec();
        }
    };
    addItems(kIncome, 1);
    addItems(kExpense, 2);
    // For the first account's items, newID equals their own ID.
    db.exec(QStringLiteral("update srzc_t set newID=ID"));
    addThresholdRows(db, 1);
    // Adds the single r row, whose isp starts out NULL.
    db.exec(QStringLiteral("insert into r (isp) values (NULL)"));
    tx.commit();
}

QVector<AccountName> listOrdinaryAccounts(Database &db)
{
    QVector<AccountName> accounts;
    // qx<>0 leaves out the administrator.
    Statement s(db, QStringLiteral("select ID, uname from log_T where qx<>0 order by ID"));
    while (s.next())
        accounts.append({int(s.int64(0)), s.text(1)});
    return accounts;
}

QString accountNameProblem(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Each message starts with "\r\r", as the other messages in this file do.
    if (trimmed.isEmpty())
        return QStringLiteral("\r\r帐户名称不能为空!");
    // The name must be usable as a backup folder name, because deleteAccount finds that folder
    // with childPath(backupRoot, name).
    if (!isSafePathComponent(trimmed))
        return QStringLiteral("\r\r帐户名称不能用作备份文件夹的名称!\r"
                              "名称不能是“.”或“..”,不能含有 / 、\\ 或控制字符,也不能太长。");
    return QString();
}

NewAccount createAccount(Database &db, const QString &name, const QString &defaultPassword)
{
    NewAccount account;
    account.error = accountNameProblem(name);
    if (!account.error.isEmpty())
        return account;
    account.name = name.trimmed();

    Transaction tx(db);
    db.execute(QStringLiteral("insert into log_T (uname, upass) values (?, ?)"),
               {account.name, storedUserPassword(defaultPassword)});
    // The new log_T ID; the threshold rows and copied items are tied to it.
    const int id = int(db.lastInsertId());
    addThresholdRows(db, id);

    Statement maxId(db, QStringLiteral("select max(ID) as maxid from srzc_t"));
    // The copies get newIDs after the current maximum. For example, a maximum of 20 and five
    // source rows give newIDs 21 to 25.
    const qint64 base = maxId.next() ? maxId.int64(0) : 0; // a null max reads as 0
    // The copies get loginid id, so as long as id is not 1 they never match this query.
    Statement source(db, QStringLiteral("select Sname, typeID from srzc_t where loginid=1 order by ID"));
    Statement insert(
        db, QStringLiteral("insert into srzc_t (Sname, typeID, loginid, newID) values (?, ?, ?, ?)"));
    qint64 k = 0;
    while (source.next()) {
        insert.reset();
        insert.bind(1, source.value(0)).bind(2, source.value(1)).bind(3, id).bind(4, base + ++k).exec();
    }
    tx.commit();
    account.id = id;
    return account;
}

DeletedAccount deleteAccount(Database &db, int userId, const QString &backupRoot)
{
    DeletedAccount result;
    QString name;
    {
        Transaction tx(db);
        // An early return leaves the transaction uncommitted.
        Statement account(db, QStringLiteral("select uname, qx from log_T where ID=?"));
        account.bind(1, userId);
        if (!account.next()) {
            result.error = QStringLiteral("\r\r这个帐户已经不存在!");
            return result;
        }
        if (account.int64(1) == 0) {
            result.error = QStringLiteral("\r\r管理员帐户不能删除!");
            return result;
        }
        name = account.text(0);
        // The account's rows are removed from every table that refers to it, all inside the same
        // transaction.
        db.execute(QStringLiteral("delete from log_T where ID=?"), {userId});
        db.execute(QStringLiteral("delete from main_t where oID=?"), {userId});
        db.execute(QStringLiteral("delete from set_1 where loginid=?"), {userId});
        db.execute(QStringLiteral("delete from srzc_t where loginid=?"), {userId});
        forgetImports(db, userId);
        tx.commit();
    }
    result.deleted = true;

    // Accounts of the same name share one backup folder; it goes with the last of them.
    Statement sameName(db, QStringLiteral("select count(*) from log_T where uname=?"));
    sameName.bind(1, name);
    const bool shared = sameName.next() && sameName.int64(0) > 0;
    const std::optional<QString> folder = childPath(backupRoot, name);
    // A stored name that childPath rejects means no folder is looked for or removed.
    if (!shared && folder && QFileInfo(*folder).isDir())
        result.folderRemoved = DeleteDirTree(*folder, backupRoot);
    return result;
}

bool isCurrentPassword(const QString &typed, const QString &current)
{
    // Only the typed text is trimmed; the current password has already been trimmed by
    // DecryptFromHex.
    return typed.trimmed() == current;
}

bool isStorablePassword(const QString &password)
{
    const QString text = password.trimmed();
    const QString key = AppSettings::userPassKeyText();
    // A password is storable only when it comes back unchanged through GBK, enciphering and
    // deciphering. Text whose GBK bytes do not read back as the same text fails this check.
    return DecryptFromHex(EncryptToHex(text, key, KeySize256), key, KeySize256) == std::optional(text);
}

QString newPasswordProblem(const QString &typed, const QString &retyped)
{
    // A mismatch and an empty or all-blank password get the same message.
    if (typed != retyped || typed.trimmed().isEmpty())
        return QStringLiteral("\r\r两次密码输入不一致!");
    if (!isStorablePassword(typed))
        return QStringLiteral("\r\r密码中含有不能保存的字符,请换一个密码!");
    return QString();
}

void changePassword(Database &db, int userId, const QString &password)
{
    Transaction tx(db);
    // Exactly one row must change. Otherwise it throws before commit, so nothing is written.
    if (db.execute(QStringLiteral("update log_T set upass=? where ID=?"),
                   {storedUserPassword(password), userId}) != 1)
        throw DbError(QStringLiteral("帐户 %1 不存在").arg(userId));
    tx.commit();
}
