#pragma once

#include <QByteArray>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolBar;
class QToolButton;
class QTextCharFormat;

// The diary's rich-text editor: the editor `text`, its toolbar `stlbr2` (clipboard, undo,
// find and replace, print, font, size, colour, styles, alignment, bullets), its context menu
// `pm2` and its status bar `StatusBar1` (caret line and column by laid-out lines, the word
// count, and the long part of the hint of whatever control the mouse is on).
class DiaryEditor final : public QWidget
{
    Q_OBJECT
public:
    explicit DiaryEditor(QWidget *parent = nullptr);
    ~DiaryEditor() override;

    QTextEdit *textEdit() const { return m_text; }
    // The tab puts its own buttons (new, save) at the front of the toolbar.
    QToolBar *toolbar() const { return m_toolbar; }

    // Read-only until an entry is open.
    void setEditable(bool editable);
    // The entry's content, as RTF; loading and clearing leave the modified mark cleared.
    void load(const QByteArray &rtf);
    void clear();
    QByteArray toRtf() const;
    bool isModified() const;
    void setModified(bool modified);

    // Lines as laid out in the editor (a wrapped paragraph counts each line; empty: 1).
    int laidOutLineCount() const;
    // Shows the word count message of the editor's text.
    void CountWords();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createToolbar();
    void createContextMenu();
    void createStatusBar();
    QAction *action(const char *name, const QString &text, const QString &hint, const QKeySequence &key = {});

    void TextSelectionChange();
    void updateCommandStates();
    void mergeFormat(const QTextCharFormat &format);
    void SizeListChange(int index);
    void FontListChange(int index);
    void pnl2Click();
    void btn42Click();
    void SearchFind();
    void SearchFindNext();
    void SearchReplace();
    bool findText(const QString &text);
    void FilePrintExecute();
    void ShowHint(const QString &hint);

    QTextEdit *m_text;
    QToolBar *m_toolbar;
    QMenu *m_pm2 = nullptr;
    QComboBox *m_fontList = nullptr;
    QComboBox *m_sizeList = nullptr;
    QToolButton *m_swatch = nullptr;
    QWidget *m_statusBar = nullptr;
    QLabel *m_linePanel = nullptr;
    QLabel *m_columnPanel = nullptr;
    QLabel *m_hintPanel = nullptr;
    QPushButton *m_countButton = nullptr;
    QString m_searchText;

    QAction *m_print = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_find = nullptr;
    QAction *m_findNext = nullptr;
    QAction *m_replace = nullptr;
    QAction *m_bold = nullptr;
    QAction *m_italic = nullptr;
    QAction *m_underline = nullptr;
    QAction *m_strike = nullptr;
    QAction *m_alignLeft = nullptr;
    QAction *m_alignCenter = nullptr;
    QAction *m_alignRight = nullptr;
    QAction *m_bullets = nullptr;
    QAction *m_fontDialog = nullptr;
    QAction *m_colorDialog = nullptr;
};
