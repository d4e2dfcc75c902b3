/*
 * A rich-text diary editor: a QTextEdit with a toolbar of edit, search and formatting actions
 * above it and a status bar below showing line, column, hints and a word-count button. Text comes
 * in as RTF through load and goes out through toRtf; both pass the QTextDocument to readRtf or
 * writeRtf, and load and clear reset the modified flag. TextSelectionChange is the hub. Every
 * cursor, selection or format change, and every formatting command, ends there to refresh the
 * position panels, the font controls and the checked states. It then calls updateCommandStates,
 * which enables the commands according to the selection and the read-only state. The editor starts
 * read-only until setEditable(true), and an application-wide event filter shows the hints of
 * controls in the status bar.
 */
#include "ui/diaryeditor.h"

#include "core/settings.h"
#include "core/wordcount.h"
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "ui/messages.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These point sizes fill the size list; a text size missing from it leaves the list with nothing
// selected.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The find dialog, and with a replacement box the replace dialog. Searching goes downward,
// with no choice of letter case, whole words or direction.
class SearchDialog final : public QDialog
{
public:
    // The find dialog has no replacement box, so m_replace stays null and replaceText returns an
    // empty string.
    SearchDialog(bool replace, const QString &text, QWidget *parent)
        : QDialog(parent), m_find(new QLineEdit(text, this)),
          m_replace(replace ? new QLineEdit(this) : nullptr)
    {
        setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
        setWindowTitle(replace ? QStringLiteral("替换") : QStringLiteral("查找"));
        m_find->setObjectName(QStringLiteral("findText"));
        auto *form = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("查找内容:"), this));
        row->addWidget(m_find, 1);
        form->addLayout(row);
        if (m_replace) {
            m_replace->setObjectName(QStringLiteral("replaceText"));
            auto *second = new QHBoxLayout;
            second->addWidget(new QLabel(QStringLiteral("替换为:"), this));
            second->addWidget(m_replace, 1);
            form->addLayout(second);
        }
        // Buttons are added after the stretch, so they line up on the right in the order the
        // callers add them.
        m_buttons = new QHBoxLayout;
        m_buttons->addStretch();
        form->addLayout(m_buttons);
    }
    QPushButton *addButton(const char *name, const QString &caption)
    {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // No button becomes the dialog's default, so pressing Enter in a text box does not trigger
        // whichever button last had focus.
        b->setAutoDefault(false);
        m_buttons->addWidget(b);
        return b;
    }
    QString findText() const { return m_find->text(); }
    QString replaceText() const { return m_replace ? m_replace->text() : QString(); }

private:
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QHBoxLayout *m_buttons = nullptr;
};

// Toolbar buttons built from an action carry their hints on the action, not on the widget, so the
// action is asked first. The status tip is preferred and the tooltip is the fallback.
QString longHint(const QWidget *w)
{
    if (const auto *button = qobject_cast<const QToolButton *>(w)) {
        if (const QAction *a = button->defaultAction())
            return a->statusTip().isEmpty() ? a->toolTip() : a->statusTip();
    }
    return w->statusTip().isEmpty() ? w->toolTip() : w->statusTip();
}

} // namespace

DiaryEditor::DiaryEditor(QWidget *parent)
    : QWidget(parent), m_text(new QTextEdit(this)), m_toolbar(new QToolBar(this))
{
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setAcceptRichText(true);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    // This default font applies to any text whose format sets no font, and TextSelectionChange
    // falls back to it.
    m_text->document()->setDefaultFont(QFont(QStringLiteral("Arial Black"), 9));
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: #fbfbf6; }"));
    // The editor opens read-only; setEditable turns editing on and updates the commands.
    m_text->setReadOnly(true);

    createActions();
    createToolbar();
    createContextMenu();
    createStatusBar();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    column->addWidget(m_text, 1);
    column->addWidget(m_statusBar);

    connect(m_text, &QTextEdit::cursorPositionChanged, this, &DiaryEditor::TextSelectionChange);
    connect(m_text, &QTextEdit::selectionChanged, this, &DiaryEditor::TextSelectionChange);
    connect(m_text, &QTextEdit::copyAvailable, this, &DiaryEditor::updateCommandStates);
    connect(m_text, &QTextEdit::undoAvailable, this, &DiaryEditor::updateCommandStates);
    connect(m_text, &QTextEdit::redoAvailable, this, &DiaryEditor::updateCommandStates);
    connect(m_text, &QTextEdit::currentCharFormatChanged, this, &DiaryEditor::TextSelectionChange);
    // The filter is installed on the application, so it sees the Enter and Leave events of every
    // widget until the destructor removes it.
    qApp->installEventFilter(this);
    // Sets the initial enabled states for the read-only editor before any signal arrives.
    updateCommandStates();
}

