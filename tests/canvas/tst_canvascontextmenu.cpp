/*
 * Tests CanvasContextMenu on a fresh CanvasFixture per test. init gives the view an
 * EditActionsRecorder as its edit actions receiver, which gives the view its menu, and the
 * recorder lists each edit call it gets. openAt sends a mouse context-menu event to the viewport
 * at a scene point, notes whether the menu showed, and hides it, so tests read the entries as set
 * up for that point. Element entries are checked by selecting nodes and edges, opening over one of
 * them, triggering an entry, and reading element data and the undo stack after
 * CanvasFixture::settle.
 */
#include "canvascontextmenu.h"
#include "canvasfixture.h"
#include "editactionsrecorder.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>

using QmdVelka::TickPos;

// The canvas's context menu: the edit entries' states and calls, and the
// element entries bound to the selected elements of the kind under the mouse.
class TestCanvasContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyCanvasShowsTheEditEntries();
    void editEntriesCallTheReceiver();
    void routeEntriesWriteTheSelectedEdges();
    void nodeEntriesWriteOnlyTheSelectedNodes();
    void noElementEntriesOverEmptyCanvas();
    void watchMapHoldsExistingElementsOfTheKind();
    void noMenuWhileATextBoxIsEdited();

private:
    // Right click at a scene point; returns the menu, shown.
    CanvasContextMenu *openAt(const QPointF &scenePos);
    QAction *choice(QActionGroup *group, int data) const;

    // A new fixture each test, so elements, selection and undo history never carry over.
    std::unique_ptr<CanvasFixture> f;
    std::unique_ptr<EditActionsRecorder> receiver;
    // The fixture's view, kept for the tests' many uses.
    NetworkView *view = nullptr;
    // Whether the last right click showed the menu.
    bool lastShown = false;
};

namespace {

// The fixture's tick unit, so node positions here match the fixture's layout.
constexpr qint64 P = CanvasFixture::P;
// The data key of an edge's route.
const QString keyPath = QStringLiteral("Path");

} // namespace

void TestCanvasContextMenu::init()
{
    f = std::make_unique<CanvasFixture>();
    view = f->view();
    receiver = std::make_unique<EditActionsRecorder>(f->controller(), f->scene());
    view->setEditActionsReceiver(receiver.get());
    QVERIFY(view->contextMenu());
    // Clears the clipboard so Paste starts disabled in every test.
    QApplication::clipboard()->clear();
}

void TestCanvasContextMenu::cleanup()
{
    // Hides any menu an interrupted test left showing.
    if (view && view->contextMenu())
        view->contextMenu()->hide();
    // The fixture, and the view in it, is released before the recorder that the view was given.
    f.reset();
    receiver.reset();
}

CanvasContextMenu *TestCanvasContextMenu::openAt(const QPointF &scenePos)
{
    const QPoint local = f->viewportPoint(scenePos);
    // sendEvent delivers the event at once, so the menu has been set up for this point when it
    // returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, view->viewport()->mapToGlobal(local));
    QApplication::sendEvent(view->viewport(), &event);
    CanvasContextMenu *menu = view->contextMenu();
    lastShown = menu && menu->isVisible();
    // Hidden at once, so every opening starts from a hidden menu and none stays up between tests.
    if (menu)
        menu->hide();
    // nullptr once the view has no receiver, since the view then has no menu.
    return menu;
}

QAction *TestCanvasContextMenu::choice(QActionGroup *group, int data) const
{
    // Returns the group's action whose data is the given number, or nullptr when none has it.
    const QList<QAction *> actions = group->actions();
    for (QAction *action : actions) {
        if (action->data().toInt() == data)
            return action;
    }
    return nullptr;
}

