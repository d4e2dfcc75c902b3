/*
 * Imports a bill file into the current account's entries. loadFile reads the file into m_table
 * through readBillFile and, for CSV, restores a mapping remembered for the same header. The
 * mapping combos, skip boxes, fallback items and rules then feed currentOptions, and updatePreview
 * runs previewBill to fill m_rows, which BillPreviewModel shows through a pointer. onImportClicked
 * writes m_rows with importBill and remembers the mapping, and the imports list lets a batch be
 * undone. m_loading blocks re-entry while processEvents runs during long work, and m_filling
 * silences change signals while combos are refilled.
 */
#include "ui/billimportwindow.h"

#include "core/clock.h"
#include "core/dates.h"
#include "ledger/items.h"
#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"
#include "ui/newitemwindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The rows of the preview grid, one per bill record, read from the window's vector.
class BillPreviewModel final : public QAbstractTableModel
{
public:
    // Column values order the view's sections, and the captions in headerData follow the same
    // order; ColumnCount must stay last, since it sizes the table.
    enum Column { Line, State, Kind, Date, Amount, ItemName, Remark, Reason, ColumnCount };

    explicit BillPreviewModel(QObject *parent) : QAbstractTableModel(parent) {}

    // The model holds only a pointer to the window's vector, so it must be reset around any
    // replacement of that vector or it will read stale storage.
    void setRows(const QVector<BillRow> *rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The table is flat: any valid parent has no rows, and a null vector gives an empty grid.
        return parent.isValid() || !m_rows ? 0 : int(m_rows->size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const captions[] = {"行", "状态", "类型", "日期", "金额", "项目", "备注", "原因"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
            return QString::fromUtf8(captions[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows past the vector's end, and calls made before any vector is set, return an empty
        // value.
        if (!m_rows || !index.isValid() || index.row() >= m_rows->size())
            return {};
        const BillRow &row = m_rows->at(index.row());
        // Refused rows keep their line, state, date, item, remark and reason, but show blank kind
        // and amount.
        const bool shown = row.state != BillRowState::Refused;
        // The user role on the amount column gives the integer cents instead of the grouped yuan
        // text.
        if (role == Qt::UserRole && index.column() == Amount)
            return row.amount.cents();
        if (role == Qt::TextAlignmentRole && index.column() == Amount)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case Line:
            return row.line;
        case State:
            return billRowStateText(row.state);
        case Kind:
            return shown ? (row.kind == EntryKind::Income ? QStringLiteral("收入") : QStringLiteral("支出"))
                         : QString();
        case Date:
            return row.date.isValid() ? dateIso(row.date) : QString();
        case Amount:
            return shown ? row.amount.toGroupedYuan() : QString();
        case ItemName:
            return row.itemName;
        case Remark:
            return row.remark;
        case Reason:
            return row.reason;
        default:
            return {};
        }
    }

private:
    const QVector<BillRow> *m_rows = nullptr;
};

namespace {

QPushButton *makeButton(const char *objectName, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    return button;
}

// Object names are listed in BillField order, and entry f names m_columns[f]; the array is sized
// by BillFieldCount.
const char *const ColumnControlNames[BillFieldCount] = {
    "cb_colDate",     "cb_colKind",   "cb_colAmount", "cb_colCounterparty", "cb_colDescription",
    "cb_colCategory", "cb_colRemark", "cb_colStatus", "cb_colExpenseAmount"};

} // namespace

// Builds every control, fills items, rules and imports from the database in one guarded step, and
// then shows the empty mapping and preview. The window flags add a maximize button to the dialog.
TForm_drzd::TForm_drzd(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_db(db), m_session(session)
{
    setWindowTitle(QStringLiteral("导入账单"));

    // The file and how it was read.
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("ed_file"));
    auto *browse = makeButton("btn_openFile", QStringLiteral("选择文件..."), this);
    auto *load = makeButton("btn_load", QStringLiteral("读取"), this);
    m_formatLabel = new QLabel(this);
    m_formatLabel->setObjectName(QStringLiteral("lbl_format"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pb_load"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_cancelLoad = makeButton("btn_cancelLoad", QStringLiteral("停止"), this);
    m_cancelLoad->setEnabled(false);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("账单文件:"), this));
    fileRow->addWidget(m_fileEdit, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(load);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_formatLabel, 1);
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_cancelLoad);

    // The column mapping.
    auto *mappingBox = new QGroupBox(QStringLiteral("列对应"), this);
    auto *mappingForm = new QFormLayout(mappingBox);
    for (int f = 0; f < BillFieldCount; ++f) {
        m_columns[f] = new QComboBox(mappingBox);
        m_columns[f]->setObjectName(QLatin1String(ColumnControlNames[f]));
        mappingForm->addRow(billFieldCaption(BillField(f)) + QLatin1Char(':'), m_columns[f]);
        // Any mapping combo change goes to mappingChanged, which reads all combos back into
        // m_table.proposed.
        connect(m_columns[f], &QComboBox::currentIndexChanged, this, &TForm_drzd::mappingChanged);
    }
    m_skipNeutral = new QCheckBox(QStringLiteral("跳过不计收支的记录"), mappingBox);
    m_skipNeutral->setObjectName(QStringLiteral("chk_skipNeutral"));
    m_skipNeutral->setChecked(true);
    m_skipStatus = new QCheckBox(QStringLiteral("跳过失败、关闭和退款的记录"), mappingBox);
    m_skipStatus->setObjectName(QStringLiteral("chk_skipStatus"));
    m_skipStatus->setChecked(true);
    mappingForm->addRow(m_skipNeutral);
    mappingForm->addRow(m_skipStatus);
    connect(m_skipNeutral, &QCheckBox::toggled, this, &TForm_drzd::updatePreview);
    connect(m_skipStatus, &QCheckBox::toggled, this, &TForm_drzd::updatePreview);

    // Items: the fallback of each kind and the rules.
    auto *itemBox = new QGroupBox(QStringLiteral("项目"), this);
    m_expenseItem = new QComboBox(itemBox);
    m_expenseItem->setObjectName(QStringLiteral("cb_expenseItem"));
    m_incomeItem = new QComboBox(itemBox);
    m_incomeItem->setObjectName(QStringLiteral("cb_incomeItem"));
    auto *newExpense = makeButton("btn_newExpenseItem", QStringLiteral("新建..."), itemBox);
    auto *newIncome = makeButton("btn_newIncomeItem", QStringLiteral("新建..."), itemBox);
    m_ruleField = new QComboBox(itemBox);
    m_ruleField->setObjectName(QStringLiteral("cb_ruleField"));
    // The rule field combo carries the BillField number as data, and only category and
    // counterparty are offered for matching.
    m_ruleField->addItem(billFieldCaption(BillField::Category), int(BillField::Category));
    m_ruleField->addItem(billFieldCaption(BillField::Counterparty), int(BillField::Counterparty));
    m_rulePattern = new QLineEdit(itemBox);
    m_rulePattern->setObjectName(QStringLiteral("ed_rulePattern"));
    m_ruleItem = new QComboBox(itemBox);
    m_ruleItem->setObjectName(QStringLiteral("cb_ruleItem"));
    auto *addRule = makeButton("btn_addRule", QStringLiteral("添加规则"), itemBox);
    m_ruleList = new QListWidget(itemBox);
    m_ruleList->setObjectName(QStringLiteral("lst_rules"));
    auto *delRule = makeButton("btn_delRule", QStringLiteral("删除规则"), itemBox);
    auto *itemGrid = new QGridLayout(itemBox);
    itemGrid->addWidget(new QLabel(QStringLiteral("其余支出记入:"), itemBox), 0, 0);
    itemGrid->addWidget(m_expenseItem, 0, 1, 1, 2);
    itemGrid->addWidget(newExpense, 0, 3);
    itemGrid->addWidget(new QLabel(QStringLiteral("其余收入记入:"), itemBox), 1, 0);
    itemGrid->addWidget(m_incomeItem, 1, 1, 1, 2);
    itemGrid->addWidget(newIncome, 1, 3);
    itemGrid->addWidget(m_ruleField, 2, 0);
    itemGrid->addWidget(m_rulePattern, 2, 1);
    itemGrid->addWidget(m_ruleItem, 2, 2);
    itemGrid->addWidget(addRule, 2, 3);
    itemGrid->addWidget(m_ruleList, 3, 0, 1, 3);
    itemGrid->addWidget(delRule, 3, 3, Qt::AlignTop);
    // Changing a fallback item recomputes the preview, since unmatched rows take these items
    // through currentOptions.
    connect(m_expenseItem, &QComboBox::currentIndexChanged, this, &TForm_drzd::updatePreview);
    connect(m_incomeItem, &QComboBox::currentIndexChanged, this, &TForm_drzd::updatePreview);

    // The preview and the result.
    m_model = new BillPreviewModel(this);
    m_preview = new QTableView(this);
    m_preview->setObjectName(QStringLiteral("grid_preview"));
    m_preview->setModel(m_model);
    m_preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->hide();
    // Rows are one font line plus 6 pixels high.
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    m_preview->horizontalHeader()->setStretchLastSection(true);
    m_preview->setWordWrap(false);
    // Columns of a known shape get the room of their widest value; remark and reason elide.
    {
        const QFont font = m_preview->font();
        const QFontMetrics metrics(font);
        // The samples are a seven-digit line number, a date and the widest grouped amount; the
        // digits are replaced by the font's widest ones so every value fits.
        fitColumn(m_preview, BillPreviewModel::Line, font,
                  {withWidestDigits(QStringLiteral("0000000"), metrics)});
        fitColumn(m_preview, BillPreviewModel::State, font, {QStringLiteral("导入"), QStringLiteral("重复")});
        fitColumn(m_preview, BillPreviewModel::Kind, font, {QStringLiteral("支出")});
        fitColumn(m_preview, BillPreviewModel::Date, font,
                  {withWidestDigits(QStringLiteral("2000-00-00"), metrics)});
        fitColumn(m_preview, BillPreviewModel::Amount, font, {widestGroupedAmount(metrics)});
        m_preview->setColumnWidth(BillPreviewModel::ItemName, 120);
        m_preview->setColumnWidth(BillPreviewModel::Remark, 220);
        showFullTextTips(m_preview);
    }
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("lbl_counts"));
    auto *import = makeButton("btn_import", QStringLiteral("导入"), this);

    // The latest imports.
    auto *importsBox = new QGroupBox(QStringLiteral("最近的导入"), this);
    m_imports = new QListWidget(importsBox);
    m_imports->setObjectName(QStringLiteral("lst_imports"));
    auto *undo = makeButton("btn_undo", QStringLiteral("撤销所选导入"), importsBox);
    auto *importsLayout = new QVBoxLayout(importsBox);
    importsLayout->addWidget(m_imports);
    importsLayout->addWidget(undo, 0, Qt::AlignRight);
    auto *close = makeButton("btn_close", QStringLiteral("关闭"), this);

    auto *side = new QVBoxLayout;
    side->addWidget(mappingBox);
    side->addWidget(itemBox);
    side->addWidget(importsBox, 1);
    auto *main = new QVBoxLayout;
    main->addWidget(m_preview, 1);
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(m_counts, 1);
    resultRow->addWidget(import);
    resultRow->addWidget(close);
    main->addLayout(resultRow);
    auto *body = new QHBoxLayout;
    body->addLayout(side);
    body->addLayout(main, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(progressRow);
    layout->addLayout(body, 1);
    resize(1100, 720);

    connect(browse, &QPushButton::clicked, this, &TForm_drzd::onBrowseClicked);
    connect(load, &QPushButton::clicked, this, &TForm_drzd::loadFile);
    // The stop button only sets a flag. reportProgress then returns false to readBillFile or
    // previewBill on its next call.
    connect(m_cancelLoad, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });
    connect(newExpense, &QPushButton::clicked, this, [this] { newItem(EntryKind::Expense); });
    connect(newIncome, &QPushButton::clicked, this, [this] { newItem(EntryKind::Income); });
    connect(addRule, &QPushButton::clicked, this, &TForm_drzd::onAddRuleClicked);
    connect(delRule, &QPushButton::clicked, this, &TForm_drzd::onDeleteRuleClicked);
    connect(import, &QPushButton::clicked, this, &TForm_drzd::onImportClicked);
    connect(undo, &QPushButton::clicked, this, &TForm_drzd::onUndoClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The database reads share one guarded call. The mapping choices and the preview still follow,
    // on the empty table.
    guarded([this] {
        fillItems();
        fillRules();
        fillImports();
    });
    fillMappingChoices();
    updatePreview();
}

TForm_drzd::~TForm_drzd() = default;

void TForm_drzd::onBrowseClicked()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择账单文件"), QString(),
        QStringLiteral("账单文件 (*.csv *.txt *.qif *.ofx *.qfx);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    m_fileEdit->setText(path);
    loadFile();
}

void TForm_drzd::loadFile()
{
    // This guard blocks a second load while a file or preview is being worked on, since
    // processEvents can deliver another load click or a browse.
    if (m_loading)
        return;
    const QString path = m_fileEdit->text().trimmed();
    if (path.isEmpty()) {
        ShowWarning(QStringLiteral("\r\r请选择账单文件!"));
        return;
    }
    m_loading = true;
    // The stop flag is cleared so that a stop from an earlier run does not end this one at once.
    m_cancelRequested = false;
    m_cancelLoad->setEnabled(true);
    m_progress->setValue(0);
    // The window stays responsive while a long file is read: the progress callback lets
    // events through, so the stop button can be pressed.
    BillTable table = readBillFile(path, [this](int percent) { return reportProgress(percent); });
    m_cancelLoad->setEnabled(false);
    m_loading = false;
    // A stopped or failed read leaves m_table, m_source and the preview exactly as they were.
    if (table.cancelled) {
        m_progress->setValue(0);
        m_formatLabel->setText(QStringLiteral("已停止读取"));
        return;
    }
    if (!table.error.isEmpty()) {
        ShowWarning(QStringLiteral("\r\r无法读取账单文件: %1").arg(table.error));
        m_formatLabel->setText(table.error);
        return;
    }
    // Only a successful read replaces the table and the source name that importBill records for
    // the batch.
    m_table = std::move(table);
    m_source = QFileInfo(path).fileName();
    // Only CSV tables have a header to look up. A mapping remembered for this header replaces the
    // proposed one, and a failed lookup keeps the proposal.
    if (m_table.format == BillFormat::Csv) {
        guarded([this] {
            if (const std::optional<ColumnMapping> known =
                    rememberedMapping(m_db, m_session.CurrentUserId, m_table.header))
                m_table.proposed = *known;
        });
    }
    // For example, headerLine 3 adds ", 表头在第3行" to the status, and 0 adds nothing.
    QString where =
        m_table.headerLine > 0 ? QStringLiteral(", 表头在第%1行").arg(m_table.headerLine) : QString();
    m_formatLabel->setText(QStringLiteral("%1, %2%3, %4条记录")
                               .arg(billFormatName(m_table.format), billEncodingName(m_table.encoding), where)
                               .arg(m_table.records.size()));
    fillMappingChoices();
    updatePreview();
}

// The window stays responsive during long work: events get through, so the stop button can be
// pressed. False once it was.
bool TForm_drzd::reportProgress(int percent)
{
    m_progress->setValue(percent);
    // processEvents can run any slot, including updatePreview and loadFile, which is why both of
    // them check m_loading.
    QCoreApplication::processEvents();
    return !m_cancelRequested;
}

void TForm_drzd::fillMappingChoices()
{
    // m_filling keeps clear, addItem and setCurrentIndex from reaching mappingChanged, which would
    // overwrite m_table.proposed halfway through the fill.
    m_filling = true;
    for (int f = 0; f < BillFieldCount; ++f) {
        QComboBox *box = m_columns[f];
        box->clear();
        // Entry 0 is "(无)" with data -1. Each header column c gets data c and the label c+1, so
        // the header 日期, 金额 gives "1. 日期" and "2. 金额".
        box->addItem(QStringLiteral("(无)"), -1);
        for (int c = 0; c < m_table.header.size(); ++c)
            box->addItem(QStringLiteral("%1. %2").arg(c + 1).arg(m_table.header[c]), c);
        // A proposed column missing from the list makes findData return -1, and the choice falls
        // back to "(无)".
        box->setCurrentIndex(std::max(0, box->findData(m_table.proposed.column[size_t(f)])));
        // The mapping can be edited only for a CSV table that has a header.
        box->setEnabled(m_table.format == BillFormat::Csv && !m_table.header.isEmpty());
    }
    m_filling = false;
}

void TForm_drzd::mappingChanged()
{
    if (m_filling)
        return;
    for (int f = 0; f < BillFieldCount; ++f)
        m_table.proposed.column[size_t(f)] = m_columns[f]->currentData().toInt();
    updatePreview();
}

void TForm_drzd::fillItems()
{
    m_filling = true;
    // The current choices are saved by item id and restored after the refill. An id that no longer
    // exists falls back to index 0.
    const int expense = m_expenseItem->currentData().toInt();
    const int income = m_incomeItem->currentData().toInt();
    const int ruleItem = m_ruleItem->currentData().toInt();
    m_expenseItem->clear();
    m_incomeItem->clear();
    m_ruleItem->clear();
    // "(未选择)" carries id 0, which previewBill receives as the fallback. The rule combo has no such
    // entry, so its index 0 is a real item.
    m_expenseItem->addItem(QStringLiteral("(未选择)"), 0);
    m_incomeItem->addItem(QStringLiteral("(未选择)"), 0);
    for (EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        QComboBox *box = kind == EntryKind::Expense ? m_expenseItem : m_incomeItem;
        const QString prefix =
            kind == EntryKind::Expense ? QStringLiteral("支出: ") : QStringLiteral("收入: ");
        for (const Item &item : listItems(m_db, kind, m_session.CurrentUserId)) {
            box->addItem(item.name, item.newId);
            m_ruleItem->addItem(prefix + item.name, item.newId);
            // The entry's kind is stored under UserRole+1, so onAddRuleClicked can give the rule
            // the kind of its chosen item.
            m_ruleItem->setItemData(m_ruleItem->count() - 1, int(kind), Qt::UserRole + 1);
        }
    }
    m_expenseItem->setCurrentIndex(std::max(0, m_expenseItem->findData(expense)));
    m_incomeItem->setCurrentIndex(std::max(0, m_incomeItem->findData(income)));
    m_ruleItem->setCurrentIndex(std::max(0, m_ruleItem->findData(ruleItem)));
    m_filling = false;
}

void TForm_drzd::fillRules()
{
    m_rules = listItemRules(m_db, m_session.CurrentUserId);
    // Items of both kinds are mapped by id, so a rule whose item is gone shows "(已删除)" instead.
    QHash<int, QString> names;
    for (EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        for (const Item &item : listItems(m_db, kind, m_session.CurrentUserId))
            names.insert(item.newId, item.name);
    }
    m_ruleList->clear();
    for (const ItemRule &rule : m_rules) {
        auto *line = new QListWidgetItem(
            QStringLiteral("%1「%2」→ %3: %4")
                .arg(billFieldCaption(rule.field), rule.pattern,
                     rule.kind == EntryKind::Expense ? QStringLiteral("支出") : QStringLiteral("收入"),
                     names.value(rule.itemId, QStringLiteral("(已删除)"))),
            m_ruleList);
        // The rule id travels with the line, so onDeleteRuleClicked deletes by id rather than by
        // position.
        line->setData(Qt::UserRole, rule.id);
    }
}

void TForm_drzd::fillImports()
{
    m_imports->clear();
    for (const ImportBatch &batch : listImports(m_db, m_session.CurrentUserId)) {
        auto *line = new QListWidgetItem(
            QStringLiteral("%1  %2 (%3)  添加%4条, 现存%5条")
                .arg(batch.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")), batch.source, batch.format)
                .arg(batch.added)
                .arg(batch.remaining),
            m_imports);
        // The batch id and its remaining count travel with the line; onUndoClicked shows the count
        // in its question and undoes the batch by id.
        line->setData(Qt::UserRole, batch.id);
        line->setData(Qt::UserRole + 1, batch.remaining);
    }
}

PreviewOptions TForm_drzd::currentOptions() const
{
    // This is a snapshot of every choice previewBill needs. The rules come from m_rules as last
    // loaded, not from the list widget.
    PreviewOptions o;
    o.mapping = m_table.proposed;
    o.skipNeutral = m_skipNeutral->isChecked();
    o.skipFailedStatus = m_skipStatus->isChecked();
    o.rules = m_rules;
    o.fallbackExpenseItem = m_expenseItem->currentData().toInt();
    o.fallbackIncomeItem = m_incomeItem->currentData().toInt();
    return o;
}

void TForm_drzd::updatePreview()
{
    if (m_filling)
        return;
    // The change is only noted here. The preview already running checks m_previewStale when it
    // ends and runs again with the current options.
    if (m_loading) {
        m_previewStale = true; // a choice changed while the file or the preview was being worked on
        return;
    }
    m_previewStale = false;
    QVector<BillRow> rows;
    bool stopped = false;
    // With no records, previewBill is not called and the grid is emptied.
    if (!m_table.records.isEmpty()) {
        m_loading = true;
        m_cancelRequested = false;
        m_cancelLoad->setEnabled(true);
        // The wait cursor covers only the previewBill call.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        guarded([&] {
            rows = previewBill(m_db, m_session.CurrentUserId, m_table, currentOptions(),
                               [this](int percent) { return reportProgress(percent); });
        });
        QApplication::restoreOverrideCursor();
        // A stop is recognised from the flag, not from the rows returned.
        stopped = m_cancelRequested;
        m_cancelLoad->setEnabled(false);
        m_loading = false;
        m_progress->setValue(stopped ? 0 : 100);
    }
    // The model is detached before m_rows is replaced, so the view never reads the vector while it
    // is being swapped.
    m_model->setRows(nullptr);
    m_rows = std::move(rows);
    m_model->setRows(&m_rows);
    if (stopped) {
        m_counts->setText(QStringLiteral("已停止预览"));
        return;
    }
    // A choice made during the run triggers a fresh preview. The recursion ends once a run
    // finishes with nothing changed along the way.
    if (m_previewStale) {
        updatePreview();
        return;
    }
    // The counts come from the rows just previewed, and onImportClicked reads the same counts to
    // decide whether anything can be imported.
    const BillCounts c = countRows(m_rows);
    m_counts->setText(QStringLiteral("将导入%1条, 重复%2条, 跳过%3条, 拒绝%4条")
                          .arg(c.ready)
                          .arg(c.duplicate)
                          .arg(c.skipped)
                          .arg(c.refused));
}

void TForm_drzd::newItem(EntryKind kind)
{
    TForm_newxm window(m_db, m_session, kind, this);
    if (window.exec() != QDialog::Accepted)
        return;
    // The refill keeps the old fallback choices, so the new item has to be picked explicitly
    // afterwards.
    guarded([this] { fillItems(); });
    // The new item is the last of its kind: it becomes the choice for unmatched rows.
    QComboBox *box = kind == EntryKind::Expense ? m_expenseItem : m_incomeItem;
    box->setCurrentIndex(box->count() - 1);
    updatePreview();
}

void TForm_drzd::onAddRuleClicked()
{
    const QString pattern = m_rulePattern->text().trimmed();
    const int item = m_ruleItem->currentData().toInt();
    // An id of 0 would mean no item, and the combo has no entry with that id.
    if (pattern.isEmpty() || item == 0) {
        ShowWarning(QStringLiteral("\r\r请填写文字并选择项目!"));
        return;
    }
    ItemRule rule;
    rule.field = BillField(m_ruleField->currentData().toInt());
    rule.pattern = pattern;
    // The rule's kind comes from the kind stored on the chosen item, not from the field being
    // matched.
    rule.kind = EntryKind(m_ruleItem->currentData(Qt::UserRole + 1).toInt());
    rule.itemId = item;
    // If saving or refilling fails, the pattern stays in the edit and the preview is left
    // unchanged.
    if (!guarded([&] {
            saveItemRule(m_db, m_session.CurrentUserId, rule);
            fillRules();
        }))
        return;
    m_rulePattern->clear();
    updatePreview();
}

void TForm_drzd::onDeleteRuleClicked()
{
    QListWidgetItem *line = m_ruleList->currentItem();
    if (!line)
        return;
    const qint64 id = line->data(Qt::UserRole).toLongLong();
    if (guarded([&] {
            deleteItemRule(m_db, m_session.CurrentUserId, id);
            fillRules();
        }))
        updatePreview();
}

void TForm_drzd::onImportClicked()
{
    const BillCounts counts = countRows(m_rows);
    // ready counts the rows of the last preview; with none, nothing is written and the mapping is
    // not remembered.
    if (counts.ready == 0) {
        ShowWarning(QStringLiteral("\r\r没有可以导入的记录!"));
        return;
    }
    ImportResult result;
    if (!guarded([&] {
            // The mapping is remembered before importing, so the next file with the same CSV
            // header gets it back in loadFile.
            if (m_table.format == BillFormat::Csv)
                rememberMapping(m_db, m_session.CurrentUserId, m_table.header, m_table.proposed);
            result =
                importBill(m_db, m_session.CurrentUserId, m_rows, m_source, m_table.format, Clock::now());
        }))
        return;
    QStringList reasons;
    for (const BillRow &row : m_rows) {
        // At most five refusal reasons are listed, in row order, each with its line number.
        if (row.state == BillRowState::Refused && reasons.size() < 5)
            reasons << QStringLiteral("第%1行: %2").arg(row.line).arg(row.reason);
    }
    QString text = QStringLiteral("\r\r导入完成: 添加%1条, 重复%2条, 跳过%3条, 拒绝%4条。")
                       .arg(result.added)
                       .arg(result.duplicate)
                       .arg(result.skipped)
                       .arg(result.refused);
    if (!reasons.isEmpty())
        text += QStringLiteral("\r") + reasons.join(QStringLiteral("\r"));
    // billsImported is emitted only when rows were added; an undo always emits it.
    if (result.added > 0)
        emit billsImported();
    ShowSuccess(text);
    // The imports list is refreshed to show the new batch, and the preview is computed again
    // against the database as it now stands.
    guarded([this] { fillImports(); });
    updatePreview();
}

void TForm_drzd::onUndoClicked()
{
    QListWidgetItem *line = m_imports->currentItem();
    if (!line) {
        ShowWarning(QStringLiteral("\r\r请先选择要撤销的导入!"));
        return;
    }
    const qint64 id = line->data(Qt::UserRole).toLongLong();
    const int remaining = line->data(Qt::UserRole + 1).toInt();
    // When AskQuestion returns 2, the batch stays.
    if (AskQuestion(QStringLiteral("\r\r确定要撤销这次导入吗?\r将删除它添加的%1条记录。").arg(remaining)) ==
        2)
        return;
    int removed = 0;
    if (!guarded([&] {
            removed = undoImport(m_db, m_session.CurrentUserId, id);
            fillImports();
        }))
        return;
    emit billsImported();
    // A negative count from undoImport is shown as 0.
    ShowSuccess(QStringLiteral("\r\r已撤销导入, 删除了%1条记录。").arg(std::max(removed, 0)));
    updatePreview();
}