DiaryEditor::~DiaryEditor()
{
    qApp->removeEventFilter(this);
}

QAction *DiaryEditor::action(const char *name, const QString &text, const QString &hint,
                             const QKeySequence &key)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    // A hint "short|long" shows its short part as the tooltip and its long part in the status bar.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    // For "打印|打印当前文档" the tooltip becomes "打印" and the status tip "打印当前文档"; a hint without a bar
    // is used for both.
    a->setToolTip(bar < 0 ? hint : hint.left(bar));
    a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // WidgetWithChildrenShortcut makes the key work only while the focus is inside this
        // editor.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(a); // shortcuts work while the focus is in the editor
    return a;
}

void DiaryEditor::createActions()
{
    m_print = action("FilePrint", QStringLiteral("打印"), QStringLiteral("打印|打印当前文档"),
                     QKeySequence(Qt::CTRL | Qt::Key_P));
    m_cut = action("EditCut", QStringLiteral("剪切"), QStringLiteral("剪切|剪切所选文本并放到剪帖板"),
                   QKeySequence(Qt::CTRL | Qt::Key_X));
    m_copy = action("EditCopy", QStringLiteral("复制"), QStringLiteral("复制|复制所选文本到剪帖板"),
                    QKeySequence(Qt::CTRL | Qt::Key_C));
    m_paste = action("EditPaste", QStringLiteral("粘帖"), QStringLiteral("粘帖|粘帖"),
                     QKeySequence(Qt::CTRL | Qt::Key_V));
    m_delete = action("EditDelete", QStringLiteral("删除"), QStringLiteral("删除|删除所选文本"),
                      QKeySequence(Qt::Key_Delete));
    m_selectAll = action("EditSelectAll", QStringLiteral("全选"), QStringLiteral("全选|选择整篇文档"),
                         QKeySequence(Qt::CTRL | Qt::Key_A));
    m_undo = action("EditUndo", QStringLiteral("撤消"), QStringLiteral("撤消|撤消上一次操作"),
                    QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = action("dxEditRedo1", QStringLiteral("恢复"), QStringLiteral("恢复|恢复上一次操作"),
                    QKeySequence(Qt::CTRL | Qt::Key_Y));
    m_find = action("SearchFind1", QStringLiteral("查找"), QStringLiteral("查找|查找"),
                    QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findNext = action("SearchFindNext1", QStringLiteral("查找下一个"),
                        QStringLiteral("查找下一个|查找下一个"), QKeySequence(Qt::Key_F3));
    m_replace = action("SearchReplace1", QStringLiteral("替换"),
                       QStringLiteral("Replace|Replaces specific text with different text"));
    m_fontDialog = action("FontDialog", QStringLiteral("字体.."), QStringLiteral("字体样式|字体样式"));
    m_colorDialog =
        action("ColorDialog", QStringLiteral("字体颜色(&C)..."), QStringLiteral("字体颜色|字体颜色"));
    m_bold = action("RichEditBold", QStringLiteral("粗体"), QStringLiteral("粗体|粗体"),
                    QKeySequence(Qt::CTRL | Qt::Key_B));
    m_italic = action("RichEditItalic", QStringLiteral("斜体"), QStringLiteral("斜体|斜体"),
                      QKeySequence(Qt::CTRL | Qt::Key_I));
    m_underline = action("RichEditUnderline", QStringLiteral("下划线"), QStringLiteral("下划线|下划线"),
                         QKeySequence(Qt::CTRL | Qt::Key_U));
    m_strike = action("RichEditStrikeOut", QStringLiteral("删除线"), QStringLiteral("删除线|删除线"),
                      QKeySequence(Qt::CTRL | Qt::Key_T));
    m_alignLeft = action("RichEditAlignLeft", QStringLiteral("左对齐"), QStringLiteral("左对齐|左对齐"));
    m_alignCenter = action("RichEditAlignCenter", QStringLiteral("居中"), QStringLiteral("居中|居中"));
    m_alignRight = action("RichEditAlignRight", QStringLiteral("右齐"), QStringLiteral("右齐|右齐"));
    m_bullets =
        action("RichEditBullets", QStringLiteral("项目符号"), QStringLiteral("项目符号|插入项目符号"));
    // Making these actions checkable lets triggered carry the new checked state, which the lambdas
    // below turn into a format.
    for (QAction *a :
         {m_bold, m_italic, m_underline, m_strike, m_alignLeft, m_alignCenter, m_alignRight, m_bullets})
        a->setCheckable(true);

    connect(m_print, &QAction::triggered, this, &DiaryEditor::FilePrintExecute);
    connect(m_cut, &QAction::triggered, m_text, &QTextEdit::cut);
    connect(m_copy, &QAction::triggered, m_text, &QTextEdit::copy);
    connect(m_paste, &QAction::triggered, m_text, &QTextEdit::paste);
    // Deletes only the selection; with nothing selected the cursor removes nothing.
    connect(m_delete, &QAction::triggered, this, [this] { m_text->textCursor().removeSelectedText(); });
    connect(m_selectAll, &QAction::triggered, m_text, &QTextEdit::selectAll);
    connect(m_undo, &QAction::triggered, m_text, &QTextEdit::undo);
    connect(m_redo, &QAction::triggered, m_text, &QTextEdit::redo);
    connect(m_find, &QAction::triggered, this, &DiaryEditor::SearchFind);
    connect(m_findNext, &QAction::triggered, this, &DiaryEditor::SearchFindNext);
    connect(m_replace, &QAction::triggered, this, &DiaryEditor::SearchReplace);
    connect(m_fontDialog, &QAction::triggered, this, &DiaryEditor::btn42Click);
    connect(m_colorDialog, &QAction::triggered, this, &DiaryEditor::pnl2Click);
    connect(m_bold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        // The action's checked state decides the weight: checked gives Bold, unchecked gives
        // Normal.
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
    });
    connect(m_italic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        mergeFormat(f);
    });
    connect(m_underline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        mergeFormat(f);
    });
    connect(m_strike, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontStrikeOut(on);
        mergeFormat(f);
    });
    // After aligning, the lambda refreshes the checked states, so exactly the matching alignment
    // button stays checked.
    auto align = [this](Qt::Alignment a) {
        m_text->setAlignment(a);
        TextSelectionChange();
    };
    // Qt::AlignAbsolute keeps left and right literal even in a right-to-left layout.
    connect(m_alignLeft, &QAction::triggered, this, [align] { align(Qt::AlignLeft | Qt::AlignAbsolute); });
    connect(m_alignCenter, &QAction::triggered, this, [align] { align(Qt::AlignHCenter); });
    connect(m_alignRight, &QAction::triggered, this, [align] { align(Qt::AlignRight | Qt::AlignAbsolute); });
    connect(m_bullets, &QAction::triggered, this, [this](bool on) {
        QTextCursor c = m_text->textCursor();
        if (on) {
            // Turns the current block, or the selected blocks, into a disc-bullet list.
            c.createList(QTextListFormat::ListDisc);
        } else if (QTextList *list = c.currentList()) {
            // Removing the block from its list still leaves the list's indent, so the indent is
            // reset to 0 as well.
            list->remove(c.block());
            QTextBlockFormat bf = c.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        }
        TextSelectionChange();
    });
}