void TestCanvasContextMenu::emptyCanvasShowsTheEditEntries()
{
    CanvasContextMenu *menu = view->contextMenu();
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    // Thirteen entries in this order, separators skipped: the edit entries first, then the node
    // entries and the edge entries.
    QCOMPARE(texts, (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Select A&ll", "&Sequential", "Par&allel",
                                 "&Random", "&Mute", "City &Block", "City Block &Flipped", "D&irect", "&Wormhole"}));
    // Each entry has a key of its own: a node's or an edge's entries show
    // beside the edit entries.
    QSet<QKeySequence> mnemonics;
    for (const QString &text : std::as_const(texts))
        mnemonics.insert(QKeySequence::mnemonic(text));
    // A mnemonic shared by two texts would make the set smaller than the list.
    QCOMPARE(mnemonics.size(), texts.size());

    // (300, 200) holds no element in these tests, so only the edit entries apply, and Select All
    // is the one enabled with nothing selected.
    openAt(QPointF(300, 200));
    QVERIFY(lastShown);
    QVERIFY(!menu->cutAction()->isEnabled());
    QVERIFY(!menu->copyAction()->isEnabled());
    QVERIFY(!menu->deleteAction()->isEnabled());
    QVERIFY(!menu->pasteAction()->isEnabled());
    QVERIFY(menu->selectAllAction()->isEnabled());
    QVERIFY(!menu->signallingGroup()->isVisible());
    QVERIFY(!menu->muteAction()->isVisible());
    QVERIFY(!menu->edgePathGroup()->isVisible());
    QVERIFY(!menu->wormholeAction()->isVisible());

    // Paste follows the clipboard's elements, not any text on it.
    QApplication::clipboard()->setText(QStringLiteral("words"));
    openAt(QPointF(300, 200));
    QVERIFY(!menu->pasteAction()->isEnabled());
    auto *mime = new QMimeData;
    // Elements on the clipboard are data of type text/velka-elements; that type alone enables
    // Paste, not Cut.
    mime->setData(QStringLiteral("text/velka-elements"), QByteArray("<plist/>"));
    QApplication::clipboard()->setMimeData(mime);
    openAt(QPointF(300, 200));
    QVERIFY(menu->pasteAction()->isEnabled());
    QVERIFY(!menu->cutAction()->isEnabled());

    // A selection enables the rest.
    const QmdItemId node = f->addNode(TickPos(0, 0));
    // Selecting the node enables Cut, Copy and Delete at the next opening.
    f->scene()->elementItem(node)->graphicsItem()->setSelected(true);
    openAt(QPointF(300, 200));
    QVERIFY(menu->cutAction()->isEnabled());
    QVERIFY(menu->copyAction()->isEnabled());
    QVERIFY(menu->deleteAction()->isEnabled());
}

void TestCanvasContextMenu::editEntriesCallTheReceiver()
{
    // Disabled entries call nothing: a selection and elements on the
    // clipboard enable them all.
    const QmdItemId node = f->addNode(TickPos(0, 0));
    f->scene()->elementItem(node)->graphicsItem()->setSelected(true);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("text/velka-elements"), QByteArray("<plist/>"));
    QApplication::clipboard()->setMimeData(mime);
    CanvasContextMenu *menu = openAt(QPointF(300, 200));
    // Triggered in this order, the recorder lists the calls in the same order.
    for (QAction *action : {menu->cutAction(), menu->copyAction(), menu->pasteAction(), menu->deleteAction(),
                            menu->selectAllAction()})
        action->trigger();
    QCOMPARE(receiver->calls, (QStringList{"cut", "copy", "paste", "del", "selectAll"}));
    CanvasFixture::settle();
    // After settle, the controller has no elements left.
    QVERIFY(f->controller()->elementIds().isEmpty());

    // A new receiver gets a new menu; none without one.
    EditActionsRecorder other(f->controller(), f->scene());
    // Setting another receiver gives the view a new menu: its Copy reaches the new recorder, and
    // the old recorder keeps its five calls.
    view->setEditActionsReceiver(&other);
    view->contextMenu()->copyAction()->trigger();
    QCOMPARE(other.calls, QStringList{"copy"});
    QCOMPARE(receiver->calls.size(), 5);
    // A receiver without these slots: the entries stay disabled, quietly.
    QObject plain;
    // From here on, any warning about a missing slot or method fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No such (slot|method)")));
    view->setEditActionsReceiver(&plain);
    menu = openAt(QPointF(300, 200));
    QVERIFY(!menu->cutAction()->isEnabled());
    QVERIFY(!menu->selectAllAction()->isEnabled());
    // Backspace on the view, with the plain receiver in place, must raise no such warning either.
    QTest::keyClick(view, Qt::Key_Backspace);
    view->setEditActionsReceiver(nullptr);
    // With no receiver the view has no menu, and openAt copes with the null it gets.
    QVERIFY(!view->contextMenu());
    openAt(QPointF(300, 200)); // nothing to open, nothing breaks
}

