/*
 * Drives a running application window as a user would, for tests of text typed into fields. open()
 * builds and saves a fixed document. typeInto() gives one field the keyboard through real clicks
 * and types into it, and typeOn() goes on typing into whatever has focus. savedValue() and
 * documentValue() read the value back, from a freshly loaded copy of the file or from a
 * controller. typeInto() leaves a closure in m_fieldText, so fieldText() can later report the
 * field's text, or "(gone)" once the widget is destroyed. discard() closes the window and answers
 * the prompt with Discard.
 */
#include "typingwindow.h"

#include "applicationwindow.h"
#include "dialoghelpers.h"
#include "graphicstextboxitem.h"
#include "inspector.h"
#include "networkscene.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "velkaapplication.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolBar>

// The values open() stores in the document; typeInto checks that the fields show them before
// typing, and the refused kinds expect them to survive in the saved file.
const QString TypingWindow::StoredPitchList = QStringLiteral("C4,E4");
const QString TypingWindow::StoredBoxText = QStringLiteral("Box text");
const int TypingWindow::StoredTempo = 120;

namespace {

// Document data key for the Comments field, given as a plain string rather than taken from
// QmdVelkaKeys.
const QString CommentKey = QStringLiteral("Comment");

// Returns the first element of the given type in the controller's element list, or 0 when there is
// none; the documents built here hold one node and one text box.
QmdItemId elementOf(QmdVelkaController *controller, int type)
{
    for (QmdItemId id : controller->ids(controller->findElementsIndex())) {
        if (controller->elementType(id) == type)
            return id;
    }
    return 0;
}

} // namespace

QmdItemId TypingWindow::elementOfType(int type) const
{
    return elementOf(m_window->controller(), type);
}

GraphicsTextBoxItem *TypingWindow::textBox() const
{
    ElementItem *item = m_window->scene()->elementItem(elementOfType(QmdVelka::TextBox));
    return item ? static_cast<GraphicsTextBoxItem *>(item->graphicsItem()) : nullptr;
}

QPointF TypingWindow::nodePos() const
{
    // Precondition: the document has a node with a scene item, as after open(); nothing here
    // checks for null.
    return m_window->scene()->elementItem(elementOfType(QmdVelka::Node))->graphicsItem()->scenePos();
}

Inspector *TypingWindow::inspector() const
{
    return qobject_cast<Inspector *>(m_window->inspectorDock()->widget());
}

VelkaMenuBar *TypingWindow::menuBar() const
{
    return qobject_cast<VelkaMenuBar *>(m_window->menuBar());
}

QSpinBox *TypingWindow::toolBarTempo() const
{
    // Several spin boxes may carry this object name; only one that has a QToolBar among its
    // ancestors is returned, walking parents up to the top. Returns nullptr when none sits in a
    // tool bar.
    for (QSpinBox *box : m_window->findChildren<QSpinBox *>(QStringLiteral("tempoSpinBox"))) {
        for (QWidget *up = box->parentWidget(); up; up = up->parentWidget()) {
            if (qobject_cast<QToolBar *>(up))
                return box;
        }
    }
    return nullptr;
}

QLineEdit *TypingWindow::pitchListEdit() const
{
    return inspector()->findChild<QLineEdit *>(QStringLiteral("pitchListEdit"));
}