void DiaryEditor::createToolbar()
{
    m_toolbar->setObjectName(QStringLiteral("stlbr2"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto button = [this](QAction *a, const char *name) {
        m_toolbar->addAction(a);
        // widgetForAction returns the tool button the toolbar created for the action, and the
        // button gets its object name through it.
        m_toolbar->widgetForAction(a)->setObjectName(QLatin1String(name));
    };
    button(m_print, "btn19");
    m_toolbar->addSeparator();
    button(m_cut, "btn28");
    button(m_copy, "btn29");
    button(m_paste, "btn30");
    m_toolbar->addSeparator();
    button(m_delete, "btn31");
    button(m_undo, "btn32");
    button(m_redo, "btn33");
    m_toolbar->addSeparator();
    button(m_find, "btn35");
    button(m_findNext, "btn36");
    button(m_replace, "btn37");
    m_toolbar->addSeparator();

    m_swatch = new QToolButton(m_toolbar);
    m_swatch->setObjectName(QStringLiteral("pnl2"));
    m_swatch->setToolTip(QStringLiteral("字体颜色"));
    m_swatch->setStatusTip(QStringLiteral("字体颜色"));
    m_swatch->setFixedSize(22, 22);
    // The swatch starts black; TextSelectionChange later paints it with the colour at the cursor.
    m_swatch->setStyleSheet(QStringLiteral("background: #000000;"));
    m_toolbar->addWidget(m_swatch);
    connect(m_swatch, &QToolButton::clicked, this, &DiaryEditor::pnl2Click);
    button(m_fontDialog, "btn42");

    m_fontList = new QComboBox(m_toolbar);
    m_fontList->setObjectName(QStringLiteral("FontList"));
    m_fontList->setToolTip(QStringLiteral("字体"));
    m_fontList->setStatusTip(QStringLiteral("改变字体"));
    m_fontList->setEditable(false);
    m_fontList->addItems(QFontDatabase::families());
    // "宋体", or the family this system shows for it.
    const QString songTi = QStringLiteral("宋体");
    // The font is first looked up by the name "宋体". If that fails, QFontInfo gives the family the
    // system actually uses for it. If neither is in the list, the index is -1 and nothing is
    // selected.
    int chosen = m_fontList->findText(songTi, Qt::MatchExactly);
    if (chosen < 0)
        chosen = m_fontList->findText(QFontInfo(QFont(songTi)).family(), Qt::MatchExactly);
    m_fontList->setCurrentIndex(chosen);
    m_toolbar->addWidget(m_fontList);

    m_sizeList = new QComboBox(m_toolbar);
    m_sizeList->setObjectName(QStringLiteral("SizeList"));
    m_sizeList->setToolTip(QStringLiteral("字体大小"));
    m_sizeList->setStatusTip(QStringLiteral("字体大小"));
    for (int size : kSizes)
        m_sizeList->addItem(QString::number(size));
    m_sizeList->setCurrentText(QStringLiteral("10"));
    m_toolbar->addWidget(m_sizeList);
    // activated fires only on a user's pick, so the index changes that TextSelectionChange makes
    // do not reapply a format.
    connect(m_fontList, &QComboBox::activated, this, &DiaryEditor::FontListChange);
    connect(m_sizeList, &QComboBox::activated, this, &DiaryEditor::SizeListChange);

    button(m_bold, "btn38");
    button(m_italic, "btn39");
    button(m_underline, "btn40");
    button(m_strike, "btn41");
    m_toolbar->addSeparator();
    button(m_alignLeft, "btn43");
    button(m_alignCenter, "btn49");
    button(m_alignRight, "btn48");
    button(m_bullets, "ToolButton1");
}

void DiaryEditor::createContextMenu()
{
    m_pm2 = new QMenu(this);
    m_pm2->setObjectName(QStringLiteral("pm2"));
    m_pm2->addAction(m_cut);
    m_pm2->addAction(m_copy);
    m_pm2->addAction(m_paste);
    m_pm2->addSeparator();
    m_pm2->addAction(m_delete);
    m_pm2->addAction(m_selectAll);
    m_pm2->addSeparator();
    QMenu *font = m_pm2->addMenu(QStringLiteral("字体"));
    font->addAction(m_fontDialog);
    QMenu *styles = font->addMenu(QStringLiteral("字体风格"));
    styles->addAction(m_strike);
    styles->addAction(m_underline);
    styles->addAction(m_italic);
    styles->addAction(m_bold);
    font->addAction(m_colorDialog);
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_pm2->popup(m_text->viewport()->mapToGlobal(at)); });
}