void TestCanvasContextMenu::routeEntriesWriteTheSelectedEdges()
{
    QmdVelkaController *c = f->controller();
    const QmdItemId a = f->addNode(TickPos(0, 0));
    const QmdItemId b = f->addNode(TickPos(2 * P, 0));
    const QmdItemId d = f->addNode(TickPos(0, P));
    const QmdItemId e = f->addNode(TickPos(2 * P, P));
    const QmdItemId first = f->addEdge(a, b, 0);
    // The edges start on paths 0 and 2, so choosing 2 changes only the first.
    const QmdItemId second = f->addEdge(d, e, 2);
    f->scene()->clearSelection();
    f->scene()->elementItem(first)->graphicsItem()->setSelected(true);
    f->scene()->elementItem(second)->graphicsItem()->setSelected(true);

    // Opened over the edge from a to b, so the edge entries show and the node entries are hidden.
    CanvasContextMenu *menu = openAt(QPointF(160, 0));
    QVERIFY(menu->edgePathGroup()->isVisible());
    QVERIFY(menu->wormholeAction()->isVisible());
    QVERIFY(!menu->signallingGroup()->isVisible());
    QVERIFY(!menu->muteAction()->isVisible());
    QVERIFY(!menu->wormholeAction()->isChecked());

    // The undo count before any change, to count the steps each entry adds.
    const int steps = c->undoRedoCount();
    choice(menu->edgePathGroup(), 2)->trigger();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(first, keyPath).toInt(), 2);
    QCOMPARE(c->elementData(second, keyPath).toInt(), 2);
    // One choice writes both selected edges in a single undo step named Path.
    QCOMPARE(c->undoRedoCount(), steps + 1);
    QCOMPARE(c->undoText(), QStringLiteral("Path"));

    // Both are direct now: the entry shows it, and choosing it again writes nothing.
    menu = openAt(QPointF(160, 0));
    QCOMPARE(menu->contextMenuEdgePath(), 2);
    QVERIFY(choice(menu->edgePathGroup(), 2)->isChecked());
    choice(menu->edgePathGroup(), 2)->trigger();
    CanvasFixture::settle();
    QCOMPARE(c->undoRedoCount(), steps + 1);

    // Wormhole is written to both edges, again as one step.
    menu->wormholeAction()->trigger();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(first, QStringLiteral("IsWormhole")).toBool(), true);
    QCOMPARE(c->elementData(second, QStringLiteral("IsWormhole")).toBool(), true);
    QCOMPARE(c->undoRedoCount(), steps + 2);
    QCOMPARE(c->undoText(), QStringLiteral("Wormhole"));

    c->requestUndo();
    c->requestUndo();
    CanvasFixture::settle();
    // Two undos take back the wormhole and the path: the first edge returns to 0, and the second
    // keeps the 2 it had before.
    QCOMPARE(c->elementData(first, keyPath).toInt(), 0);
    QCOMPARE(c->elementData(second, keyPath).toInt(), 2);
}

void TestCanvasContextMenu::nodeEntriesWriteOnlyTheSelectedNodes()
{
    QmdVelkaController *c = f->controller();
    const QmdItemId a = f->addNode(TickPos(0, 0));
    const QmdItemId b = f->addNode(TickPos(2 * P, 0));
    const QmdItemId other = f->addNode(TickPos(0, 2 * P));
    const QmdItemId edge = f->addEdge(a, b);
    f->scene()->clearSelection();
    f->scene()->elementItem(a)->graphicsItem()->setSelected(true);
    // Node a and the edge are selected, and other is not.
    f->scene()->elementItem(edge)->graphicsItem()->setSelected(true);
    const int otherMethod = c->elementData(other, QStringLiteral("SignallingMethod")).toInt();

    // Opened over node a, so the node entries show and the edge entries are hidden.
    CanvasContextMenu *menu = openAt(QPointF(0, 0));
    QVERIFY(menu->signallingGroup()->isVisible());
    QVERIFY(menu->muteAction()->isVisible());
    QVERIFY(!menu->edgePathGroup()->isVisible());
    QVERIFY(!menu->wormholeAction()->isVisible());
    // The checked signalling method mirrors a's current value.
    QCOMPARE(menu->contextMenuNodeSigMethod(), c->elementData(a, QStringLiteral("SignallingMethod")).toInt());

    choice(menu->signallingGroup(), 2)->trigger();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(a, QStringLiteral("SignallingMethod")).toInt(), 2);
    QCOMPARE(c->undoText(), QStringLiteral("Signalling"));
    // The unselected node keeps its method, and the selected edge gets no SignallingMethod key at
    // all.
    QCOMPARE(c->elementData(other, QStringLiteral("SignallingMethod")).toInt(), otherMethod);
    QVERIFY(!c->keys(c->elementIndex(edge)).contains(QStringLiteral("SignallingMethod")));

    menu->muteAction()->trigger();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(a, QStringLiteral("DontPlayNote")).toBool(), true);
    QCOMPARE(c->undoText(), QStringLiteral("Mute"));
    // Mute reaches only the selected node.
    QCOMPARE(c->elementData(other, QStringLiteral("DontPlayNote")).toBool(), false);

    // Changes made elsewhere show at the next opening.
    f->set(a, QStringLiteral("SignallingMethod"), 1);
    f->set(a, QStringLiteral("DontPlayNote"), false);
    menu = openAt(QPointF(0, 0));
    QCOMPARE(menu->contextMenuNodeSigMethod(), 1);
    QVERIFY(!menu->muteAction()->isChecked());
}

