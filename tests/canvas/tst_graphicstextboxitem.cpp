#include "canvasfixture.h"
#include "graphicstextboxedit.h"
#include "graphicstextboxitem.h"
#include "qmdvelkakeys.h"
#include "sceneshot.h"
#include "shareddialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QDialog>
#include <QGraphicsView>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

using QmdVelka::TickPos;

namespace {

constexpr qint64 P = CanvasFixture::P;

// What takes the keyboard from a box being edited.
enum class Borrower { Menu, Window };

// A plain view on the fixture's scene, shown and active, so that clicks and
// keys reach the items as a user's would.
class ShownView
{
public:
    explicit ShownView(QGraphicsScene *scene)
    {
        view.setScene(scene);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setSceneRect(-400, -300, 800, 600);
        view.resize(800, 600);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
    }

    QPoint at(const QPointF &scenePos) const { return view.mapFromScene(scenePos); }
    QPoint at(const QGraphicsItem *item) const
    {
        return at(item->mapToScene(item->boundingRect().center()));
    }
    void click(const QPoint &pos) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pos); }
    QWidget *keys() const { return view.viewport(); }

    QGraphicsView view;
};

// The pixels of the picture, within the view's area of the item, that have
// the colour exactly (alpha ignored): those a glyph covers whole.
int pixelsOfColour(const QImage &picture, const QGraphicsView &view, const QGraphicsItem *item, const QColor &colour)
{
    const QRect area = view.mapFromScene(item->sceneBoundingRect()).boundingRect() & picture.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((picture.pixel(x, y) & RGB_MASK) == (colour.rgb() & RGB_MASK))
                ++count;
        }
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Borrower)

class TestGraphicsTextBoxItem : public QObject
{
    Q_OBJECT

private slots:
    void firstClickSelectsSecondClickEdits();
    void newBoxClosedUntouchedWritesNothing_data();
    void newBoxClosedUntouchedWritesNothing();
    void undoRedoAndLoadingOpenNoEditor();
    void dragOfSelectedBoxOpensNoEditor();
    void boxRemovedWhileEditingWritesNothing();
    void controlBTogglesBold();
    void colourDialogKeepsTheEditorOpen();
    void otherWindowKeepsTheEditorOpen_data();
    void otherWindowKeepsTheEditorOpen();
    void previewHasNoController();
    void textReadsUnderEveryPreset_data();
    void textReadsUnderEveryPreset();
};

void TestGraphicsTextBoxItem::firstClickSelectsSecondClickEdits()
{
    CanvasFixture f;
    const QmdItemId id = f.addTextBox(TickPos(0, 0), QStringLiteral("<p>abcdef</p>"));
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    QVERIFY(box);
    QCOMPARE(box->type(), 0x10004);
    // The new box opened its editor; close it to start from a plain box.
    box->closeEditor();
    f.scene()->clearSelection();
    ShownView v(f.scene());
    const int stepsBefore = f.controller()->undoRedoCount();

    v.click(v.at(box));
    QVERIFY(box->isSelected());
    QVERIFY(!box->editor());

    // Second click near the start of the text: the cursor lands there.
    const QPointF nearStart = box->boundingRect().topLeft() + QPointF(6, box->boundingRect().height() / 2);
    v.click(v.at(box->mapToScene(nearStart)));
    QVERIFY(box->editor());
    QTextEdit *edit = box->editor()->textEdit();
    const int expected = box->document()->documentLayout()->hitTest(nearStart, Qt::FuzzyHit);
    QCOMPARE(edit->textCursor().position(), expected);
    QVERIFY(expected <= 1);

    QTest::keyClicks(v.keys(), QStringLiteral("X"));
    QVERIFY(box->toPlainText().contains(QLatin1Char('X')));

    v.click(v.at(QPointF(300, 250)));
    QVERIFY(!box->editor());
    CanvasFixture::settle();
    QCOMPARE(f.controller()->undoRedoCount(), stepsBefore + 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Text"));
    QCOMPARE(f.controller()->elementData(id, QStringLiteral("Text")).toString(), box->toHtml());
    // The written text comes back to the item without changing it, and an
    // editor opened and closed again untouched adds nothing.
    QCOMPARE(box->toPlainText().count(QLatin1Char('X')), 1);
    QCOMPARE(f.controller()->elementData(id, QStringLiteral("Text")).toString(), box->toHtml());
    v.click(v.at(box));
    v.click(v.at(box));
    QVERIFY(box->editor());
    v.click(v.at(QPointF(300, 250)));
    QVERIFY(!box->editor());
    CanvasFixture::settle();
    QCOMPARE(f.controller()->undoRedoCount(), stepsBefore + 1);
}

void TestGraphicsTextBoxItem::newBoxClosedUntouchedWritesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("fragment") << QStringLiteral("<html><body>Text</body></html>");
    QTest::newRow("plain") << QStringLiteral("Text Box");
    QTest::newRow("styled") << QStringLiteral("<p><b>Bold</b> and <span style=\"color:#ff0000\">red</span></p>");
}