void DiaryEditor::createStatusBar()
{
    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_linePanel = new QLabel(QStringLiteral("行1"), m_statusBar);
    m_linePanel->setObjectName(QStringLiteral("StatusPanel1"));
    m_linePanel->setFixedWidth(50);
    m_columnPanel = new QLabel(QStringLiteral("列1"), m_statusBar);
    m_columnPanel->setObjectName(QStringLiteral("StatusPanel2"));
    m_columnPanel->setFixedWidth(50);
    m_hintPanel = new QLabel(m_statusBar);
    m_hintPanel->setObjectName(QStringLiteral("HintPanel"));
    // The hint panel stays hidden until ShowHint gets a non-empty hint.
    m_hintPanel->hide();
    m_countButton = new QPushButton(QStringLiteral("字数统计"), m_statusBar);
    m_countButton->setObjectName(QStringLiteral("btn2"));
    m_countButton->setToolTip(QStringLiteral("字数统计"));
    auto *row = new QHBoxLayout(m_statusBar);
    row->setContentsMargins(4, 1, 4, 1);
    row->addWidget(m_linePanel);
    row->addWidget(m_columnPanel);
    row->addWidget(m_hintPanel, 1);
    row->addStretch();
    row->addWidget(m_countButton);
    connect(m_countButton, &QPushButton::clicked, this, &DiaryEditor::CountWords);
}

