#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "edgeusagelisteditor.h"
#include "edgeusagetile.h"
#include "graphicstextboxitem.h"
#include "inspector.h"
#include "networkscene.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <functional>

// The Edit commands given while a field holds the keyboard act on that field,
// whichever way the command comes: its key pressed after a tap on Alt, after
// F10 (which leaves the keyboard with the field where the platform gives it
// no use, as Qt on X11 does), or after a menu was opened and closed with the
// mouse, or its entry clicked in the Edit menu. The network stays as it was: its elements, their
// selection, and a clipboard that holds the field's text rather than
// elements. Every field kind of the window takes part: a line edit, a spin
// box, an editable combo box, a list field, a text box being edited on the
// canvas, the instrument list, and the strip of a node's edge-usage tiles.

namespace {

const QString ElementsFormat = QStringLiteral("text/velka-elements");

// The ways the command comes.
const QString Alt = QStringLiteral("Alt");
const QString F10 = QStringLiteral("F10");
const QString MenuOpenedAndClosed = QStringLiteral("Edit menu opened and closed with the mouse");
const QString EntryClicked = QStringLiteral("Edit menu entry clicked");

enum class Command { Delete, Backspace, Cut, Copy, Paste, SelectAll };

struct CommandKeys
{
    Command command;
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The Edit menu's entry; none for Backspace, which has no entry.
    const char *entry;
};

const CommandKeys commands[] = {
    {Command::Delete, "Delete", Qt::Key_Delete, Qt::NoModifier, "&Delete"},
    {Command::Backspace, "Backspace", Qt::Key_Backspace, Qt::NoModifier, nullptr},
    {Command::Cut, "Cut", Qt::Key_X, Qt::ControlModifier, "Cu&t"},
    {Command::Copy, "Copy", Qt::Key_C, Qt::ControlModifier, "&Copy"},
    {Command::Paste, "Paste", Qt::Key_V, Qt::ControlModifier, "&Paste"},
    {Command::SelectAll, "Select All", Qt::Key_A, Qt::ControlModifier, "Select A&ll"},
};

const CommandKeys &keysOf(Command command)
{
    for (const CommandKeys &keys : commands) {
        if (keys.command == command)
            return keys;
    }
    return commands[0];
}

// The edge-usage tiles' edges as text, and which of them are selected.
QStringList tileEdges(const EdgeUsageListEditor *strip, bool selectedOnly)
{
    QStringList edges;
    for (const EdgeUsageTile *tile : strip->tiles()) {
        if (!selectedOnly || tile->isSelected())
            edges << QString::number(tile->edgeId());
    }
    return edges;
}

// The instrument list's rows as text, and which of them are selected.
QStringList rowLabels(const QAbstractItemView *list, bool selectedOnly)
{
    QStringList labels;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (!selectedOnly || list->selectionModel()->isSelected(index))
            labels << index.data().toString();
    }
    return labels;
}

} // namespace

Q_DECLARE_METATYPE(Command)

// Runs under the application object, on its first window.
class TestEditCommandsInFields : public QObject
{
    Q_OBJECT

public:
    explicit TestEditCommandsInFields(const QString &) {}

private slots:
    void initTestCase();
    void commandActsOnTheField_data();
    void commandActsOnTheField();
    void cleanup();

private:
    // What the test reads of the field under test.
    struct Field
    {
        QWidget *widget = nullptr;
        std::function<QString()> text;
        std::function<QString()> selectedText;
        // Text the field takes in.
        QString pasted = QStringLiteral("Pasted");
    };

    // Two nodes joined by an edge and a text box, two instruments, and
    // nothing being edited.
    void prepareDocument();
    // Shows the field, gives it the keyboard with a click, and selects its
    // text (for Select All, only puts the cursor at its end); fills in
    // m_selectedByKeys with what Ctrl+A selects there.
    void prepareField(const QString &kind, Command command);
    // Gives the command the way the row names.
    void giveCommand(const QString &way, Command command);
    void showPage(const char *buttonName, int page);
    void clickOnCanvas(const QPointF &scenePos);
    GraphicsTextBoxItem *textBoxItem() const;
    QmdItemIdList elementIds() const;
    QmdItemId nodeId() const;

