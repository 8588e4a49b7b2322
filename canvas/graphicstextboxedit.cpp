/*
 * Hosts a frameless, non-wrapping QTextEdit inside a proxy widget, on the box's own document, so
 * every keystroke lands directly in the box's text. The constructor sizes the proxy to the
 * document, gives it the keyboard and places the cursor. paint() then draws the document layout
 * itself, with the cursor and selection. The key, focus and context-menu handlers choose between
 * editingFinished and editingPaused. Font actions and the shared dialogs change the current
 * character format through the text edit.
 */
#include "graphicstextboxedit.h"

#include "graphicstextboxitem.h"
#include "shareddialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QFontDatabase>
#include <QGraphicsSceneContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QTextEdit>

GraphicsTextBoxEdit::GraphicsTextBoxEdit(GraphicsTextBoxItem *textBox, int cursorPosition)
    : QGraphicsProxyWidget(textBox)
    , m_textBox(textBox)
{
    // Caches the same way as the box it covers, so the editor and the box render alike.
    setCacheMode(textBox->cacheMode());

    // Created without a parent: setWidget below hands it to the proxy, which owns and deletes it.
    m_textEdit = new QTextEdit;
    m_textEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text edit lies exactly over the box's text: no frame, no margin
    // around the document, and no size of its own below the text's.
    m_textEdit->setFrameStyle(QFrame::NoFrame);
    m_textEdit->setMinimumSize(1, 1);
    // The document is shared, not copied, so the box holds the typed text without any transfer
    // when editing ends.
    m_textEdit->setDocument(textBox->document());
    setWidget(m_textEdit);

    connect(m_textEdit, &QTextEdit::textChanged, this, &GraphicsTextBoxEdit::onTextChanged);
    connect(m_textEdit, &QTextEdit::currentCharFormatChanged, this,
            &GraphicsTextBoxEdit::onCurrentCharFormatChanged);

    // Sized once by hand because textChanged fires only on later edits; without this the proxy
    // would start at the widget's default size rather than the text's.
    onTextChanged();
    // The proxy needs scene focus for keys to reach it at all, and the inner widget needs it for
    // the cursor to take them.
    setFocus(Qt::OtherFocusReason);
    m_textEdit->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = m_textEdit->textCursor();
    // The last valid position is characterCount - 1, since the count includes the final paragraph
    // separator: for "abc" the count is 4, so a hit at 10 becomes 3 and a hit at -1 becomes 0.
    cursor.setPosition(qBound(0, cursorPosition, textBox->document()->characterCount() - 1));
    m_textEdit->setTextCursor(cursor);
    // Called by hand so the shared font and colour dialogs show the format at the starting cursor.
    onCurrentCharFormatChanged(m_textEdit->currentCharFormat());
}

void GraphicsTextBoxEdit::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QAbstractTextDocumentLayout::PaintContext context;
    const QTextCursor cursor = m_textEdit->textCursor();
    context.cursorPosition = cursor.position();
    context.palette = option->palette;
    // Text without a colour of its own reads as the box shows it.
    context.palette.setColor(QPalette::Text, m_textBox->defaultTextColor());
    // A selection built from the cursor paints its selected range in the highlight brush; with no
    // selection it covers nothing.
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = cursor;
    selection.format.setBackground(context.palette.brush(QPalette::Highlight));
    context.selections.append(selection);
    // The view leaves the painter's state to its items.
    painter->save();
    m_textEdit->document()->documentLayout()->draw(painter, context);
    painter->restore();
}

void GraphicsTextBoxEdit::onTextChanged()
{
    // The document's size drives the proxy's size, so the editor grows and shrinks with each edit.
    resize(m_textEdit->document()->size());
}

void GraphicsTextBoxEdit::onCurrentCharFormatChanged(const QTextCharFormat &format)
{
    SharedDialogs *dialogs = SharedDialogs::instance();
    dialogs->updateFontDialog(format.font());
    // Characters without their own foreground report the box's default colour, the one they are
    // drawn in.
    dialogs->updateColorDialog(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                                : m_textBox->defaultTextColor());
}

void GraphicsTextBoxEdit::removeSelectedText()
{
    // textCursor() returns a copy, but it works on the same document, so the removal reaches the
    // text.
    m_textEdit->textCursor().removeSelectedText();
}

void GraphicsTextBoxEdit::setFontBold(bool bold)
{
    m_textEdit->setFontWeight(bold ? QFont::Bold : QFont::Normal);
}

void GraphicsTextBoxEdit::setFontBigger()
{
    m_textEdit->setFontPointSize(m_textEdit->currentFont().pointSizeF() + 1.0);
}

void GraphicsTextBoxEdit::setFontSmaller()
{
    // Never goes below 1 point: at 1.5 points, 0.5 is raised to 1.0.
    m_textEdit->setFontPointSize(qMax(1.0, m_textEdit->currentFont().pointSizeF() - 1.0));
}

void GraphicsTextBoxEdit::onFontFamilyActionTriggered(QAction *action)
{
    m_textEdit->setFontFamily(action->text());
}

void GraphicsTextBoxEdit::onFontSizeActionTriggered(QAction *action)
{
    bool ok = false;
    // Action texts that are not numbers, or not above zero, change nothing.
    const qreal size = action->text().toDouble(&ok);
    if (ok && size > 0)
        m_textEdit->setFontPointSize(size);
}

void GraphicsTextBoxEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape ends the editing as a click elsewhere does: what was typed stays.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit editingFinished();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_B:
            // Acts as a toggle: the text turns bold when the current weight is normal or lighter,
            // and normal otherwise.
            setFontBold(m_textEdit->fontWeight() <= QFont::Normal);
            event->accept();
            return;
        case Qt::Key_I:
            m_textEdit->setFontItalic(!m_textEdit->fontItalic());
            event->accept();
            return;
        case Qt::Key_U:
            m_textEdit->setFontUnderline(!m_textEdit->fontUnderline());
            event->accept();
            return;
        default:
            break;
        }
    }
    // Every other key goes to the proxy, which forwards it to the text edit.
    QGraphicsProxyWidget::keyPressEvent(event);
}

