#pragma once

#include "ledger/billimport.h"

#include <QDialog>

class Database;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class BillPreviewModel;
struct Session;

// The bill import window: reads a bank or payment file, lets the user map its columns and
// choose items, shows every row as it will be stored, imports the rows once and lists the
// latest imports so that one can be undone as a whole.
class TForm_drzd final : public QDialog
{
    Q_OBJECT
public:
    TForm_drzd(Database &db, const Session &session, QWidget *parent = nullptr);
    ~TForm_drzd() override;

    // Reads the file named in the file box, as the read button does.
    void loadFile();
    const QVector<BillRow> &rows() const { return m_rows; }

signals:
    // Entries were added or removed; the owner refreshes its views and runs its checks.
    void billsImported();

private:
    void onBrowseClicked();
    void onImportClicked();
    void onUndoClicked();
    void onAddRuleClicked();
    void onDeleteRuleClicked();
    void newItem(EntryKind kind);
    void mappingChanged();
    void updatePreview();
    bool reportProgress(int percent);
    void fillItems();
    void fillRules();
    void fillImports();
    void fillMappingChoices();
    PreviewOptions currentOptions() const;

    Database &m_db;
    const Session &m_session;
    BillTable m_table;
    QString m_source;
    QVector<ItemRule> m_rules;
    QVector<BillRow> m_rows;
    bool m_loading = false;
    bool m_cancelRequested = false;
    bool m_filling = false;
    bool m_previewStale = false;

    QLineEdit *m_fileEdit;
    QLabel *m_formatLabel;
    QProgressBar *m_progress;
    QPushButton *m_cancelLoad;
    QComboBox *m_columns[BillFieldCount];
    QCheckBox *m_skipNeutral;
    QCheckBox *m_skipStatus;
    QComboBox *m_expenseItem;
    QComboBox *m_incomeItem;
    QComboBox *m_ruleField;
    QLineEdit *m_rulePattern;
    QComboBox *m_ruleItem;
    QListWidget *m_ruleList;
    QTableView *m_preview;
    BillPreviewModel *m_model;
    QLabel *m_counts;
    QListWidget *m_imports;
};
