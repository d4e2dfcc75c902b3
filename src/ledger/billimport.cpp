/*
 * Reads bills from payment apps and banks (CSV, QIF or OFX) into a table of records with a
 * proposed column mapping, turns the records into preview rows, and writes the ready rows as
 * ledger entries. Data goes readBillFile, then readBill (decode, detect the format, parse), then
 * previewBill with the user's mapping, rules and options, then importBill. Each ready row gets a
 * content key, so rows imported before are marked duplicates, both in preview and again inside the
 * import transaction. Per-account state lives in the import tables: mappings remembered by header
 * layout, item rules, and batches with rows linking each imported entry to its key; listImports
 * and undoImport work on batches, and forgetImports clears them all. Progress callbacks get a
 * percentage and cancel by returning false. It also exports a period's entries to CSV.
 */
#include "ledger/billimport.h"

#include "core/dates.h"
#include "ledger/items.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace {

// The words a header cell holds for each field, best first. A cell equal to a word wins over
// one that only contains it.
const QStringList &fieldWords(BillField field)
{
    // One list per field, indexed by the field's value, so the rows must stay in BillField's
    // order: date, kind, amount, counterparty, description, category, remark, status, expense
    // amount. billFieldCaption uses the same order. Words are compared with normalized header
    // cells, so English words are written in lower case.
    static const std::array<QStringList, BillFieldCount> words{{
        {QStringLiteral("交易时间"), QStringLiteral("交易日期"), QStringLiteral("记账日期"),
         QStringLiteral("交易创建时间"), QStringLiteral("日期"), QStringLiteral("时间"),
         QStringLiteral("date")},
        {QStringLiteral("收/支"), QStringLiteral("收支"), QStringLiteral("收支类型"), QStringLiteral("借贷"),
         QStringLiteral("资金流向")},
        {QStringLiteral("金额(元)"), QStringLiteral("金额（元）"), QStringLiteral("交易金额"),
         QStringLiteral("金额"), QStringLiteral("收入金额"), QStringLiteral("贷方发生额"),
         QStringLiteral("存入金额"), QStringLiteral("amount")},
        {QStringLiteral("交易对方"), QStringLiteral("对方户名"), QStringLiteral("对方名称"),
         QStringLiteral("对方"), QStringLiteral("收款方"), QStringLiteral("商户"), QStringLiteral("payee")},
        {QStringLiteral("商品说明"), QStringLiteral("商品名称"), QStringLiteral("商品"),
         QStringLiteral("摘要"), QStringLiteral("交易说明"), QStringLiteral("用途"), QStringLiteral("说明"),
         QStringLiteral("description")},
        {QStringLiteral("交易分类"), QStringLiteral("分类"), QStringLiteral("交易类型"),
         QStringLiteral("类别"), QStringLiteral("category")},
        {QStringLiteral("备注"), QStringLiteral("附言"), QStringLiteral("remark"), QStringLiteral("memo")},
        {QStringLiteral("交易状态"), QStringLiteral("当前状态"), QStringLiteral("状态"),
         QStringLiteral("status")},
        {QStringLiteral("支出金额"), QStringLiteral("借方发生额"), QStringLiteral("支取金额")},
    }};
    return words[size_t(field)];
}

// Header cells are compared after trimming, lower-casing and dropping ASCII spaces, so " Amount "
// equals "amount" and "交易 时间" equals "交易时间". headerLayoutKey uses the same form, so a remembered
// mapping survives such differences.
QString normalizedHeader(const QString &cell)
{
    QString t = cell.trimmed().toLower();
    t.remove(u' ');
    return t;
}

// Each field takes at most one column and each column at most one field: fields are served in the
// order below, and a column once taken is passed over by later fields. A field with no match keeps
// the mapping's default.
ColumnMapping proposeMapping(const QStringList &header)
{
    ColumnMapping mapping;
    QVector<bool> taken(header.size(), false);
    QStringList cells;
    for (const QString &cell : header)
        cells << normalizedHeader(cell);
    // The expense amount first: its words ("支出金额") also hold the amount's ("金额").
    static const BillField order[BillFieldCount] = {
        BillField::ExpenseAmount, BillField::Date,         BillField::Kind,
        BillField::Amount,        BillField::Counterparty, BillField::Description,
        BillField::Category,      BillField::Remark,       BillField::Status};
    // Example: with header "支出金额(元)", "收入金额(元)", the expense amount takes column 0 by containment,
    // and the amount's "金额(元)", also contained in column 0, falls on column 1. With the amount
    // served first, it would take column 0 and the expense amount would find none.
    for (BillField field : order) {
        const int f = int(field);
        const QStringList &words = fieldWords(field);
        int found = -1;
        for (const QString &word : words) {
            // The inner loop stops once a column is found, so the first word in the best-first
            // list that matches any cell decides, and for that word the leftmost free cell wins.
            for (int c = 0; c < cells.size() && found < 0; ++c) {
                if (!taken[c] && cells[c] == word)
                    found = c;
            }
        }
        for (const QString &word : words) {
            for (int c = 0; c < cells.size() && found < 0; ++c) {
                if (!taken[c] && cells[c].contains(word))
                    found = c;
            }
        }
        if (found >= 0) {
            mapping.column[size_t(f)] = found;
            taken[found] = true;
        }
    }
    return mapping;
}

