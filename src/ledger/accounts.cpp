#include "ledger/accounts.h"

#include "core/passwordcipher.h"
#include "core/settings.h"
#include "storage/database.h"

QVector<AccountRecord> LoadUsers(Database &db)
{
    QVector<AccountRecord> users;
    Statement s(db, QStringLiteral("select ID, uname, upass, qx from log_T order by ID"));
    while (s.next()) {
        AccountRecord a;
        a.id = int(s.int64(0));
        a.name = s.text(1);
        a.rights = int(s.int64(3));
        QString error;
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
    return EncryptToHex(plain.trimmed(), AppSettings::userPassKeyText(), KeySize256);
}

void addThresholdRows(Database &db, int userId)
{
    Statement insert(db, QStringLiteral("insert into set_1 (yf, loginid) values (?, ?)"));
    for (int month = 1; month <= 12; ++month) {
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
    db.execute(QStringLiteral("insert into log_T (ID, uname, upass, qx) values (1, ?, ?, 0)"),
               {adminName, storedUserPassword(adminPassword)});
    Statement item(db, QStringLiteral("insert into srzc_t (Sname, typeID, loginid) values (?, ?, 1)"));
    auto addItems = [&](const auto &names, int kind) {
        for (const char *name : names) {
            item.reset();
            item.bind(1, QString::fromUtf8(name)).bind(2, kind).exec();
        }
    };
    addItems(kIncome, 1);
    addItems(kExpense, 2);
    db.exec(QStringLiteral("update srzc_t set newID=ID"));
    addThresholdRows(db, 1);
    db.exec(QStringLiteral("insert into r (isp) values (NULL)"));
    tx.commit();
}