void DiaryEditor::setEditable(bool editable)
{
    m_text->setReadOnly(!editable);
    updateCommandStates();
}

void DiaryEditor::load(const QByteArray &rtf)
{
    readRtf(rtf, m_text->document());
    // Loading leaves the cursor at the start and the document unmodified, so a freshly loaded
    // diary does not count as changed.
    m_text->moveCursor(QTextCursor::Start);
    setModified(false);
    TextSelectionChange();
}

void DiaryEditor::clear()
{
    QTextDocument *doc = m_text->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false); // an emptied editor has nothing to undo
    doc->clear();
    // The earlier undo setting is restored, so later edits can be undone again.
    doc->setUndoRedoEnabled(undo);
    setModified(false);
    TextSelectionChange();
}

QByteArray DiaryEditor::toRtf() const
{
    return writeRtf(*m_text->document());
}

bool DiaryEditor::isModified() const
{
    return m_text->document()->isModified();
}

void DiaryEditor::setModified(bool modified)
{
    m_text->document()->setModified(modified);
}

void DiaryEditor::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor c = m_text->textCursor();
    // The format is merged into the selection through the cursor and also into the editor's
    // current format, which the next typed characters take.
    c.mergeCharFormat(format);
    m_text->mergeCurrentCharFormat(format);
    // The focus goes back to the text after a toolbar button or combo box was used.
    m_text->setFocus();
    TextSelectionChange();
}

void DiaryEditor::TextSelectionChange()
{
    const QTextCursor cursor = m_text->textCursor();
    const QTextDocument *doc = m_text->document();
    const int caret = cursor.selectionEnd();
    const QTextBlock block = doc->findBlock(caret);
    doc->documentLayout()->blockBoundingRect(block); // lays the text out up to the caret
    int line = 0;
    // Visual lines of the earlier blocks are counted, and an empty block counts as one line. For
    // example, a block wrapped into 3 lines followed by an empty block gives 4 before the caret's
    // own block.
    for (QTextBlock b = doc->begin(); b.isValid() && b != block; b = b.next())
        line += qMax(1, b.layout()->lineCount());
    // The column is the offset from the start of the caret's visual line. With the caret at 25 in
    // a block starting at 10, on a line starting at block offset 12, the column is 3, shown as "列
    // 4".
    int column = caret - block.position();
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(caret - block.position());
        if (l.isValid()) {
            line += l.lineNumber();
            column -= l.textStart();
        }
    }
    m_linePanel->setText(QStringLiteral("行 ") + QString::number(line + 1));
    m_columnPanel->setText(QStringLiteral("列 ") + QString::number(column + 1));

    const QTextCharFormat f = m_text->currentCharFormat();
    // A size of 0 means the format sets none, so the document's default size is used. The size is
    // then rounded: 10.5 looks up "11".
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : doc->defaultFont().pointSizeF();
    m_sizeList->setCurrentIndex(m_sizeList->findText(QString::number(qRound(size)), Qt::MatchExactly));
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    // A format without families uses the default font's family; a family missing from the list
    // leaves nothing selected.
    const QString family = families.isEmpty() ? doc->defaultFont().family() : families.first();
    m_fontList->setCurrentIndex(m_fontList->findText(family, Qt::MatchExactly));
    // A format without a foreground brush draws in the default colour, which is shown as black.
    const QColor color = f.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : f.foreground().color();
    m_swatch->setStyleSheet(QStringLiteral("background: %1;").arg(color.name()));
    // The colour is stored on the swatch so that the colour dialog can open with it.
    m_swatch->setProperty("color", color);

    m_bold->setChecked(f.fontWeight() >= QFont::Bold);
    m_italic->setChecked(f.fontItalic());
    m_underline->setChecked(f.fontUnderline());
    m_strike->setChecked(f.fontStrikeOut());
    const Qt::Alignment a = m_text->alignment();
    // Left is checked when no other horizontal alignment is set, so a justified paragraph checks
    // none of the three buttons.
    m_alignLeft->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    m_alignCenter->setChecked(a & Qt::AlignHCenter);
    m_alignRight->setChecked(a & Qt::AlignRight);
    m_bullets->setChecked(cursor.currentList() != nullptr);
    updateCommandStates();
}