// Drops rows with nothing filled, or with a single filled cell that does not parse as a bill date,
// such as a summary line under the transactions. A row holding only a date is kept and reaches
// preview, which refuses it for having too few columns.
bool isBlankOrNote(const CsvRecord &record)
{
    int filled = 0;
    QString only;
    for (qsizetype c = 0; c < record.size(); ++c) {
        if (!record.cellView(c).isEmpty()) {
            ++filled;
            only = record.cell(c);
        }
    }
    return filled == 0 || (filled == 1 && !parseBillDate(only).isValid());
}

// QIF and OFX records are built as six cells in this order. The sixth, the number or FITID, is
// mapped to no field.
QStringList fixedHeader()
{
    return {QStringLiteral("日期"), QStringLiteral("金额"), QStringLiteral("交易对方"),
            QStringLiteral("说明"), QStringLiteral("分类"), QStringLiteral("编号")};
}

// No kind column is mapped, so for QIF and OFX previewBill takes the kind from the amount's sign.
// Column 4 holds QIF's L category or OFX's TRNTYPE.
ColumnMapping fixedMapping()
{
    ColumnMapping m;
    m[BillField::Date] = 0;
    m[BillField::Amount] = 1;
    m[BillField::Counterparty] = 2;
    m[BillField::Description] = 3;
    m[BillField::Category] = 4;
    return m;
}

// Splitting fills the second half of the progress range: the characters done out of the text's
// length map to 50..100, so 300 of 600 gives 75. The size is at least 1, so an empty text does not
// divide by zero. A false from progress stops the split and leaves the table cancelled, with no
// records.
void readCsv(const QString &text, BillTable &table, const std::function<bool(int)> &progress)
{
    bool stopped = false;
    QVector<CsvRecord> records;
    if (progress) {
        const qsizetype size = std::max<qsizetype>(text.size(), 1);
        records = splitCsv(text, [&](qsizetype done) {
            stopped = !progress(50 + int(done * 50 / size));
            return stopped;
        });
    } else {
        records = splitCsv(text);
    }
    if (stopped) {
        table.cancelled = true;
        table.error = QStringLiteral("已取消");
        return;
    }
    // The header is the first row, among the first two hundred, that names a date and an
    // amount column; what stands above it (an export's title lines) is not part of the table.
    qsizetype headerAt = -1;
    const qsizetype limit = std::min<qsizetype>(records.size(), 200);
    for (qsizetype i = 0; i < limit && headerAt < 0; ++i) {
        // Records with fewer than two cells cannot name both a date and an amount column, so they
        // are not tried.
        if (records[i].size() < 2)
            continue;
        const ColumnMapping m = proposeMapping(records[i].cells());
        if (m[BillField::Date] >= 0 && m[BillField::Amount] >= 0)
            headerAt = i;
    }
    if (headerAt < 0) {
        table.error = QStringLiteral("找不到表头行(需要日期和金额两列)");
        return;
    }
    // The mapping is proposed again from the chosen header and kept as table.proposed. The records
    // after the header are moved out of the local list, which is not used again.
    table.header = records[headerAt].cells();
    table.headerLine = records[headerAt].line;
    table.proposed = proposeMapping(table.header);
    for (qsizetype i = headerAt + 1; i < records.size(); ++i) {
        if (!isBlankOrNote(records[i]))
            table.records.append(std::move(records[i]));
    }
}

// QIF lists transactions as lines whose first character is a field code, each transaction ended by
// a line holding ^. Empty lines and lines beginning with ! (type and option headers) are ignored.
void readQif(const QString &text, BillTable &table)
{
    table.header = fixedHeader();
    table.proposed = fixedMapping();
    QStringList current(6, QString());
    int currentLine = 0;
    bool any = false;
    int line = 0;
    const QStringList lines = text.split(u'\n');
    for (QString raw : lines) {
        ++line;
        raw = raw.trimmed();
        if (raw.isEmpty() || raw.startsWith(u'!'))
            continue;
        // This is set on the first field line after a ^, so a record's line is where its
        // transaction starts.
        if (!any)
            currentLine = line;
        const QChar code = raw[0];
        const QString value = raw.mid(1).trimmed();
        if (code == u'^') {
            if (any)
                table.records.append(CsvRecord::fromCells(currentLine, current));
            current = QStringList(6, QString());
            any = false;
            continue;
        }
        any = true;
        switch (code.unicode()) {
        case 'D': {
            // A date that parseQifDate understands is stored in ISO form; otherwise the raw text
            // is kept for parseBillDate to try in preview.
            const QDate date = parseQifDate(value);
            current[0] = date.isValid() ? dateIso(date) : value;
            break;
        }
        case 'T':
        case 'U':
            // T always sets the amount and U only fills an empty one, so T wins in either order:
            // "U12.50" then "T12.5" leaves 12.5, and T then U keeps T's value.
            if (current[1].isEmpty() || code == u'T')
                current[1] = value;
            break;
        case 'P':
            current[2] = value;
            break;
        case 'M':
            current[3] = value;
            break;
        case 'L':
            current[4] = value;
            break;
        case 'N':
            current[5] = value;
            break;
        default:
            break;
        }
    }
    // A last transaction that has no closing ^ is still kept.
    if (any)
        table.records.append(CsvRecord::fromCells(currentLine, current));
    if (table.records.isEmpty())
        table.error = QStringLiteral("QIF文件中没有交易");
}

