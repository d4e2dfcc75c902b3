#include "ui/thresholdswindow.h"

#include "core/clock.h"
#include "ledger/alerts.h"
#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

TForm_bjset::TForm_bjset(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent), m_db(db), m_session(session)
{
    setObjectName(QStringLiteral("Form_bjset"));
    setWindowTitle(QStringLiteral("月支出报警设置"));
    createControls();
    layOutControls();
    connectControls();
}

void TForm_bjset::createControls()
{
    m_months = new QListWidget(this);
    m_months->setObjectName(QStringLiteral("LB1"));
    m_thresholds = new QListWidget(this);
    m_thresholds->setObjectName(QStringLiteral("LB2"));
    // Line i of both lists is one month: one row height for both (the month names and the
    // plain numbers come from fonts of different heights), one scroll position, no scroll bar
    // of its own, and room for the largest threshold the edit box takes.
    for (QListWidget *list : {m_months, m_thresholds}) {
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_thresholds->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thresholds->setFixedWidth(
        cellWidth(m_thresholds, m_thresholds->font(),
                  withWidestDigits(QStringLiteral("9999999999999.99"), m_thresholds->fontMetrics())) +
        2 * m_thresholds->frameWidth());

    m_editCaption = new QLabel(QStringLiteral("超支报警值"), this);
    m_editCaption->setObjectName(QStringLiteral("Label1"));

    // Amounts only: digits with at most two decimals; empty means "no threshold".
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("NxNumberEdit1"));
    m_edit->setAlignment(Qt::AlignRight);
    m_edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(\\d{1,13}(\\.\\d{0,2})?)?$")), m_edit));
    m_editCaption->setBuddy(m_edit);

    m_hint = new QLabel(QStringLiteral("报警值设为0时，关闭报警功能"), this);
    m_hint->setObjectName(QStringLiteral("lbl1"));
    m_hint->setStyleSheet(QStringLiteral("color: blue;"));
    m_hint->setWordWrap(true);

    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("TeButton1"));
    m_save->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("btn1"));
    m_close->setAutoDefault(false);
}

void TForm_bjset::layOutControls()
{
    auto *lists = new QHBoxLayout;
    lists->setSpacing(0);
    lists->addWidget(m_months);
    lists->addWidget(m_thresholds);

    auto *editor = new QVBoxLayout;
    editor->addWidget(m_editCaption);
    editor->addWidget(m_edit);
    editor->addWidget(m_hint);
    editor->addStretch();
    editor->addWidget(m_save);
    editor->addWidget(m_close);

    auto *root = new QHBoxLayout(this);
    root->addLayout(lists, 1);
    root->addLayout(editor);
    setFixedSize(minimumSizeHint().expandedTo(QSize(360, 280)));
}

void TForm_bjset::connectControls()
{
    connect(m_months, &QListWidget::currentRowChanged, this, &TForm_bjset::selectLine);
    connect(m_thresholds, &QListWidget::currentRowChanged, this, &TForm_bjset::selectLine);
    connect(m_months->verticalScrollBar(), &QScrollBar::valueChanged, m_thresholds->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_thresholds->verticalScrollBar(), &QScrollBar::valueChanged, m_months->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_save, &QPushButton::clicked, this, &TForm_bjset::onSaveClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_bjset::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    loadThresholds();
}

// Line i of both lists is the i-th month of the account's rows, read in month order.
void TForm_bjset::loadThresholds()
{
    const QSignalBlocker blockMonths(m_months);
    const QSignalBlocker blockThresholds(m_thresholds);
    m_months->clear();
    m_thresholds->clear();
    m_lineMonths.clear();
    guarded([this] {
        for (const ThresholdRow &row : listThresholds(m_db, m_session.CurrentUserId)) {
            m_months->addItem(QString::number(row.month) + QStringLiteral("月份"));
            m_thresholds->addItem(row.threshold ? row.threshold->toPlainText() : QString());
            m_lineMonths << row.month;
        }
    });
    alignRows();
    selectLine(m_lineMonths.indexOf(Clock::now().date().month()));
}

// The taller of the two lists' rows becomes the row height of both.
void TForm_bjset::alignRows()
{
    int height = 0;
    for (const QListWidget *list : {m_months, m_thresholds}) {
        for (int row = 0; row < list->count(); ++row)
            height = qMax(height, list->sizeHintForRow(row));
    }
    for (QListWidget *list : {m_months, m_thresholds}) {
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSizeHint(
                QSize(list->sizeHintForIndex(list->model()->index(row, 0)).width(), height));
    }
}

// Keeps the two lists on the same line and shows that line's threshold for editing.
void TForm_bjset::selectLine(int row)
{
    if (row < 0 || row >= m_thresholds->count())
        return;
    const QSignalBlocker blockMonths(m_months);
    const QSignalBlocker blockThresholds(m_thresholds);
    m_months->setCurrentRow(row);
    m_thresholds->setCurrentRow(row);
    m_edit->setText(m_thresholds->item(row)->text());
}

void TForm_bjset::onSaveClicked()
{
    const int row = m_thresholds->currentRow();
    if (row < 0 || row >= m_lineMonths.size())
        return;
    const QString text = m_edit->text().trimmed();
    const std::optional<Money> threshold = text.isEmpty() ? std::nullopt : Money::parse(text);
    if (!text.isEmpty() && !threshold)
        return; // the validator lets no such text through
    if (!guarded([&] { saveThreshold(m_db, m_session.CurrentUserId, m_lineMonths[row], threshold); }))
        return;
    m_thresholds->item(row)->setText(text); // the line shows what was typed, as saved
}