    VelkaWindow *m_window = nullptr;
    VelkaMenuBar *m_bar = nullptr;
    QGraphicsView *m_canvas = nullptr;
    Inspector *m_inspector = nullptr;
    QComboBox *m_comboBox = nullptr;
    Field m_field;
    QString m_selectedByKeys;
};

void TestEditCommandsInFields::initTestCase()
{
    prepareApplicationWindow(&m_window);
    if (QTest::currentTestFailed())
        return;
    m_bar = qobject_cast<VelkaMenuBar *>(m_window->menuBar());
    m_canvas = m_window->canvasView();
    m_inspector = qobject_cast<Inspector *>(m_window->inspectorDock()->widget());
    QVERIFY(m_bar && m_canvas && m_inspector);
    // The window holds no editable combo box of its own: one in a tool bar
    // stands for it.
    m_comboBox = new QComboBox;
    m_comboBox->setEditable(true);
    m_window->addToolBar(QStringLiteral("Fields"))->addWidget(m_comboBox);
}

void TestEditCommandsInFields::commandActsOnTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("way");
    QTest::addColumn<Command>("command");
    const QStringList fields{QStringLiteral("line edit"),  QStringLiteral("spin box"),
                             QStringLiteral("editable combo box"), QStringLiteral("list field"),
                             QStringLiteral("text box being edited"), QStringLiteral("instrument list"),
                             QStringLiteral("edge-usage tiles")};
    for (const QString &field : fields) {
        for (const QString &way : {Alt, F10, MenuOpenedAndClosed, EntryClicked}) {
            for (const CommandKeys &keys : commands) {
                if (way == EntryClicked && !keys.entry)
                    continue;
                QTest::addRow("%s, %s, %s", qPrintable(field), qPrintable(way), keys.name)
                    << field << way << keys.command;
            }
        }
    }
}

QmdItemIdList TestEditCommandsInFields::elementIds() const
{
    QmdVelkaController *controller = m_window->controller();
    return controller->ids(controller->findElementsIndex());
}

QmdItemId TestEditCommandsInFields::nodeId() const
{
    QmdVelkaController *controller = m_window->controller();
    for (QmdItemId id : elementIds()) {
        if (controller->elementType(id) == QmdVelka::Node)
            return id;
    }
    return 0;
}

GraphicsTextBoxItem *TestEditCommandsInFields::textBoxItem() const
{
    QmdVelkaController *controller = m_window->controller();
    for (QmdItemId id : elementIds()) {
        if (controller->elementType(id) != QmdVelka::TextBox)
            continue;
        if (ElementItem *item = m_window->scene()->elementItem(id))
            return static_cast<GraphicsTextBoxItem *>(item->graphicsItem());
    }
    return nullptr;
}

void TestEditCommandsInFields::prepareDocument()
{
    QmdVelkaController *controller = m_window->controller();
    controller->requestRemove(elementIds(), controller->findElementsIndex());
    QTRY_VERIFY(elementIds().isEmpty());
    controller->requestAddNode(QmdVelka::TickPos(0, 0));
    controller->requestAddNode(QmdVelka::TickPos(QmdVelka::TicksPerPrincipal, 0));
    controller->requestAddTextBox(QmdVelka::TickPos(0, QmdVelka::TicksPerPrincipal),
                                  QStringLiteral("<html><body>Box text</body></html>"));
    QTRY_COMPARE(elementIds().size(), 3);
    QmdItemIdList nodes;
    for (QmdItemId id : elementIds()) {
        if (controller->elementType(id) == QmdVelka::Node)
            nodes << id;
    }
    controller->requestAddEdge(controller->elementIndex(nodes.at(0)), controller->elementIndex(nodes.at(1)));
    QTRY_COMPARE(elementIds().size(), 4);
    QTRY_VERIFY(textBoxItem());
    // A new text box opens for editing; it is closed for the fields.
    QTRY_VERIFY(textBoxItem()->editor());
    textBoxItem()->closeEditor();
    controller->requestSetData(QmdVelkaKeys::PitchList, QStringLiteral("C4,E4"), controller->elementIndex(nodeId()));
    controller->requestSetData(QmdVelkaKeys::Tempo, 120, QmdIndex());
    while (controller->instrumentIds().size() < 2)
        controller->requestAddInstrument();
    QTRY_COMPARE(controller->instrumentIds().size(), 2);
    m_canvas->centerOn(m_window->scene()->elementItem(nodeId())->graphicsItem());
}