// &amp; is replaced last, so an escaped entity stays literal: "&amp;lt;" becomes "&lt;", not "<".
QString xmlText(QString t)
{
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    t.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return t.trimmed();
}

// OFX 1.x is SGML (leaf elements without end tags), 2.x is XML; reading each element's text
// up to the next '<' serves both.
void readOfx(const QString &text, BillTable &table)
{
    table.header = fixedHeader();
    table.proposed = fixedMapping();
    // line follows the text's line at the tag being read. Newlines between the previous tag and
    // this one are added first, then those inside the tag. The value's own newlines are counted on
    // the next pass, when they lie before the next '<'.
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool inTransaction = false;
    QStringList current;
    int currentLine = 0;
    while (i < n) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0)
            break;
        line += int(QStringView(text).mid(i, open - i).count(u'\n'));
        const qsizetype close = text.indexOf(u'>', open);
        // A '<' with no '>' after it, or no further '<', ends the reading; records already closed
        // are kept.
        if (close < 0)
            break;
        // Tags are trimmed and upper-cased, so <stmttrn> and </StmtTrn> are recognized too.
        const QString tag = text.mid(open + 1, close - open - 1).trimmed().toUpper();
        qsizetype next = text.indexOf(u'<', close);
        if (next < 0)
            next = n;
        // The value is the text up to the next '<'. That is a leaf's content in both forms; after
        // an aggregate's opening tag it is only whitespace, which xmlText trims to empty.
        const QString value = xmlText(text.mid(close + 1, next - close - 1));
        line += int(QStringView(text).mid(open, close - open).count(u'\n'));
        i = close + 1;
        // An opening STMTTRN starts a fresh six-cell record, dropping any record still open; its
        // line is the line on which the tag ends.
        if (tag == QLatin1String("STMTTRN")) {
            inTransaction = true;
            currentLine = line;
            current = QStringList(6, QString());
        } else if (tag == QLatin1String("/STMTTRN")) {
            // A closing STMTTRN without an opening one adds nothing.
            if (inTransaction)
                table.records.append(CsvRecord::fromCells(currentLine, current));
            inTransaction = false;
        } else if (inTransaction) {
            if (tag == QLatin1String("DTPOSTED"))
                current[0] = value;
            else if (tag == QLatin1String("TRNAMT"))
                current[1] = value;
            else if (tag == QLatin1String("NAME") || tag == QLatin1String("PAYEE"))
                current[2] = value;
            else if (tag == QLatin1String("MEMO"))
                current[3] = value;
            else if (tag == QLatin1String("TRNTYPE"))
                current[4] = value;
            else if (tag == QLatin1String("FITID"))
                current[5] = value;
        }
    }
    if (table.records.isEmpty())
        table.error = QStringLiteral("OFX文件中没有交易");
}

BillFormat detectFormat(const QString &text)
{
    // Only the first 4096 characters are examined, trimmed so that leading blank lines do not hide
    // a QIF header. OFX is tested first. Anything else is read as CSV, whose header search then
    // decides whether the text is a bill.
    const QString head = text.left(4096).trimmed();
    if (head.startsWith(QLatin1String("OFXHEADER"), Qt::CaseInsensitive) ||
        head.contains(QLatin1String("<OFX>"), Qt::CaseInsensitive))
        return BillFormat::Ofx;
    if (head.startsWith(QLatin1String("!Type:"), Qt::CaseInsensitive) ||
        head.startsWith(QLatin1String("!Account"), Qt::CaseInsensitive) ||
        head.startsWith(QLatin1String("!Option"), Qt::CaseInsensitive))
        return BillFormat::Qif;
    return BillFormat::Csv;
}