void GraphicsTextBoxEdit::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base handler runs first so the click places the cursor. Then the dialogs apply their
    // choices to this text edit's current format.
    QGraphicsProxyWidget::mousePressEvent(event);
    SharedDialogs *dialogs = SharedDialogs::instance();
    dialogs->connectFontDialog(m_textEdit, SLOT(setCurrentFont(QFont)));
    dialogs->connectColorDialog(m_textEdit, SLOT(setTextColor(QColor)));
}

void GraphicsTextBoxEdit::focusOutEvent(QFocusEvent *event)
{
    QGraphicsProxyWidget::focusOutEvent(event);
    // While this editor's own menu is open, losing focus neither pauses nor ends the editing.
    if (m_contextMenu)
        return;
    switch (event->reason()) {
    // Falls through to the pause below.
    case Qt::ActiveWindowFocusReason:
        // Another window took the keyboard: a shared dialog working for this
        // editor, a question or a dialog of the program, another program.
        // The window gives it back to this editor, and the editing goes on.
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        emit editingPaused();
        return;
    default:
        // A click elsewhere in the scene, even while a shared dialog still
        // shows.
        emit editingFinished();
        return;
    }
}

void GraphicsTextBoxEdit::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    const bool hasSelection = m_textEdit->textCursor().hasSelection();
    QMenu *menu = new QMenu;
    // Set before exec so focusOutEvent can see the menu is open. The QPointer clears itself when
    // the menu is deleted, so later focus losses count again.
    m_contextMenu = menu;

    QAction *cut = menu->addAction(tr("Cu&t"), m_textEdit, &QTextEdit::cut);
    cut->setShortcut(QKeySequence::Cut);
    cut->setEnabled(hasSelection);
    QAction *copy = menu->addAction(tr("&Copy"), m_textEdit, &QTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelection);
    QAction *paste = menu->addAction(tr("&Paste"), m_textEdit, &QTextEdit::paste);
    paste->setShortcut(QKeySequence::Paste);
    paste->setEnabled(m_textEdit->canPaste());
    QAction *remove = menu->addAction(tr("&Delete"), this, &GraphicsTextBoxEdit::removeSelectedText);
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(hasSelection);
    QAction *selectAll = menu->addAction(tr("Select A&ll"), m_textEdit, &QTextEdit::selectAll);
    selectAll->setShortcut(QKeySequence::SelectAll);
    menu->addSeparator();
    menu->addMenu(createFontMenu(menu));

    // The editor may go while its menu is open (the box removed meanwhile).
    const QPointer<GraphicsTextBoxEdit> alive(this);
    menu->exec(event->screenPos());
    // The menu has no parent and is deleted here, along with the font menu and action groups it
    // owns.
    delete menu;
    if (alive)
        event->accept();
}

QMenu *GraphicsTextBoxEdit::createFontMenu(QMenu *parent)
{
    const QTextCharFormat format = m_textEdit->currentCharFormat();
    const QFont font = format.font();
    QMenu *fontMenu = new QMenu(tr("&Font"), parent);

    QMenu *familyMenu = fontMenu->addMenu(tr("&Family"));
    // Exclusive group, so exactly one family can show as checked. Its triggered signal passes the
    // chosen action to the slot.
    QActionGroup *families = new QActionGroup(familyMenu);
    families->setExclusive(true);
    const QStringList familyNames = QFontDatabase::families();
    for (const QString &family : familyNames) {
        QAction *action = familyMenu->addAction(family);
        action->setCheckable(true);
        action->setChecked(family == font.family());
        families->addAction(action);
    }
    connect(families, &QActionGroup::triggered, this, &GraphicsTextBoxEdit::onFontFamilyActionTriggered);

    QMenu *sizeMenu = fontMenu->addMenu(tr("&Size"));
    QActionGroup *sizes = new QActionGroup(sizeMenu);
    sizes->setExclusive(true);
    const QList<int> standardSizes = QFontDatabase::standardSizes();
    for (int size : standardSizes) {
        QAction *action = sizeMenu->addAction(QString::number(size));
        action->setCheckable(true);
        // Point sizes are reals: a fuzzy compare checks 12 against 12.0 without exact float
        // equality.
        action->setChecked(qFuzzyCompare(qreal(size), font.pointSizeF()));
        sizes->addAction(action);
    }
    connect(sizes, &QActionGroup::triggered, this, &GraphicsTextBoxEdit::onFontSizeActionTriggered);

    // The action's checked state reaches setFontBold as its argument, so unchecking sets the
    // weight back to normal.
    QAction *bold = fontMenu->addAction(tr("&Bold"), this, &GraphicsTextBoxEdit::setFontBold);
    bold->setCheckable(true);
    bold->setChecked(font.weight() > QFont::Normal);
    QAction *italic = fontMenu->addAction(tr("&Italic"), m_textEdit, &QTextEdit::setFontItalic);
    italic->setCheckable(true);
    italic->setChecked(font.italic());
    QAction *underline = fontMenu->addAction(tr("&Underline"), m_textEdit, &QTextEdit::setFontUnderline);
    underline->setCheckable(true);
    underline->setChecked(font.underline());
    fontMenu->addSeparator();
    fontMenu->addAction(tr("Show &Colors"), SharedDialogs::instance(), &SharedDialogs::showColorDialog);
    // Owned by the menu passed in, and deleted with it.
    return fontMenu;
}