void TestGraphicsTextBoxItem::newBoxClosedUntouchedWritesNothing()
{
    QFETCH(QString, text);
    CanvasFixture f;
    ShownView v(f.scene());
    const QmdItemId id = f.addTextBox(TickPos(0, 0), text);
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    QVERIFY(box && box->editor());
    QVERIFY(box->editor()->textEdit()->textCursor().hasSelection());
    QCOMPARE(box->editor()->textEdit()->textCursor().selectedText(), box->toPlainText());
    const int steps = f.controller()->undoRedoCount();

    v.click(v.at(QPointF(300, 250)));
    QVERIFY(!box->editor());
    CanvasFixture::settle();
    QCOMPARE(f.controller()->undoRedoCount(), steps);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Text Box"));
}

void TestGraphicsTextBoxItem::undoRedoAndLoadingOpenNoEditor()
{
    CanvasFixture f;
    const QmdItemId id = f.addTextBox(TickPos(0, 0));
    QVERIFY(f.itemFor<GraphicsTextBoxItem>(id)->editor());
    f.itemFor<GraphicsTextBoxItem>(id)->closeEditor();

    f.controller()->requestUndo();
    CanvasFixture::settle();
    QVERIFY(!f.itemFor<GraphicsTextBoxItem>(id));
    f.controller()->requestRedo();
    CanvasFixture::settle();
    QVERIFY(f.itemFor<GraphicsTextBoxItem>(id));
    QVERIFY(!f.itemFor<GraphicsTextBoxItem>(id)->editor());

    // A document that already holds the box, as a loaded file does.
    f.scene()->reset();
    QVERIFY(f.itemFor<GraphicsTextBoxItem>(id));
    QVERIFY(!f.itemFor<GraphicsTextBoxItem>(id)->editor());
}