void TestEditCommandsInFields::showPage(const char *buttonName, int page)
{
    QTest::mouseClick(m_inspector->findChild<QPushButton *>(QLatin1String(buttonName)), Qt::LeftButton);
    QTRY_COMPARE(m_inspector->stack()->currentIndex(), page);
}

void TestEditCommandsInFields::clickOnCanvas(const QPointF &scenePos)
{
    QTest::mouseClick(m_canvas->viewport(), Qt::LeftButton, Qt::NoModifier, m_canvas->mapFromScene(scenePos));
}

void TestEditCommandsInFields::prepareField(const QString &kind, Command command)
{
    Field &field = m_field;
    field = Field();
    // Where the command went to the canvas instead, it would remove these
    // elements, or select others.
    const bool allSelected = command != Command::SelectAll;
    const auto selectElements = [this, allSelected] {
        if (allSelected)
            m_window->selectAll();
        else
            m_window->scene()->clearSelection();
    };

    if (kind == QLatin1String("line edit") || kind == QLatin1String("spin box")) {
        selectElements();
        showPage("documentButton", Inspector::DocumentPage);
        if (kind == QLatin1String("line edit")) {
            auto *edit = m_inspector->findChild<QLineEdit *>(QStringLiteral("titleEdit"));
            field.widget = edit;
            field.text = [edit] { return edit->text(); };
            field.selectedText = [edit] { return edit->selectedText(); };
        } else {
            auto *box = m_inspector->findChild<QSpinBox *>(QStringLiteral("tempoSpinBox"));
            field.widget = box;
            field.text = [box] { return box->findChild<QLineEdit *>()->text(); };
            field.selectedText = [box] { return box->findChild<QLineEdit *>()->selectedText(); };
            field.pasted = QStringLiteral("77");
        }
    } else if (kind == QLatin1String("editable combo box")) {
        selectElements();
        m_comboBox->setEditText(QStringLiteral("Combo text"));
        QComboBox *box = m_comboBox;
        field.widget = box;
        field.text = [box] { return box->lineEdit()->text(); };
        field.selectedText = [box] { return box->lineEdit()->selectedText(); };
    } else if (kind == QLatin1String("list field")) {
        // The node's page shows its pitch list; the node is the selection.
        m_window->scene()->clearSelection();
        m_window->scene()->elementItem(nodeId())->graphicsItem()->setSelected(true);
        QTRY_COMPARE(m_inspector->stack()->currentIndex(), int(Inspector::NodePage));
        auto *edit = m_inspector->findChild<QLineEdit *>(QStringLiteral("pitchListEdit"));
        QTRY_COMPARE(edit->text(), QStringLiteral("C4,E4"));
        field.widget = edit;
        field.text = [edit] { return edit->text(); };
        field.selectedText = [edit] { return edit->selectedText(); };
        field.pasted = QStringLiteral("E5");
    } else if (kind == QLatin1String("text box being edited")) {
        // The first click selects the box, the second edits it.
        m_window->scene()->clearSelection();
        GraphicsTextBoxItem *box = textBoxItem();
        const QPointF centre = box->mapToScene(box->boundingRect().center());
        clickOnCanvas(centre);
        QTRY_VERIFY(box->isSelected());
        clickOnCanvas(centre);
        QTRY_VERIFY(box->editor());
        field.widget = m_canvas;
        field.text = [this] {
            GraphicsTextBoxItem *item = textBoxItem();
            return item && item->editor() ? item->editor()->textEdit()->toPlainText() : QStringLiteral("(not edited)");
        };
        field.selectedText = [this] {
            GraphicsTextBoxItem *item = textBoxItem();
            return item && item->editor() ? item->editor()->textEdit()->textCursor().selectedText() : QString();
        };
    } else if (kind == QLatin1String("edge-usage tiles")) {
        // The page of the node the edge leaves shows its tile; a click on the
        // tile gives it the keyboard.
        QmdVelkaController *controller = m_window->controller();
        QmdItemId from = 0;
        for (QmdItemId id : elementIds()) {
            if (controller->elementType(id) == QmdVelka::Node
                && !controller->elementData(id, QmdVelkaKeys::ArcUsageList).toString().isEmpty())
                from = id;
        }
        QVERIFY(from);
        m_window->scene()->clearSelection();
        m_window->scene()->elementItem(from)->graphicsItem()->setSelected(true);
        QTRY_COMPARE(m_inspector->stack()->currentIndex(), int(Inspector::NodePage));
        auto *strip = m_inspector->findChild<EdgeUsageListEditor *>(QStringLiteral("edgeUsageList"));
        QTRY_COMPARE(strip->tiles().size(), 1);
        const QRectF tile = strip->tiles().at(0)->sceneBoundingRect();
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, strip->mapFromScene(tile.center()));
        QTRY_COMPARE(QApplication::focusWidget(), strip);
        QTRY_COMPARE(tileEdges(strip, true).size(), 1);
        field.widget = strip;
        field.text = [strip] { return tileEdges(strip, false).join(QLatin1Char('|')); };
        field.selectedText = [strip] { return tileEdges(strip, true).join(QLatin1Char('|')); };
        // Ctrl+A selects no tiles.
        m_selectedByKeys = field.selectedText();
        return;
    } else {
        selectElements();
        showPage("instrumentButton", Inspector::InstrumentPage);
        auto *list = m_inspector->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QTRY_COMPARE(list->model()->rowCount(), 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QCOMPARE(rowLabels(list, true).size(), 1);
        field.widget = list;
        field.text = [list] { return rowLabels(list, false).join(QLatin1Char('|')); };
        field.selectedText = [list] { return rowLabels(list, true).join(QLatin1Char('|')); };
        m_selectedByKeys = field.text();
        return;
    }

    if (field.widget != m_canvas) {
        QTest::mouseClick(field.widget, Qt::LeftButton);
        QTRY_VERIFY(field.widget->isAncestorOf(QApplication::focusWidget())
                    || field.widget == QApplication::focusWidget());
    }
    if (kind == QLatin1String("line edit")) {
        QTest::keyClick(m_window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Song title"));
    }
    // Selected as the user selects: the keys, in the field.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    m_selectedByKeys = field.selectedText();
    if (command == Command::SelectAll)
        QTest::keyClick(m_window->windowHandle(), Qt::Key_End);
    QCOMPARE(field.selectedText().isEmpty(), command == Command::SelectAll);
}

void TestEditCommandsInFields::giveCommand(const QString &way, Command command)
{
    const CommandKeys &keys = keysOf(command);
    QWindow *handle = m_window->windowHandle();
    QMenu *menu = m_bar->editMenu();
    if (way == Alt) {
        QTest::keyPress(handle, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(handle, Qt::Key_Alt);
        QTRY_COMPARE(QApplication::focusWidget(), m_bar);
    } else if (way == F10) {
        QTest::keyClick(handle, Qt::Key_F10);
    } else {
        openMenuWithTheMouse(m_window, menu);
        if (way == EntryClicked) {
            QAction *entry = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text() == QLatin1String(keys.entry))
                    entry = action;
            }
            QVERIFY2(entry, keys.entry);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
            QTRY_VERIFY(!menu->isVisible());
            return;
        }
        // A second click on the title closes the menu.
        const QPoint title = m_bar->actionGeometry(menu->menuAction()).center();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->mapFromGlobal(m_bar->mapToGlobal(title)));
        QTRY_VERIFY(!menu->isVisible());
        activateAgain(m_window);
    }
    QTest::keyClick(handle, keys.key, keys.modifiers);
}