void TypingWindow::open(const QString &fileName)
{
    m_fileName = fileName;
    // m_window is a QPointer, so it turns null once the window is destroyed, which discard() waits
    // for.
    VelkaWindow *window = VelkaApplication::instance()->newDocument();
    m_window = window;
    activateAgain(window);
    QmdVelkaController *controller = window->controller();
    controller->requestSetData(QmdVelkaKeys::Tool, 0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    // Whatever a template brought goes first.
    controller->requestRemove(controller->ids(controller->findElementsIndex()), controller->findElementsIndex());
    // With the instruments cleared, the one added below is the single row that the Label case
    // selects.
    controller->requestRemove(controller->instrumentIds(), controller->instrumentsIndex());
    controller->requestAddNode(QmdVelka::TickPos(0, 0));
    // The box's content is StoredBoxText wrapped in HTML, which documentValue turns back into
    // plain text.
    controller->requestAddTextBox(QmdVelka::TickPos(0, 2 * QmdVelka::TicksPerPrincipal),
                                  QStringLiteral("<html><body>%1</body></html>").arg(StoredBoxText));
    controller->requestAddInstrument();
    // Requests may be handled later, so the test polls until both the node and the text box exist
    // before touching them.
    QTRY_VERIFY(elementOfType(QmdVelka::Node) && textBox());
    // A new text box opens for editing; it is closed for the other fields.
    QTRY_VERIFY(textBox()->editor());
    textBox()->closeEditor();
    // The pitch list goes on the node's index, and the tempo on the document root (an empty
    // QmdIndex).
    controller->requestSetData(QmdVelkaKeys::PitchList, StoredPitchList,
                               controller->elementIndex(elementOfType(QmdVelka::Node)));
    controller->requestSetData(QmdVelkaKeys::Tempo, StoredTempo, QmdIndex());
    // The spy exists before requestSave, so a fileSaved emitted during the call is counted:
    // count() == 1 covers a save done at once, and wait() one done later.
    QSignalSpy saved(controller, &QmdDocController::fileSaved);
    controller->requestSave(m_fileName);
    QVERIFY(saved.count() == 1 || saved.wait());
    // A clean state after saving means any later difference comes from the typing under test.
    QVERIFY(controller->isAtCleanState());
    window->canvasView()->centerOn(0, 0);
}

void TypingWindow::clickOnCanvas(const QPointF &scenePos)
{
    QGraphicsView *canvas = m_window->canvasView();
    // The click goes to the viewport, which receives the view's mouse input, at the scene point
    // mapped into viewport coordinates.
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, canvas->mapFromScene(scenePos));
}

QWindow *TypingWindow::keyWindow() const
{
    QWindow *focus = QGuiApplication::focusWindow();
    // Falls back to the document window when no window has focus, so keys are never sent to a null
    // window.
    return focus ? focus : m_window->windowHandle();
}

void TypingWindow::type(const QString &text)
{
    // Each character is sent as one key click through toLatin1, so only Latin-1 text types as
    // written; keyWindow() is asked again for every key, so a focus change partway through the
    // text is followed.
    for (QChar c : text)
        QTest::keyClick(keyWindow(), c.toLatin1());
}