QString sha1Hex(const QString &text)
{
    // SHA-1 of the UTF-8 bytes, as 40 lower-case hex characters.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Substring match without regard to case, so "退款成功", "交易关闭" and "Refunded" all count as failed.
bool statusFailed(const QString &status)
{
    static const QStringList words{
        QStringLiteral("失败"), QStringLiteral("关闭"),   QStringLiteral("退款"),
        QStringLiteral("已退"), QStringLiteral("撤销"),   QStringLiteral("冲正"),
        QStringLiteral("fail"), QStringLiteral("refund"), QStringLiteral("cancel")};
    for (const QString &w : words) {
        if (status.contains(w, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// 收入/支出 as payment apps write them, 贷/借 as bank statements of a deposit account do.
std::optional<EntryKind> kindOfText(const QString &text)
{
    static const QStringList income{QStringLiteral("收入"), QStringLiteral("收"), QStringLiteral("贷"),
                                    QStringLiteral("贷方"), QStringLiteral("存入")};
    static const QStringList expense{QStringLiteral("支出"), QStringLiteral("支"), QStringLiteral("借"),
                                     QStringLiteral("借方"), QStringLiteral("支取")};
    if (text.contains(QStringLiteral("收入")) || income.contains(text))
        return EntryKind::Income;
    if (text.contains(QStringLiteral("支出")) || expense.contains(text))
        return EntryKind::Expense;
    return std::nullopt;
}

QString cellOf(const CsvRecord &record, int column)
{
    return record.cell(column);
}

} // namespace

QString billFormatName(BillFormat format)
{
    switch (format) {
    case BillFormat::Qif:
        return QStringLiteral("QIF");
    case BillFormat::Ofx:
        return QStringLiteral("OFX");
    case BillFormat::Csv:
        break;
    }
    return QStringLiteral("CSV");
}

// Nine captions, indexed by the field's value in BillField's order, the same order fieldWords
// uses.
QString billFieldCaption(BillField field)
{
    static const char *const captions[] = {"日期/时间", "收/支", "金额", "交易对方", "说明",
                                           "分类",      "备注",  "状态", "支出金额"};
    return QString::fromUtf8(captions[int(field)]);
}

// One number per field in BillField's order, with a negative number for an unmapped field, e.g.
// "0,-1,1,...".
QString ColumnMapping::toText() const
{
    QStringList parts;
    for (int c : column)
        parts << QString::number(c);
    return parts.join(u',');
}

// Reads toText's form back for a header of `columns` cells. A part that does not parse, or falls
// outside 0..columns-1, becomes -1, so a mapping remembered for a wider table cannot point past
// this one: "0,7" with 5 columns maps the date to 0 and the kind to nothing. Parts past the field
// count are ignored, and fields with no part keep the default.
ColumnMapping ColumnMapping::fromText(const QString &text, int columns)
{
    ColumnMapping m;
    const QStringList parts = text.split(u',');
    for (int f = 0; f < BillFieldCount && f < parts.size(); ++f) {
        bool ok = false;
        const int c = parts[f].toInt(&ok);
        m.column[size_t(f)] = ok && c >= 0 && c < columns ? c : -1;
    }
    return m;
}

// The detected encoding is kept on the table even when decoding fails. Only the CSV reader uses
// the progress callback; QIF and OFX are parsed in one go.
BillTable readBill(const QByteArray &bytes, const std::function<bool(int)> &progress)
{
    BillTable table;
    const DecodedBill decoded = decodeBillBytes(bytes);
    table.encoding = decoded.encoding;
    if (!decoded.error.isEmpty()) {
        table.error = decoded.error;
        return table;
    }
    table.format = detectFormat(decoded.text);
    switch (table.format) {
    case BillFormat::Ofx:
        readOfx(decoded.text, table);
        break;
    case BillFormat::Qif:
        readQif(decoded.text, table);
        break;
    case BillFormat::Csv:
        readCsv(decoded.text, table, progress);
        break;
    }
    return table;
}

BillTable readBillFile(const QString &path, const std::function<bool(int)> &progress)
{
    BillTable table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        table.error = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return table;
    }
    // Reading reports 0..50 of the progress range, and readBill's CSV split reports 50..100. A
    // file over 512 MB is refused before anything is read.
    const qint64 size = file.size();
    static constexpr qint64 MaxBytes = 512LL * 1024 * 1024;
    if (size > MaxBytes) {
        table.error = QStringLiteral("文件太大(超过512MB)");
        return table;
    }
    QByteArray bytes;
    bytes.reserve(size);
    static constexpr qint64 Chunk = 1024 * 1024;
    while (!file.atEnd()) {
        const QByteArray part = file.read(Chunk);
        // An empty read counts as a failure only when the device reports an error; otherwise the
        // loop goes on until atEnd.
        if (part.isEmpty() && file.error() != QFileDevice::NoError) {
            table.error = QStringLiteral("读取文件失败: %1").arg(file.errorString());
            return table;
        }
        // Progress is bytes read times 50 over the size: 3 MB of a 12 MB file reports 12, and a
        // file whose size reads as 0 reports 50 for each chunk.
        bytes += part;
        // Reading is the first half of the work, splitting and classifying the second.
        if (progress && !progress(size > 0 ? int(bytes.size() * 50 / size) : 50)) {
            table.cancelled = true;
            table.error = QStringLiteral("已取消");
            return table;
        }
    }
    table = readBill(bytes, progress);
    // Any cancellation, during the parse or at the final report of 100, returns a fresh table
    // holding only the cancelled flag and message, so no partly read records leave this function.
    if (table.cancelled || (progress && !progress(100))) {
        BillTable cancelled;
        cancelled.cancelled = true;
        cancelled.error = QStringLiteral("已取消");
        return cancelled;
    }
    return table;
}

// The key under which mappings are remembered: SHA-1 of the normalized cells joined by the 0x1f
// control character. The same columns in the same order give the same key whatever their spacing
// or letter case, while a reordered or renamed column gives another.
QString headerLayoutKey(const QStringList &header)
{
    QStringList cells;
    for (const QString &cell : header)
        cells << normalizedHeader(cell);
    return sha1Hex(cells.join(QChar(0x1f)));
}

// nullopt when the import tables do not exist yet or nothing is stored for this account and
// layout. fromText checks a stored mapping against the header's width.
std::optional<ColumnMapping> rememberedMapping(Database &db, int userId, const QStringList &header)
{
    if (!hasImportTables(db))
        return std::nullopt;
    Statement s(db, QStringLiteral("select mapping from import_mapping where oid=? and layout=?"));
    s.bind(1, userId).bind(2, headerLayoutKey(header));
    if (!s.next())
        return std::nullopt;
    return ColumnMapping::fromText(s.text(0), int(header.size()));
}

// Creates the import tables when needed. Insert or replace lets a new choice replace a row it
// conflicts with, instead of failing.
void rememberMapping(Database &db, int userId, const QStringList &header, const ColumnMapping &mapping)
{
    EnsureImportTables(db);
    Transaction tx(db);
    db.execute(
        QStringLiteral("insert or replace into import_mapping (oid, layout, mapping) values (?, ?, ?)"),
        {userId, headerLayoutKey(header), mapping.toText()});
    tx.commit();
}

// The account's rules in id order. Stored numbers are read leniently: any field other than the
// counterparty becomes the category, and any kind other than income becomes expense.
QVector<ItemRule> listItemRules(Database &db, int userId)
{
    QVector<ItemRule> rules;
    if (!hasImportTables(db))
        return rules;
    Statement s(db, QStringLiteral("select id, field, pattern, typeID, itemId from import_rule where oid=?"
                                   " order by id"));
    s.bind(1, userId);
    while (s.next()) {
        ItemRule r;
        r.id = s.int64(0);
        r.field = s.int64(1) == int(BillField::Counterparty) ? BillField::Counterparty : BillField::Category;
        r.pattern = s.text(2);
        r.kind = s.int64(3) == int(EntryKind::Income) ? EntryKind::Income : EntryKind::Expense;
        r.itemId = int(s.int64(4));
        rules << r;
    }
    return rules;
}

// The pattern is stored trimmed. An earlier rule with the same field, trimmed pattern and kind is
// deleted first, in the same transaction, so saving again replaces that rule's item instead of
// adding a second rule. Returns the new rule's id.
qint64 saveItemRule(Database &db, int userId, const ItemRule &rule)
{
    EnsureImportTables(db);
    Transaction tx(db);
    db.execute(QStringLiteral("delete from import_rule where oid=? and field=? and pattern=? and typeID=?"),
               {userId, int(rule.field), rule.pattern.trimmed(), int(rule.kind)});
    db.execute(QStringLiteral(
                   "insert into import_rule (oid, field, pattern, typeID, itemId) values (?, ?, ?, ?, ?)"),
               {userId, int(rule.field), rule.pattern.trimmed(), int(rule.kind), rule.itemId});
    const qint64 id = db.lastInsertId();
    tx.commit();
    return id;
}

// Matching oid as well as id means the id of another account's rule deletes nothing.
void deleteItemRule(Database &db, int userId, qint64 ruleId)
{
    if (!hasImportTables(db))
        return;
    Transaction tx(db);
    db.execute(QStringLiteral("delete from import_rule where id=? and oid=?"), {ruleId, userId});
    tx.commit();
}

QString billRowStateText(BillRowState state)
{
    switch (state) {
    case BillRowState::Duplicate:
        return QStringLiteral("重复");
    case BillRowState::Skipped:
        return QStringLiteral("跳过");
    case BillRowState::Refused:
        return QStringLiteral("拒绝");
    case BillRowState::Ready:
        break;
    }
    return QStringLiteral("导入");
}

namespace {

// The keys of the account's imported rows dated from `first` to `last` whose entries are still
// there. One range read of the covering index instead of a lookup per row.
QSet<QString> importedKeys(Database &db, int userId, const QDate &first, const QDate &last)
{
    // An invalid first date means no row was ready, so no query is made. The join with main_t
    // leaves out keys whose entries have been deleted since, so those rows count as new again and
    // can be imported once more.
    QSet<QString> keys;
    if (!first.isValid() || !hasImportTables(db))
        return keys;
    Statement s(db, QStringLiteral("select r.src from import_row r join main_t e on e.ID=r.entryId"
                                   " where r.oid=? and r.mdate between ? and ?"));
    s.bind(1, userId).bind(2, dateIso(first)).bind(3, dateIso(last));
    while (s.next())
        keys.insert(s.text(0));
    return keys;
}

// Grows [first, last] to include the date; an invalid bound is replaced by it.
void widen(QDate &first, QDate &last, const QDate &date)
{
    if (!first.isValid() || date < first)
        first = date;
    if (!last.isValid() || date > last)
        last = date;
}

} // namespace

// Writes nothing. Each record becomes one row: refused for unusable data, skipped by the options,
// marked duplicate when its key was imported before, or ready. A cancel through progress, asked
// every 4096 rows, returns an empty vector.
QVector<BillRow> previewBill(Database &db, int userId, const BillTable &table, const PreviewOptions &options,
                             const std::function<bool(int)> &progress)
{
    QVector<BillRow> rows;
    rows.reserve(table.records.size());
    const ColumnMapping &map = options.mapping;

    // These arrays are indexed by int(kind) - 1, one slot each for income and expense. The names
    // let rules and fallbacks be checked against the account's current items.
    QHash<int, QString> itemNames[2]; // by kind, newID -> name
    for (EntryKind kind : {EntryKind::Income, EntryKind::Expense}) {
        for (const Item &item : listItems(db, kind, userId))
            itemNames[int(kind) - 1].insert(item.newId, item.name);
    }
    QHash<QString, int> ruleItems[2][2]; // [kind][category=0, counterparty=1] pattern -> item
    // A rule whose item is no longer one of the account's items of that kind is dropped. Patterns
    // are trimmed and lower-cased here and later looked up with the whole lower-cased cell, so a
    // rule matches a cell equal to it, not one that merely contains it.
    for (const ItemRule &rule : options.rules) {
        if (itemNames[int(rule.kind) - 1].contains(rule.itemId))
            ruleItems[int(rule.kind) - 1][rule.field == BillField::Counterparty ? 1 : 0].insert(
                rule.pattern.trimmed().toLower(), rule.itemId);
    }

    // Counts how often each base digest has occurred in this file, for the per-copy key below.
    QHash<QByteArray, int> occurrences;
    QDate first, last;
    const qsizetype total = std::max<qsizetype>(table.records.size(), 1);
    for (const CsvRecord &record : table.records) {
        // (rows.size() & 4095) == 4095 holds once every 4096 rows, after 4095, 8191 and so on; the
        // percentage is rows done out of the records.
        if (progress && (rows.size() & 4095) == 4095 && !progress(int(rows.size() * 100 / total)))
            return {};
        BillRow row;
        row.line = record.line;
        auto refuse = [&row](const QString &reason) {
            row.state = BillRowState::Refused;
            row.reason = reason;
        };
        if (map[BillField::Date] < 0 || map[BillField::Amount] < 0) {
            refuse(QStringLiteral("未指定日期列或金额列"));
            rows.append(row);
            continue;
        }
        // needed is one past the highest mapped column, and an unmapped -1 adds nothing. With date
        // 0, amount 5 and status 7 it is 8, and a shorter record is refused below.
        int needed = 0;
        for (int c : map.column)
            needed = std::max(needed, c + 1);
        const QString dateText = cellOf(record, map[BillField::Date]);
        const QString amountText = cellOf(record, map[BillField::Amount]);
        const QString kindText = cellOf(record, map[BillField::Kind]);
        const QString status = cellOf(record, map[BillField::Status]);
        const QString category = cellOf(record, map[BillField::Category]);
        const QString counterparty = cellOf(record, map[BillField::Counterparty]);
        QStringList remarkParts;
        // The remark joins counterparty, description and remark with spaces, leaving out empty
        // cells and a lone "/": "Shop", "/", "tea" gives "Shop tea".
        for (const QString &part : {counterparty, cellOf(record, map[BillField::Description]),
                                    cellOf(record, map[BillField::Remark])}) {
            if (!part.isEmpty() && part != QLatin1String("/"))
                remarkParts << part;
        }
        row.remark = remarkParts.join(u' ');
        row.date = parseBillDate(dateText);
        BillAmount amount = parseBillAmount(amountText);
        // With separate income and expense columns, the filled one gives the amount and the kind.
        const bool split = map[BillField::ExpenseAmount] >= 0;
        bool splitExpense = false;
        if (split && record.size() >= needed) {
            const QString expenseText = cellOf(record, map[BillField::ExpenseAmount]);
            const BillAmount expense = parseBillAmount(expenseText);
            // A side counts as filled when its text is not empty and does not parse to zero. Text
            // that fails to parse still counts, so its parse error becomes the refusal. An income
            // of "" with an expense of "12.00" gives the expense; "0.00" with "" gives 金额为空.
            const bool hasIncome = !amountText.isEmpty() && !(amount.cents && *amount.cents == 0);
            const bool hasExpense = !expenseText.isEmpty() && !(expense.cents && *expense.cents == 0);
            if (hasIncome && hasExpense) {
                amount = {std::nullopt, QStringLiteral("收入和支出金额都有")};
            } else if (hasExpense) {
                amount = expense;
                splitExpense = true;
            } else if (!hasIncome) {
                amount = {std::nullopt, QStringLiteral("金额为空")};
            }
        }

        // Checks run in order and the first failure gives the reason: enough columns, a readable
        // date, an amount that parsed, then a non-zero amount.
        if (record.size() < needed)
            refuse(QStringLiteral("列数不足: 有%1列, 需要%2列").arg(record.size()).arg(needed));
        else if (!row.date.isValid())
            refuse(QStringLiteral("日期无法识别: %1").arg(dateText));
        else if (!amount.cents)
            refuse(amount.reason);
        else if (*amount.cents == 0)
            refuse(QStringLiteral("金额为零"));

        if (row.state == BillRowState::Ready) {
            const qint64 cents = *amount.cents;
            // The stored amount is always positive. The sign picks the kind only when neither
            // split columns nor recognized kind text decide it, negative meaning expense: -35.20
            // with no kind column becomes an expense of 35.20.
            row.amount = Money::fromCents(cents < 0 ? -cents : cents);
            bool neutral = false;
            if (split) {
                row.kind = splitExpense ? EntryKind::Expense : EntryKind::Income;
            } else if (map[BillField::Kind] >= 0) {
                const std::optional<EntryKind> kind = kindOfText(kindText);
                neutral = !kind;
                row.kind = kind.value_or(cents < 0 ? EntryKind::Expense : EntryKind::Income);
            } else {
                row.kind = cents < 0 ? EntryKind::Expense : EntryKind::Income;
            }
            // A row can be neutral only when a kind column is mapped and kindOfText does not
            // recognize its text. A neutral row that is not skipped keeps the kind its sign gives.
            // The failed-status skip applies only when the neutral skip did not.
            if (neutral && options.skipNeutral) {
                row.state = BillRowState::Skipped;
                row.reason = QStringLiteral("不计收支: %1")
                                 .arg(kindText.isEmpty() ? QStringLiteral("(空)") : kindText);
            } else if (options.skipFailedStatus && statusFailed(status)) {
                row.state = BillRowState::Skipped;
                row.reason = QStringLiteral("交易状态: %1").arg(status);
            }
        }

        if (row.state == BillRowState::Ready) {
            const int k = int(row.kind) - 1;
            // The item comes from a category rule first, then a counterparty rule, then the
            // option's fallback when that is one of the account's items of this kind. 0 means
            // none, and such a row is refused.
            int item = ruleItems[k][0].value(category.toLower(), 0);
            if (item == 0)
                item = ruleItems[k][1].value(counterparty.toLower(), 0);
            if (item == 0) {
                const int fallback =
                    row.kind == EntryKind::Expense ? options.fallbackExpenseItem : options.fallbackIncomeItem;
                if (itemNames[k].contains(fallback))
                    item = fallback;
            }
            if (item == 0) {
                refuse(row.kind == EntryKind::Expense ? QStringLiteral("未选择支出项目")
                                                      : QStringLiteral("未选择收入项目"));
            } else {
                row.itemId = item;
                row.itemName = itemNames[k].value(item);
            }
        }

        if (row.state == BillRowState::Ready) {
            // The same bill row twice in one file is two payments: the n-th copy gets its own key.
            QCryptographicHash digest(QCryptographicHash::Sha1);
            // The base digest covers kind, ISO date, cents, and the bytes of record.text() and
            // record.ends(), so the same text split into different cells hashes differently.
            // Hashing the base with the copy number n gives row.key: two identical rows get n = 0
            // and 1, so importing the file again marks both as duplicates, while a later file with
            // three copies adds only the third.
            digest.addData(QStringLiteral("%1|%2|%3|")
                               .arg(int(row.kind))
                               .arg(dateIso(row.date))
                               .arg(row.amount.cents())
                               .toUtf8());
            digest.addData(QByteArrayView(reinterpret_cast<const char *>(record.text().constData()),
                                          record.text().size() * qsizetype(sizeof(QChar))));
            digest.addData(QByteArrayView(reinterpret_cast<const char *>(record.ends().constData()),
                                          record.ends().size() * qsizetype(sizeof(int))));
            const QByteArray base = digest.result();
            const int n = occurrences[base]++;
            digest.reset();
            digest.addData(base);
            digest.addData(QByteArray::number(n));
            row.key = QString::fromLatin1(digest.result().toHex());
            // Only ready rows widen the date range used for the duplicate lookup.
            widen(first, last, row.date);
        }
        rows.append(row);
    }
    // One range query over the ready rows' dates. Only rows still ready can become duplicates, so
    // refused and skipped rows keep their reasons.
    const QSet<QString> imported = importedKeys(db, userId, first, last);
    if (!imported.isEmpty()) {
        for (BillRow &row : rows) {
            if (row.state == BillRowState::Ready && imported.contains(row.key)) {
                row.state = BillRowState::Duplicate;
                row.reason = QStringLiteral("已导入过");
            }
        }
    }
    return rows;
}

BillCounts countRows(const QVector<BillRow> &rows)
{
    BillCounts c;
    for (const BillRow &row : rows) {
        switch (row.state) {
        case BillRowState::Ready:
            ++c.ready;
            break;
        case BillRowState::Duplicate:
            ++c.duplicate;
            break;
        case BillRowState::Skipped:
            ++c.skipped;
            break;
        case BillRowState::Refused:
            ++c.refused;
            break;
        }
    }
    return c;
}

// Writes the ready rows as entries under one batch, in one transaction. The duplicate, skipped and
// refused counts start from the preview states, and nothing is written when no row is ready.
ImportResult importBill(Database &db, int userId, const QVector<BillRow> &rows, const QString &source,
                        BillFormat format, const QDateTime &when)
{
    ImportResult result;
    const BillCounts counts = countRows(rows);
    result.duplicate = counts.duplicate;
    result.skipped = counts.skipped;
    result.refused = counts.refused;
    if (counts.ready == 0)
        return result;

    EnsureImportTables(db);
    Transaction tx(db);
    // The batch is inserted first, with added set to 0, to obtain the id each import_row points
    // at; its count is filled in after the rows.
    db.execute(
        QStringLiteral(
            "insert into import_batch (oid, created, source, format, added) values (?, ?, ?, ?, 0)"),
        {userId, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), source, billFormatName(format)});
    const qint64 batchId = db.lastInsertId();
    QDate first, last;
    for (const BillRow &row : rows) {
        if (row.state == BillRowState::Ready)
            widen(first, last, row.date);
    }
    // Keys are read again inside the transaction, so rows imported since the preview are counted
    // as duplicates rather than added twice. Keys written here join the set as they go.
    QSet<QString> imported = importedKeys(db, userId, first, last);
    Statement insertEntry(db, QStringLiteral("insert into main_t (type, xmID, je, mdate, bz, y, m, d, oID)"
                                             " values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Statement insertRow(
        db,
        QStringLiteral("insert into import_row (entryId, batchId, oid, mdate, src) values (?, ?, ?, ?, ?)"));
    for (const BillRow &row : rows) {
        if (row.state != BillRowState::Ready)
            continue;
        if (imported.contains(row.key)) {
            ++result.duplicate;
            continue;
        }
        imported.insert(row.key);
        requireStorableDate(row.date);
        insertEntry.reset();
        insertEntry.bindAll({int(row.kind), row.itemId, row.amount.cents(), dateIso(row.date), row.remark,
                             row.date.year(), row.date.month(), row.date.day(), userId});
        insertEntry.exec();
        insertRow.reset();
        // db.lastInsertId() is read right after the entry's insert and before import_row's own
        // insert, so it is the new entry's ID.
        insertRow.bindAll({db.lastInsertId(), batchId, userId, dateIso(row.date), row.key});
        insertRow.exec();
        ++result.added;
        if (!result.firstDate.isValid() || row.date < result.firstDate)
            result.firstDate = row.date;
        if (!result.lastDate.isValid() || row.date > result.lastDate)
            result.lastDate = row.date;
    }
    if (result.added == 0)
        return result; // the transaction rolls back: no empty import is recorded
    db.execute(QStringLiteral("update import_batch set added=? where id=?"), {result.added, batchId});
    tx.commit();
    // batchId is set only once the batch is committed.
    result.batchId = batchId;
    return result;
}

// Newest batches first, at most `limit`. remaining counts the batch's rows whose entries still
// exist, so it falls below added as entries are deleted.
QVector<ImportBatch> listImports(Database &db, int userId, int limit)
{
    QVector<ImportBatch> batches;
    if (!hasImportTables(db))
        return batches;
    Statement s(db, QStringLiteral("select b.id, b.created, b.source, b.format, b.added,"
                                   " (select count(*) from import_row r join main_t e on e.ID=r.entryId"
                                   " where r.batchId=b.id)"
                                   " from import_batch b where b.oid=? order by b.id desc limit ?"));
    s.bind(1, userId).bind(2, limit);
    while (s.next()) {
        ImportBatch b;
        b.id = s.int64(0);
        b.created = QDateTime::fromString(s.text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        b.source = s.text(2);
        b.format = s.text(3);
        b.added = int(s.int64(4));
        b.remaining = int(s.int64(5));
        batches << b;
    }
    return batches;
}

// Returns -1 when there are no import tables or the batch is not the account's; otherwise returns
// the number of entries deleted, not counting those already removed by hand. The early return
// leaves the transaction uncommitted. Entries are deleted first because their subquery reads
// import_row, which is deleted next.
int undoImport(Database &db, int userId, qint64 batchId)
{
    if (!hasImportTables(db))
        return -1;
    Transaction tx(db);
    {
        Statement owner(db, QStringLiteral("select 1 from import_batch where id=? and oid=?"));
        owner.bind(1, batchId).bind(2, userId);
        if (!owner.next())
            return -1;
    }
    const int removed = db.execute(QStringLiteral("delete from main_t where oID=? and ID in"
                                                  " (select entryId from import_row where batchId=?)"),
                                   {userId, batchId});
    db.execute(QStringLiteral("delete from import_row where batchId=?"), {batchId});
    db.execute(QStringLiteral("delete from import_batch where id=?"), {batchId});
    tx.commit();
    return removed;
}

// Clears every import record of the account, with no transaction, and leaves the imported entries
// themselves in main_t. The table names come from the fixed list, so formatting them into the SQL
// takes in no outside text.
void forgetImports(Database &db, int userId)
{
    if (!hasImportTables(db))
        return;
    for (const char *table : {"import_row", "import_batch", "import_rule", "import_mapping"})
        db.execute(QStringLiteral("delete from %1 where oid=?").arg(QLatin1String(table)), {userId});
}

namespace {

// A cell beginning with =, +, - or @ gets a leading apostrophe, so a spreadsheet opening the
// export shows it as text rather than a formula: "=SUM(A1)" is written as "'=SUM(A1)".
QString spreadsheetSafe(const QString &text)
{
    if (!text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@'))
        return QLatin1Char('\'') + text;
    return text;
}

} // namespace

bool exportEntriesCsv(Database &db, const PeriodFilter &filter, const QString &path, int *count,
                      QString *error)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed export
    // leaves any earlier file as it was. The whole CSV is built in memory and written at once.
    // count and error are optional, and count is set only on success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The UTF-8 byte order mark, which spreadsheet programs that look for it use to read the file
    // as UTF-8; rows end in CRLF.
    QByteArray out("\xEF\xBB\xBF");
    out += QStringLiteral("日期,类型,项目,金额,备注\r\n").toUtf8();
    // Entries keep their item through srzc_t.newID; one whose item is gone is written without a name.
    Statement s = prepareOverPeriod(db,
                                    QStringLiteral("select mdate, type, (select Sname from srzc_t where"
                                                   " srzc_t.newID=main_t.xmID and srzc_t.loginid=main_t.oID"
                                                   " and srzc_t.typeID=main_t.type), je, bz from main_t"
                                                   " where 1=1") +
                                        filter.sql() + QStringLiteral(" order by mdate, ID"),
                                    {}, filter);
    int rows = 0;
    while (s.next()) {
        // Only the item name and the remark, which come from user text, pass through
        // spreadsheetSafe and csvCell; the date is the stored text, and the amount is formatted
        // with two decimals. Any type other than income is written as 支出.
        const QStringList cells{
            s.text(0), s.int64(1) == int(EntryKind::Income) ? QStringLiteral("收入") : QStringLiteral("支出"),
            csvCell(spreadsheetSafe(s.text(2))), Money::fromCents(s.int64(3)).toFixed2(),
            csvCell(spreadsheetSafe(s.text(4)))};
        out += cells.join(u',').toUtf8();
        out += "\r\n";
        ++rows;
    }
    if (file.write(out) != out.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (count)
        *count = rows;
    return true;
}