void TestEditCommandsInFields::commandActsOnTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, way);
    QFETCH(Command, command);

    prepareDocument();
    prepareField(field, command);
    if (QTest::currentTestFailed())
        return;
    const Field &target = m_field;
    const QString textBefore = target.text();
    const QString selectedBefore = target.selectedText();
    const bool isList = field == QLatin1String("instrument list") || field == QLatin1String("edge-usage tiles");

    // The clipboard holds both text for the field and elements for the
    // canvas: a paste that went to the canvas would add elements.
    QGuiApplication::clipboard()->clear();
    const QmdItemIdList elements = elementIds();
    m_window->controller()->requestCopy(QmdItemIdSet(elements.cbegin(), elements.cend()));
    QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()
                && QGuiApplication::clipboard()->mimeData()->hasFormat(ElementsFormat));
    const QString pasted = target.pasted;
    auto *clipboardData = new QMimeData;
    clipboardData->setData(ElementsFormat, QGuiApplication::clipboard()->mimeData()->data(ElementsFormat));
    clipboardData->setText(pasted);
    QGuiApplication::clipboard()->setMimeData(clipboardData);

    const QmdItemIdList elementsBefore = elementIds();
    const QmdItemIdSet selectionBefore = m_window->selectedElements();

    giveCommand(way, command);
    if (QTest::currentTestFailed())
        return;

    // What the field shows afterwards; the clipboard's text, and whether it
    // still holds the elements.
    QString text = textBefore;
    QString selected = selectedBefore;
    QString clipboardText = pasted;
    bool clipboardElements = true;
    const auto replaceSelection = [&](const QString &with) {
        text.replace(text.indexOf(selectedBefore), selectedBefore.size(), with);
        selected.clear();
    };
    switch (command) {
    case Command::Delete:
    case Command::Backspace:
        if (isList) {
            QStringList rows = textBefore.split(QLatin1Char('|'));
            rows.removeOne(selectedBefore);
            text = rows.join(QLatin1Char('|'));
            selected.clear();
        } else {
            replaceSelection(QString());
        }
        break;
    case Command::Cut:
        if (!isList) {
            clipboardText = selectedBefore;
            clipboardElements = false;
            replaceSelection(QString());
        }
        break;
    case Command::Copy:
        if (!isList) {
            clipboardText = selectedBefore;
            clipboardElements = false;
        }
        break;
    case Command::Paste:
        if (!isList)
            replaceSelection(pasted);
        break;
    case Command::SelectAll:
        selected = m_selectedByKeys;
        break;
    }

    QTRY_COMPARE(target.text(), text);
    if (!isList || command == Command::SelectAll)
        QCOMPARE(target.selectedText(), selected);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(clipboard->text(), clipboardText);
    QCOMPARE(clipboard->hasFormat(ElementsFormat), clipboardElements);
    // The network is as it was.
    QCoreApplication::processEvents();
    QCOMPARE(elementIds(), elementsBefore);
    QCOMPARE(m_window->selectedElements(), selectionBefore);
}

void TestEditCommandsInFields::cleanup()
{
    // The menu bar gives the keyboard back; an editor still open closes.
    if (QApplication::focusWidget() == m_bar)
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    if (GraphicsTextBoxItem *box = textBoxItem())
        box->closeEditor();
    activateAgain(m_window);
}

int main(int argc, char *argv[])
{
    return runWithApplication<TestEditCommandsInFields>(argc, argv);
}

#include "tst_editcommandsinfields.moc"