void DiaryEditor::updateCommandStates()
{
    // Read-only disables every command that changes the text; copying, finding, printing and
    // counting stay available.
    const bool writable = !m_text->isReadOnly();
    const bool selection = m_text->textCursor().hasSelection();
    const QTextDocument *doc = m_text->document();
    m_cut->setEnabled(writable && selection);
    m_copy->setEnabled(selection);
    m_paste->setEnabled(writable && m_text->canPaste());
    m_delete->setEnabled(writable && selection);
    m_undo->setEnabled(writable && doc->isUndoAvailable());
    m_redo->setEnabled(writable && doc->isRedoAvailable());
    m_replace->setEnabled(writable);
    for (QAction *a : {m_bold, m_italic, m_underline, m_strike, m_alignLeft, m_alignCenter, m_alignRight,
                       m_bullets, m_fontDialog, m_colorDialog})
        a->setEnabled(writable);
    m_fontList->setEnabled(writable);
    m_sizeList->setEnabled(writable);
    m_swatch->setEnabled(writable);
}

void DiaryEditor::SizeListChange(int index)
{
    // An index of -1 means nothing was picked, and nothing is applied.
    if (index < 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(m_sizeList->itemText(index).toDouble());
    mergeFormat(f);
}

void DiaryEditor::FontListChange(int index)
{
    if (index < 0)
        return;
    QTextCharFormat f;
    f.setFontFamilies({m_fontList->itemText(index)});
    mergeFormat(f);
}

void DiaryEditor::pnl2Click()
{
    // The dialog opens with the swatch's colour, and cancelling returns an invalid colour, which
    // applies nothing.
    const QColor color = QColorDialog::getColor(m_swatch->property("color").value<QColor>(), this);
    if (!color.isValid())
        return;
    QTextCharFormat f;
    f.setForeground(color);
    mergeFormat(f);
}

// The font dialog sets name, size and style; the colour is not taken from it.
void DiaryEditor::btn42Click()
{
    bool ok = false;
    // The dialog starts from the font at the cursor, and cancelling leaves ok false.
    const QFont font = QFontDialog::getFont(&ok, m_text->currentFont(), this);
    if (!ok)
        return;
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    f.setFontPointSize(font.pointSizeF());
    f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
    mergeFormat(f);
}

bool DiaryEditor::findText(const QString &text)
{
    if (text.isEmpty())
        return false;
    // The text is remembered even when it is not found, so find next repeats the same search.
    m_searchText = text;
    // The search runs forward from the cursor, selects the match and does not wrap; a failure
    // shows a message.
    if (m_text->find(text))
        return true;
    SystemMessageBox(QStringLiteral("找不到\"%1\"").arg(text), QStringLiteral("提示信息"),
                     SystemIcon::Information);
    return false;
}

// The dialogs open with the editor's selection as their search text.
void DiaryEditor::SearchFind()
{
    const QString selected = m_text->textCursor().selectedText();
    SearchDialog dialog(false, selected.isEmpty() ? m_searchText : selected, this);
    // The lambda captures the dialog by reference, which is valid because the connection lives
    // only while exec runs.
    connect(dialog.addButton("findNext", QStringLiteral("查找下一个")), &QPushButton::clicked, &dialog,
            [&] { findText(dialog.findText()); });
    connect(dialog.addButton("cancel", QStringLiteral("取消")), &QPushButton::clicked, &dialog,
            &QDialog::reject);
    dialog.exec();
}

void DiaryEditor::SearchFindNext()
{
    // With no remembered text, find next opens the find dialog instead.
    if (m_searchText.isEmpty())
        SearchFind();
    else
        findText(m_searchText);
}

void DiaryEditor::SearchReplace()
{
    const QString selected = m_text->textCursor().selectedText();
    SearchDialog dialog(true, selected.isEmpty() ? m_searchText : selected, this);
    auto replaceOne = [&] {
        QTextCursor c = m_text->textCursor();
        // The selection is replaced only when it is exactly the search text, as after a find. A
        // first press with nothing selected just finds the first match.
        if (c.hasSelection() && c.selectedText() == dialog.findText())
            c.insertText(dialog.replaceText());
        return findText(dialog.findText());
    };
    connect(dialog.addButton("findNext", QStringLiteral("查找下一个")), &QPushButton::clicked, &dialog,
            [&] { findText(dialog.findText()); });
    connect(dialog.addButton("replace", QStringLiteral("替换")), &QPushButton::clicked, &dialog, replaceOne);
    connect(dialog.addButton("replaceAll", QStringLiteral("全部替换")), &QPushButton::clicked, &dialog, [&] {
        // An empty search text is ignored.
        if (dialog.findText().isEmpty())
            return;
        m_text->moveCursor(QTextCursor::Start);
        QTextCursor edit = m_text->textCursor();
        edit.beginEditBlock();
        // Each insertion leaves the cursor after the replacement, so the next find starts past it
        // and the loop ends after the last match. The edit block makes the whole pass a single
        // undo step.
        while (m_text->find(dialog.findText()))
            m_text->textCursor().insertText(dialog.replaceText());
        edit.endEditBlock();
    });
    connect(dialog.addButton("cancel", QStringLiteral("取消")), &QPushButton::clicked, &dialog,
            &QDialog::reject);
    dialog.exec();
}

// Printing goes to the configured PDF file when there is one (tests, headless use), else
// through the system print dialog.
void DiaryEditor::FilePrintExecute()
{
    QPrinter printer(QPrinter::HighResolution);
    // The whole plain text of the diary is used as the print job's document name.
    printer.setDocName(m_text->toPlainText());
    const QString pdfFile = AppSettings::printToPdfFile();
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    } else {
        QPrintDialog dialog(&printer, this);
        // Cancelling the print dialog prints nothing.
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    m_text->print(&printer);
}

int DiaryEditor::laidOutLineCount() const
{
    const QTextDocument *doc = m_text->document();
    // Laying out up to the last block makes every block's lineCount valid. The count is at least
    // 1, even for an empty document.
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += qMax(1, b.layout()->lineCount());
    return qMax(1, lines);
}

void DiaryEditor::CountWords()
{
    // The qualified name calls the global word counter, not this member; it is given the text and
    // the number of visual lines.
    SystemMessageBox(::CountWords(m_text->toPlainText(), laidOutLineCount()), QStringLiteral("提示信息"),
                     SystemIcon::Information);
}

// The application's hint display: entering any control with a hint shows the hint's long
// part in place of the line and column panels; leaving it brings the panels back.
bool DiaryEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Leave events from every widget in the application pass through here, not only from
    // this editor's widgets.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto *w = qobject_cast<QWidget *>(watched))
            ShowHint(event->type() == QEvent::Enter ? longHint(w) : QString());
    }
    return QWidget::eventFilter(watched, event);
}

void DiaryEditor::ShowHint(const QString &hint)
{
    m_hintPanel->setText(hint);
    // The hint panel and the line and column panels take turns: a non-empty hint hides the panels,
    // and an empty one brings them back.
    m_hintPanel->setVisible(!hint.isEmpty());
    m_linePanel->setVisible(hint.isEmpty());
    m_columnPanel->setVisible(hint.isEmpty());
}