void TypingWindow::tapAlt()
{
    QTest::keyPress(m_window->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(m_window->windowHandle(), Qt::Key_Alt);
    QTRY_COMPARE(QApplication::focusWidget(), menuBar());
}

void TypingWindow::typeInto(FieldKind kind, QString *saved)
{
    // Clicks an Inspector page button and waits until its stack shows the expected page index.
    const auto showPage = [this](const char *buttonName, int page) {
        QTest::mouseClick(inspector()->findChild<QPushButton *>(QLatin1String(buttonName)), Qt::LeftButton);
        QTRY_COMPARE(inspector()->stack()->currentIndex(), page);
    };
    // Focus arrives through the event loop, so it is polled after the click.
    const auto clickInto = [](QWidget *field) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(field->hasFocus());
    };
    // Ctrl+A goes to the focused window, so the typing that follows replaces the field's whole
    // text rather than adding to it.
    const auto selectAll = [this] { QTest::keyClick(keyWindow(), Qt::Key_A, Qt::ControlModifier); };

    switch (kind) {
    case FieldKind::PitchList:
    case FieldKind::RefusedPitchList:
    case FieldKind::FloatingPitchList: {
        clickOnCanvas(nodePos());
        QTRY_COMPARE(inspector()->stack()->currentIndex(), int(Inspector::NodePage));
        // Detaches the dock through its float button, found by Qt's own object name, then
        // activates the dock's window so the key clicks reach it.
        if (kind == FieldKind::FloatingPitchList) {
            QDockWidget *dock = m_window->inspectorDock();
            auto *floatButton = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_floatbutton"));
            QVERIFY(floatButton);
            QTest::mouseClick(floatButton, Qt::LeftButton);
            QTRY_VERIFY(dock->isFloating() && dock->isVisible());
            dock->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dock));
        }
        // Held as a QPointer, so the later closure can tell the edit is destroyed and report
        // "(gone)".
        QPointer<QLineEdit> edit = pitchListEdit();
        QTRY_COMPARE(edit->text(), StoredPitchList);
        clickInto(edit);
        selectAll();
        // An open last entry: text the field takes only once it is finished.
        const QString typed = kind == FieldKind::RefusedPitchList ? QStringLiteral("D5,F#") : QStringLiteral("D5");
        type(typed);
        // Kept in m_fieldText for fieldText(); it captures the QPointer by value, so it stays
        // usable after this call returns.
        m_fieldText = [edit] { return edit ? edit->text() : QStringLiteral("(gone)"); };
        *saved = kind == FieldKind::RefusedPitchList ? StoredPitchList : typed;
        return;
    }
    case FieldKind::Label: {
        showPage("instrumentButton", Inspector::InstrumentPage);
        auto *list = inspector()->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        // Waits for the instrument list to show its single row, then clicks that row's centre; the
        // check below waits until this has enabled the label edit and filled it.
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(list->model()->index(0, 0)).center());
        QPointer<QLineEdit> edit = inspector()->findChild<QLineEdit *>(QStringLiteral("labelEdit"));
        QTRY_VERIFY(edit->isEnabled() && !edit->text().isEmpty());
        clickInto(edit);
        selectAll();
        type(QStringLiteral("Lead"));
        m_fieldText = [edit] { return edit ? edit->text() : QStringLiteral("(gone)"); };
        *saved = QStringLiteral("Lead");
        return;
    }
    case FieldKind::Tempo:
    case FieldKind::RefusedTempo: {
        QPointer<QSpinBox> box = toolBarTempo();
        QTRY_COMPARE(box->value(), StoredTempo);
        clickInto(box);
        selectAll();
        // Emptied, the field holds no tempo it could take.
        if (kind == FieldKind::Tempo)
            type(QStringLiteral("90"));
        else
            QTest::keyClick(keyWindow(), Qt::Key_Backspace);
        // Example: for Tempo, Ctrl+A and then "90" replace 120 with 90; for RefusedTempo,
        // Backspace empties the box, and StoredTempo is expected in the file.
        m_fieldText = [box] { return box ? box->text() : QStringLiteral("(gone)"); };
        *saved = kind == FieldKind::Tempo ? QStringLiteral("90") : QString::number(StoredTempo);
        return;
    }
    case FieldKind::Comments: {
        showPage("documentButton", Inspector::DocumentPage);
        QPointer<QPlainTextEdit> edit = inspector()->findChild<QPlainTextEdit *>(QStringLiteral("commentsEdit"));
        auto *tabs = inspector()->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QTabBar *bar = tabs->tabBar();
        // The comments edit lies on the info tab, which is clicked at the centre of its tab
        // rectangle; the tab index is looked up from the infoTab widget.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->tabRect(tabs->indexOf(inspector()->findChild<QWidget *>(QStringLiteral("infoTab"))))
                              .center());
        QTRY_VERIFY(edit->isVisible());
        clickInto(edit);
        type(QStringLiteral("Slow build"));
        m_fieldText = [edit] { return edit ? edit->toPlainText() : QStringLiteral("(gone)"); };
        *saved = QStringLiteral("Slow build");
        return;
    }
    case FieldKind::TextBox: {
        QPointer<GraphicsTextBoxItem> box = textBox();
        // The box's centre in scene coordinates, from its bounding rectangle mapped through the
        // item.
        const QPointF centre = box->mapToScene(box->boundingRect().center());
        // The first click selects the box, the second edits it.
        clickOnCanvas(centre);
        QTRY_VERIFY(box->isSelected());
        clickOnCanvas(centre);
        // The editor must exist before Ctrl+A, so that the selection and the keys reach it.
        QTRY_VERIFY(box->editor());
        selectAll();
        type(QStringLiteral("Hello"));
        m_fieldText = [box] { return box ? box->toPlainText() : QStringLiteral("(gone)"); };
        *saved = QStringLiteral("Hello");
        return;
    }
    }
}

