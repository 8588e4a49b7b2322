#ifndef GRAPHICSTEXTBOXEDIT_H
#define GRAPHICSTEXTBOXEDIT_H

#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QTextCharFormat>

class GraphicsTextBoxItem;
class QAction;
class QMenu;
class QTextEdit;

// The in-place editor of a text box: a text edit on the box's own document,
// placed exactly over the text. It draws the document itself (no frame, no
// background), grows and shrinks with the text, and lends itself to the
// shared font and colour dialogs once the user clicks into it. Losing focus
// ends the editing, unless the focus went to its own menu or to a shared
// dialog working for it, or to a menu of the window: the editing then goes
// on once the menu closes, and the Edit menu's commands act on the text
// meanwhile. Escape ends the editing too, keeping the text.
class GraphicsTextBoxEdit : public QGraphicsProxyWidget
{
    Q_OBJECT

public:
    GraphicsTextBoxEdit(GraphicsTextBoxItem *textBox, int cursorPosition);

    QTextEdit *textEdit() const { return m_textEdit; }
    GraphicsTextBoxItem *textBox() const { return m_textBox; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void editingFinished();
    // The focus went to a menu of the window (the menu bar took the keyboard,
    // or a menu opened): the editing goes on when the menu closes, but what
    // was typed belongs in the document now, for the menu's commands to meet
    // the document the window shows (Undo undoes the typing).
    void editingPaused();

public slots:
    void removeSelectedText();
    void setFontBold(bool bold);
    void setFontBigger();
    void setFontSmaller();
    void onCurrentCharFormatChanged(const QTextCharFormat &format);
    void onFontFamilyActionTriggered(QAction *action);
    void onFontSizeActionTriggered(QAction *action);
    void onTextChanged();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QMenu *createFontMenu(QMenu *parent);
    // Whether a shared dialog is open and working for this editor.
    bool sharedDialogsServeThis() const;

    // The box whose text this edits; it owns this editor.
    GraphicsTextBoxItem *m_textBox = nullptr;
    QTextEdit *m_textEdit = nullptr;
    QPointer<QMenu> m_contextMenu;
};

#endif // GRAPHICSTEXTBOXEDIT_H
