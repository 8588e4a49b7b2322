#ifndef TYPINGWINDOW_H
#define TYPINGWINDOW_H

#include "qmdtypes.h"

#include <QPointer>
#include <QString>

#include <functional>

class GraphicsTextBoxItem;
class Inspector;
class QLineEdit;
class QPointF;
class QSpinBox;
class QWindow;
class QmdVelkaController;
class VelkaMenuBar;
class VelkaWindow;

// The fields a user types into in a document window, each as the user gives
// it the keyboard: a list field, a line edit, the tool bar's spin box, the
// Comments box and a text box edited on the canvas; a list field left with
// text it refuses, an emptied spin box, and a list field in a floating
// Inspector.
enum class FieldKind { PitchList, Label, Tempo, Comments, TextBox, RefusedPitchList, RefusedTempo, FloatingPitchList };

struct FieldRow
{
    FieldKind kind;
    const char *name;
};

// One field of each kind a user types text into.
inline constexpr FieldRow TypingFields[] = {
    {FieldKind::PitchList, "Pitch List"},
    {FieldKind::Label, "Label"},
    {FieldKind::Tempo, "Tempo"},
    {FieldKind::Comments, "Comments"},
    {FieldKind::TextBox, "text box being edited"},
};

// A document window of the running application, for the tests of what
// becomes of the text being typed: a document saved under a file of its own
// with a node, a text box and an instrument, and the field typed into.
class TypingWindow
{
public:
    static const QString StoredPitchList;
    static const QString StoredBoxText;
    static const int StoredTempo;

    // Opens a new window whose document is saved as fileName.
    void open(const QString &fileName);
    // Types into a window already open instead, such as the one the program
    // started with.
    void attach(VelkaWindow *window) { m_window = window; }
    // Gives the field the keyboard as a user does and types into it without
    // Return; fills in what the saved document should hold afterwards.
    void typeInto(FieldKind kind, QString *saved);
    // Types on where typeInto stopped, into whatever has the keyboard, a
    // blank among the keys (the tempo: its last digit typed again); fills in
    // what the saved document should hold afterwards.
    void typeOn(FieldKind kind, QString *saved);
    // What the field typed into shows now.
    QString fieldText() const { return m_fieldText(); }
    // The field's value as a document holds it, and as the saved file does.
    static QString documentValue(FieldKind kind, QmdVelkaController *controller);
    QString savedValue(FieldKind kind) const;
    // Closes the window, should it still be open, discarding its changes.
    void discard();

    VelkaWindow *window() const { return m_window; }
    // The window the keys go to: the one that has the keyboard.
    QWindow *keyWindow() const;
    void type(const QString &text);
    // Alt pressed and released: the menu bar takes the keyboard.
    void tapAlt();
    void clickOnCanvas(const QPointF &scenePos);
    // Where the document's node lies on the canvas.
    QPointF nodePos() const;
    GraphicsTextBoxItem *textBox() const;
    QSpinBox *toolBarTempo() const;
    QLineEdit *pitchListEdit() const;
    Inspector *inspector() const;
    VelkaMenuBar *menuBar() const;

private:
    QmdItemId elementOfType(int type) const;

    QPointer<VelkaWindow> m_window;
    QString m_fileName;
    std::function<QString()> m_fieldText = [] { return QStringLiteral("(nothing typed)"); };
};

#endif // TYPINGWINDOW_H