void TypingWindow::typeOn(FieldKind kind, QString *saved)
{
    // Relies on typeInto having left focus and cursor at the end. For Tempo, "90" loses its 0 to
    // Backspace and gains 5, giving 95; for the pitch list, "D5" plus ",E4" gives "D5,E4".
    switch (kind) {
    case FieldKind::PitchList:
    case FieldKind::FloatingPitchList:
        type(QStringLiteral(",E4"));
        *saved = QStringLiteral("D5,E4");
        return;
    case FieldKind::Label:
        type(QStringLiteral(" in"));
        *saved = QStringLiteral("Lead in");
        return;
    case FieldKind::Tempo:
        QTest::keyClick(keyWindow(), Qt::Key_Backspace);
        type(QStringLiteral("5"));
        *saved = QStringLiteral("95");
        return;
    case FieldKind::Comments:
        type(QStringLiteral(" up"));
        *saved = QStringLiteral("Slow build up");
        return;
    case FieldKind::TextBox:
        type(QStringLiteral(" there"));
        *saved = QStringLiteral("Hello there");
        return;
    case FieldKind::RefusedPitchList:
    case FieldKind::RefusedTempo:
        break;
    }
    // The refused kinds leave the switch and fail the test; QFAIL also returns from this function.
    QFAIL("a field refusing its text has nothing to go on with");
}

QString TypingWindow::savedValue(FieldKind kind) const
{
    // A separate window loads the file, so the value comes from disk and not from the window being
    // typed into. The spy is set up before requestLoad so that a load finished at once is caught;
    // "(not loaded)" comes back when wait() times out.
    VelkaWindow reader;
    QSignalSpy loaded(reader.controller(), &QmdDocController::fileLoaded);
    reader.controller()->requestLoad(m_fileName);
    if (loaded.isEmpty() && !loaded.wait())
        return QStringLiteral("(not loaded)");
    return documentValue(kind, reader.controller());
}

QString TypingWindow::documentValue(FieldKind kind, QmdVelkaController *controller)
{
    switch (kind) {
    case FieldKind::PitchList:
    case FieldKind::RefusedPitchList:
    case FieldKind::FloatingPitchList:
        // Reads the first node's pitch list; elementOf gives 0 when the document has no node.
        return controller->elementData(elementOf(controller, QmdVelka::Node), QmdVelkaKeys::PitchList).toString();
    case FieldKind::Label: {
        const QmdItemIdList instruments = controller->instrumentIds();
        // A marker string stands in when there is no instrument, so a comparison fails readably.
        return instruments.isEmpty()
            ? QStringLiteral("(no instrument)")
            : controller->data(QmdVelkaKeys::Label, controller->instrumentIndex(instruments.first())).toString();
    }
    case FieldKind::Tempo:
    case FieldKind::RefusedTempo:
        return controller->data(QmdVelkaKeys::Tempo).toString();
    case FieldKind::Comments:
        return controller->data(CommentKey).toString();
    case FieldKind::TextBox:
        // The text box stores HTML; converting it through QTextDocumentFragment gives the plain
        // text to compare with what was typed.
        return QTextDocumentFragment::fromHtml(
                   controller->elementData(elementOf(controller, QmdVelka::TextBox), QmdVelkaKeys::Text).toString())
            .toPlainText();
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

void TypingWindow::discard()
{
    // There is nothing to close when no window was opened or attached, or when it is already gone.
    if (!m_window)
        return;
    // While the timer lives, a message box that shows is answered with Discard; the scope guard
    // deletes the timer on every way out, including a failed QTRY_VERIFY.
    const QPointer<QTimer> answering =
        answerWhenShown<QMessageBox>([](QMessageBox *box) { clickButton(box, QMessageBox::Discard); });
    const auto stopAnswering = qScopeGuard([answering] { delete answering.data(); });
    // If tapAlt left the keyboard with the menu bar, Escape takes it back before close() is tried.
    if (QApplication::focusWidget() == menuBar())
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    // A field refusing its text stops the first close, showing the text it
    // keeps.
    for (int tries = 0; m_window && tries < 2; ++tries)
        m_window->close();
    // Waits until the QPointer reports the window destroyed.
    QTRY_VERIFY(!m_window);
}
