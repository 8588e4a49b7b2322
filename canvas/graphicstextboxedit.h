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
// within the window (a click elsewhere) ends the editing. Its own menu, a
// menu of the window and another window (a shared dialog working for it, a
// question, a dialog, another program) only borrow the keyboard: the editing
// goes on once it comes back, and the Edit menu's commands act on the text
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
    // or a menu opened) or to another window: the editing goes on when the
    // keyboard comes back, but what was typed belongs in the document now,
    // for the commands given meanwhile to meet the document the window shows
    // (Undo undoes the typing).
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

    // The box whose text this edits; it owns this editor.
    GraphicsTextBoxItem *m_textBox = nullptr;
    QTextEdit *m_textEdit = nullptr;
    QPointer<QMenu> m_contextMenu;
};

#endif // GRAPHICSTEXTBOXEDIT_H