void TestCanvasContextMenu::noElementEntriesOverEmptyCanvas()
{
    QmdVelkaController *c = f->controller();
    const QmdItemId a = f->addNode(TickPos(0, 0));
    f->scene()->elementItem(a)->graphicsItem()->setSelected(true);
    // Over the selected node, the node entries show.
    CanvasContextMenu *menu = openAt(QPointF(0, 0));
    QVERIFY(menu->signallingGroup()->isVisible());

    // Over empty canvas they hide, even though the node is still selected.
    menu = openAt(QPointF(300, 200));
    QVERIFY(!menu->signallingGroup()->isVisible());
    QVERIFY(!menu->muteAction()->isVisible());
    QVERIFY(!menu->edgePathGroup()->isVisible());
    // The entries of the earlier opening write nothing any more.
    const int steps = c->undoRedoCount();
    choice(menu->signallingGroup(), 2)->trigger();
    menu->muteAction()->trigger();
    CanvasFixture::settle();
    QCOMPARE(c->undoRedoCount(), steps);
}

void TestCanvasContextMenu::watchMapHoldsExistingElementsOfTheKind()
{
    QmdVelkaController *c = f->controller();
    const QmdItemId a = f->addNode(TickPos(0, 0));
    const QmdItemId b = f->addNode(TickPos(P, 0));
    const QmdItemId edge = f->addEdge(a, b);
    const QmdItemId gone = f->addNode(TickPos(2 * P, 0));
    f->remove(gone);

    const QmdController::WatchMap nodes =
        CanvasContextMenu::selectedWatchMap(c, {a, edge, gone, 9999}, QmdVelka::Node, QStringLiteral("DontPlayNote"));
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(nodes.value(c->elementIndex(a)), QStringList{"DontPlayNote"});
    const QmdController::WatchMap edges =
        CanvasContextMenu::selectedWatchMap(c, {a, b, edge, gone}, QmdVelka::Edge, keyPath);
    QCOMPARE(edges.keys(), QList<QmdIndex>{c->elementIndex(edge)});
    // With no controller the map is empty.
    QVERIFY(CanvasContextMenu::selectedWatchMap(nullptr, {a}, QmdVelka::Node, keyPath).isEmpty());
}

void TestCanvasContextMenu::noMenuWhileATextBoxIsEdited()
{
    // Items take the scene's focus only while the scene is active.
    QEvent activate(QEvent::WindowActivate);
    // Activates the scene so that the new text box can take its focus, as the next check confirms.
    QApplication::sendEvent(f->scene(), &activate);
    const QmdItemId box = f->addTextBox(TickPos(0, 0));
    QVERIFY(f->scene()->focusItem());
    f->scene()->elementItem(box)->graphicsItem()->setSelected(true);
    CanvasContextMenu *menu = view->contextMenu();
    // Cut is turned off by hand: a menu set up for the selected box would enable it again, so it
    // staying off shows that no setup ran.
    menu->cutAction()->setEnabled(false);
    openAt(QPointF(400, 300));
    QVERIFY(!lastShown);
    // The menu was not set up for the canvas.
    QVERIFY(!menu->cutAction()->isEnabled());
}

CANVAS_TEST_MAIN(TestCanvasContextMenu)
#include "tst_canvascontextmenu.moc"
