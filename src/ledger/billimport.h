#pragma once

#include "core/billtext.h"
#include "core/money.h"
#include "ledger/entrykind.h"
#include "ledger/period.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <optional>

class Database;

// Bill import: a bank or payment file read into a table, its columns mapped to the parts of
// an entry, each row classified (to add, already imported, skipped, refused) and the rows to
// add stored in one transaction as one import that can be undone as a whole.

enum class BillFormat { Csv, Qif, Ofx };
QString billFormatName(BillFormat format);

// The parts of an entry a column can give.
// ExpenseAmount is the second amount column of bills that keep income and expense apart
// (收入金额 / 支出金额, 贷方发生额 / 借方发生额); Amount then holds the income.
enum class BillField {
    Date,
    Kind,
    Amount,
    Counterparty,
    Description,
    Category,
    Remark,
    Status,
    ExpenseAmount
};
inline constexpr int BillFieldCount = 9;
// "日期/时间", "收/支", "金额", ...: the captions of the mapping controls.
QString billFieldCaption(BillField field);

// For each field, the column it is read from; -1 when none.
struct ColumnMapping
{
    std::array<int, BillFieldCount> column{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int &operator[](BillField f) { return column[size_t(f)]; }
    int operator[](BillField f) const { return column[size_t(f)]; }
    bool operator==(const ColumnMapping &) const = default;
    QString toText() const; // "0,4,5,-1,..."
    static ColumnMapping fromText(const QString &text, int columns);
};

// A bill file as a table: the header row and the records below it. QIF and OFX files become
// a table of fixed columns (日期, 金额, 交易对方, 说明, 分类, 编号).
struct BillTable
{
    BillFormat format = BillFormat::Csv;
    BillEncoding encoding = BillEncoding::Utf8;
    QStringList header;
    int headerLine = 0; // 1-based line of the header row; 0 for QIF and OFX
    QVector<CsvRecord> records;
    ColumnMapping proposed;
    QString error; // why nothing could be read; empty when the table is usable
    bool cancelled = false;
};

// Reads a bill from bytes: encoding, format, header row (preamble lines above it are
// skipped), records and a proposed mapping from the header's words. `progress`, when given,
// hears of the splitting of a CSV text as 50..100 percent and may stop it (false).
BillTable readBill(const QByteArray &bytes, const std::function<bool(int percent)> &progress = {});

// Reads a bill file in chunks. `progress` gets the share done (0..100) now and then; when it
// returns false the read stops and the table comes back cancelled, holding nothing.
BillTable readBillFile(const QString &path, const std::function<bool(int percent)> &progress = {});

// The text that identifies a header layout, under which a confirmed mapping is remembered.
QString headerLayoutKey(const QStringList &header);

// The column mapping the account confirmed for a header layout; nullopt when none.
std::optional<ColumnMapping> rememberedMapping(Database &db, int userId, const QStringList &header);
void rememberMapping(Database &db, int userId, const QStringList &header, const ColumnMapping &mapping);

// A rule the user confirmed: rows whose category (or counterparty) reads `pattern` go to the
// item. It applies to rows of the item's kind.
struct ItemRule
{
    qint64 id = 0;
    BillField field = BillField::Category; // Category or Counterparty
    QString pattern;
    EntryKind kind = EntryKind::Expense;
    int itemId = 0; // the item's newID
};
QVector<ItemRule> listItemRules(Database &db, int userId);
// Stores a rule; a rule of the same field, text and kind is replaced. Returns its id.
qint64 saveItemRule(Database &db, int userId, const ItemRule &rule);
void deleteItemRule(Database &db, int userId, qint64 ruleId);

enum class BillRowState { Ready, Duplicate, Skipped, Refused };
// "导入", "重复", "跳过", "拒绝".
QString billRowStateText(BillRowState state);

// One record as it will be stored, or why it will not be.
struct BillRow
{
    int line = 0;
    BillRowState state = BillRowState::Ready;
    QString reason;
    EntryKind kind = EntryKind::Expense;
    Money amount;
    QDate date;
    QString remark; // what goes into main_t.bz
    int itemId = 0; // newID; 0 when no item applies
    QString itemName;
    QString key; // identifies the bill row among earlier imports of the account
};

struct PreviewOptions
{
    ColumnMapping mapping;
    bool skipNeutral = true;      // rows whose 收/支 is neither income nor expense
    bool skipFailedStatus = true; // rows whose status says failed, closed or refunded
    QVector<ItemRule> rules;
    int fallbackExpenseItem = 0; // newID of the item for unmatched expense rows; 0 = none
    int fallbackIncomeItem = 0;
};

// Classifies every record of the table for the account: date, kind and amount read, status and
// neutral rows skipped, items assigned by rule or fallback, rows imported before marked as
// duplicates. Reads the database, writes nothing. `progress`, when given, hears of the rows done
// (0..100 percent) every few thousand rows; when it returns false the preview stops and is empty.
QVector<BillRow> previewBill(Database &db, int userId, const BillTable &table, const PreviewOptions &options,
                             const std::function<bool(int percent)> &progress = {});

struct BillCounts
{
    int ready = 0;
    int duplicate = 0;
    int skipped = 0;
    int refused = 0;
};
BillCounts countRows(const QVector<BillRow> &rows);

struct ImportResult
{
    qint64 batchId = 0; // 0 when nothing was added
    int added = 0;
    int duplicate = 0;
    int skipped = 0;
    int refused = 0;
    QDate firstDate; // the range of the added entries
    QDate lastDate;
};

// Stores the Ready rows as entries of the account in one transaction, with the import's
// record; a row that turned into a duplicate since the preview is counted as one. The
// source is the file name shown in the list of imports.
ImportResult importBill(Database &db, int userId, const QVector<BillRow> &rows, const QString &source,
                        BillFormat format, const QDateTime &when);

struct ImportBatch
{
    qint64 id = 0;
    QDateTime created;
    QString source;
    QString format;
    int added = 0;
    int remaining = 0; // of the entries it added, those still in the ledger
};
// The account's latest imports, newest first.
QVector<ImportBatch> listImports(Database &db, int userId, int limit = 20);
// Removes an import: the entries it added that are still there, and its record. Returns how
// many entries went; -1 when the import is not the account's.
int undoImport(Database &db, int userId, qint64 batchId);
// Removes every import record of an account (imports, imported rows, item rules, column
// mappings); the account's deletion runs it in its own transaction. The entries stay.
void forgetImports(Database &db, int userId);

// Writes the account's entries of the period as CSV in UTF-8 with a byte order mark: a
// header row, then one row per entry (日期, 类型, 项目, 金额, 备注), oldest first. A text cell
// beginning with =, +, - or @ gets a leading apostrophe so spreadsheets do not run it as a
// formula. False with the reason when the file could not be written. Returns the rows written
// in *count.
bool exportEntriesCsv(Database &db, const PeriodFilter &filter, const QString &path, int *count,
                      QString *error);