void TestGraphicsTextBoxItem::dragOfSelectedBoxOpensNoEditor()
{
    CanvasFixture f;
    const QmdItemId id = f.addTextBox(TickPos(0, 0));
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    box->closeEditor();
    ShownView v(f.scene());
    box->setSelected(true);

    const QPoint start = v.at(box);
    QTest::mousePress(v.view.viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(20, 0), v.view.viewport()->mapToGlobal(start + QPoint(20, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.view.viewport(), &move);
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, {}, start + QPoint(40, 0));
    QVERIFY(!box->editor());

    // A still click on the selected box does open it.
    v.click(start);
    QVERIFY(box->editor());
}

void TestGraphicsTextBoxItem::boxRemovedWhileEditingWritesNothing()
{
    CanvasFixture f;
    ShownView v(f.scene());
    const QmdItemId id = f.addTextBox(TickPos(0, 0));
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    QVERIFY(box->editor());
    QTest::keyClicks(v.keys(), QStringLiteral("changed"));

    // The element goes; the scene hears of it only later. Closing the editor
    // in between must not take the root for the element.
    f.controller()->requestRemove(QmdItemIdList{id}, f.controller()->findElementsIndex());
    box->closeEditor();
    CanvasFixture::settle();
    QVERIFY(!f.controller()->keys(QmdIndex()).contains(QStringLiteral("Text")));
    QVERIFY(!f.itemFor<GraphicsTextBoxItem>(id));

    // The same with the editor still open when the item goes.
    const QmdItemId second = f.addTextBox(TickPos(P, 0));
    QVERIFY(f.itemFor<GraphicsTextBoxItem>(second)->editor());
    QTest::keyClicks(v.keys(), QStringLiteral("again"));
    f.remove(second);
    QVERIFY(!f.itemFor<GraphicsTextBoxItem>(second));
    v.click(v.at(QPointF(300, 250)));
    CanvasFixture::settle();
    QVERIFY(!f.controller()->keys(QmdIndex()).contains(QStringLiteral("Text")));
    QVERIFY(f.controller()->undoText() != QStringLiteral("Text"));
}

void TestGraphicsTextBoxItem::controlBTogglesBold()
{
    CanvasFixture f;
    ShownView v(f.scene());
    const QmdItemId id = f.addTextBox(TickPos(0, 0), QStringLiteral("plain words"));
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    QTextEdit *edit = box->editor()->textEdit();
    QVERIFY(edit->textCursor().hasSelection());
    QVERIFY(edit->fontWeight() <= QFont::Normal);

    QTest::keyClick(v.keys(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(edit->fontWeight(), int(QFont::Bold));
    QTest::keyClick(v.keys(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(edit->fontWeight(), int(QFont::Normal));

    // Ctrl+Shift+B is not the bold key: the text edit gets it and nothing changes.
    const QString before = box->toHtml();
    QTest::keyClick(v.keys(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit->fontWeight(), int(QFont::Normal));
    QCOMPARE(box->toHtml(), before);

    QTest::keyClick(v.keys(), Qt::Key_I, Qt::ControlModifier);
    QVERIFY(edit->fontItalic());
    QTest::keyClick(v.keys(), Qt::Key_U, Qt::ControlModifier);
    QVERIFY(edit->fontUnderline());
}

void TestGraphicsTextBoxItem::colourDialogKeepsTheEditorOpen()
{
    CanvasFixture f;
    ShownView v(f.scene());
    const QmdItemId id = f.addTextBox(TickPos(0, 0), QStringLiteral("colour me"));
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    QVERIFY(box->editor());
    const int steps = f.controller()->undoRedoCount();

    // A click into the editor lends it the shared dialogs.
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.at(box));
    QVERIFY(box->editor());
    QTextEdit *edit = box->editor()->textEdit();
    QCOMPARE(SharedDialogs::instance()->colorDialogReceiver(), edit);
    edit->selectAll();

    SharedDialogs::instance()->showColorDialog();
    // Focus leaves the canvas's window for the dialog.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.scene(), &deactivate);
    QVERIFY(box->editor());
    SharedDialogs::instance()->colorDialog()->setCurrentColor(QColor(255, 0, 0));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f.scene(), &activate);
    QVERIFY(box->editor());

    // A click on the canvas ends the editing even with the dialog showing.
    v.click(v.at(QPointF(300, 250)));
    QVERIFY(!box->editor());
    SharedDialogs::instance()->colorDialog()->hide();
    CanvasFixture::settle();
    QCOMPARE(f.controller()->undoRedoCount(), steps + 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Text"));
    QVERIFY(f.controller()->elementData(id, QStringLiteral("Text")).toString().contains(QStringLiteral("#ff0000")));
}

void TestGraphicsTextBoxItem::otherWindowKeepsTheEditorOpen_data()
{
    QTest::addColumn<Borrower>("borrower");
    QTest::newRow("menu of the window") << Borrower::Menu;
    QTest::newRow("other window") << Borrower::Window;
}

// Another window taking the keyboard (a menu of the window, a question, a
// dialog, another program) only borrows it: the editing goes on, with its
// caret, once the canvas's window has it back, what was typed is in the
// document meanwhile for a menu's commands to find, and the editing stays
// one step to undo.
void TestGraphicsTextBoxItem::otherWindowKeepsTheEditorOpen()
{
    QFETCH(Borrower, borrower);
    CanvasFixture f;
    ShownView v(f.scene());
    const QmdItemId id = f.addTextBox(TickPos(0, 0), QStringLiteral("asked"));
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    QVERIFY(box->editor());
    const int steps = f.controller()->undoRedoCount();
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.at(box));
    QTest::keyClick(v.keys(), Qt::Key_End);
    QTest::keyClicks(v.keys(), QStringLiteral("X"));

    QMenu menu(&v.view);
    QDialog dialog;
    QWidget *other = &dialog;
    if (borrower == Borrower::Menu) {
        other = &menu;
        menu.addAction(QStringLiteral("Entry"));
        menu.popup(v.view.mapToGlobal(QPoint(10, 10)));
        // The offscreen platform makes an open menu the active window.
        QTRY_COMPARE(QGuiApplication::focusWindow(), menu.windowHandle());
    } else {
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    QVERIFY(box->editor());
    QTRY_VERIFY(f.controller()->elementData(id, QmdVelkaKeys::Text).toString().contains(QStringLiteral("askedX")));
    QCOMPARE(f.controller()->undoRedoCount(), steps + 1);
    other->hide();
    v.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&v.view));

    // The keys reach the text again, which is written once more at the end,
    // into the same step: its undo goes back to the text before the editing.
    QVERIFY(box->editor());
    QTest::keyClicks(v.keys(), QStringLiteral(" Y"));
    QCOMPARE(box->toPlainText(), QStringLiteral("askedX Y"));
    v.click(v.at(QPointF(300, 250)));
    QVERIFY(!box->editor());
    CanvasFixture::settle();
    QVERIFY(f.controller()->elementData(id, QmdVelkaKeys::Text).toString().contains(QStringLiteral("askedX Y")));
    QCOMPARE(f.controller()->undoRedoCount(), steps + 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Text"));
    f.controller()->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(box->toPlainText(), QStringLiteral("asked"));
}

void TestGraphicsTextBoxItem::previewHasNoController()
{
    CanvasFixture f;
    GraphicsTextBoxItem preview(f.scene());
    QCOMPARE(preview.id(), QmdItemId(0));
    preview.setHtml(QStringLiteral("preview"));
    preview.openEditor(QPointF());
    QVERIFY(preview.editor());
    preview.closeEditor();
    CanvasFixture::settle();
    QVERIFY(!f.controller()->keys(QmdIndex()).contains(QStringLiteral("Text")));
    QVERIFY(f.scene()->elementItems().isEmpty());
}

void TestGraphicsTextBoxItem::textReadsUnderEveryPreset_data()
{
    QTest::addColumn<QString>("madeUnder");
    QTest::addColumn<QString>("shownUnder");
    QTest::addColumn<QColor>("text");
    // Text without a colour of its own takes the annotation colour, opaque.
    QTest::newRow("Dark") << QStringLiteral("Dark") << QStringLiteral("Dark") << QColor(Qt::white);
    QTest::newRow("Light") << QStringLiteral("Light") << QStringLiteral("Light") << QColor(Qt::black);
    QTest::newRow("Dark, then Light") << QStringLiteral("Dark") << QStringLiteral("Light") << QColor(Qt::black);
    QTest::newRow("Light, then Dark") << QStringLiteral("Light") << QStringLiteral("Dark") << QColor(Qt::white);
}

void TestGraphicsTextBoxItem::textReadsUnderEveryPreset()
{
    QFETCH(QString, madeUnder);
    QFETCH(QString, shownUnder);
    QFETCH(QColor, text);
    CanvasFixture f;
    QVERIFY(f.controller()->requestLoadStylePreset(madeUnder));
    CanvasFixture::settle();
    // As the examples write their explanations, with a word in a colour of its own.
    const QString html = QStringLiteral(
        "<html><body><p><b>A title</b></p><p>Words to read, <span style=\"color:#ff0000\">red ones</span></p></body></html>");
    const QmdItemId id = f.addTextBox(TickPos(0, 0), html);
    auto *box = f.itemFor<GraphicsTextBoxItem>(id);
    box->closeEditor();
    f.scene()->clearSelection();
    CanvasFixture::settle();
    QVERIFY(f.controller()->requestLoadStylePreset(shownUnder));
    CanvasFixture::settle();
    const QString stored = f.controller()->elementData(id, QmdVelkaKeys::Text).toString();
    QCOMPARE(stored, html);

    const auto view = makeSceneView(f.scene(), box->sceneBoundingRect().adjusted(-20, -20, 20, 20));
    const QString name = QStringLiteral("text-box-%1-then-%2").arg(madeUnder, shownUnder).toLower();
    const QImage shown = grabView(view.get(), name);
    QVERIFY(pixelsOfColour(shown, *view, box, text) >= 20);
    QVERIFY(pixelsOfColour(shown, *view, box, QColor(255, 0, 0)) >= 5);

    // The editor draws the text as the box does, what is typed too.
    box->openEditor(QPointF());
    QVERIFY(box->editor());
    QTest::keyClicks(box->editor()->textEdit(), QStringLiteral("New "));
    const QImage edited = grabView(view.get(), name + QStringLiteral("-editing"));
    QVERIFY(pixelsOfColour(edited, *view, box, text) >= 20);
    QVERIFY(pixelsOfColour(edited, *view, box, QColor(255, 0, 0)) >= 5);
    box->closeEditor();
    CanvasFixture::settle();

    // The colour is the canvas's, not the document's: the text written back
    // names no colour but the one the text had of its own.
    const QString written = f.controller()->elementData(id, QmdVelkaKeys::Text).toString();
    QVERIFY(written != stored);
    QVERIFY(written.contains(QStringLiteral("New ")));
    QCOMPARE(written.count(QStringLiteral("color:")), 1);
    QVERIFY(written.contains(QStringLiteral("color:#ff0000")));
}

CANVAS_TEST_MAIN(TestGraphicsTextBoxItem)
#include "tst_graphicstextboxitem.moc"
