/*
 * The canvas's right-click menu, with edit entries (cut, copy, paste, delete, select all) sent by
 * slot name to a receiver, and element entries for nodes (signalling choice, mute) or edges (path
 * choice, wormhole). Each choice set is an exclusive action group whose actions carry their
 * position as data, so the int properties read and write that position. prepare is called before
 * each opening. It enables the edit entries, hides the element entries and drops the previous
 * opening's bindings. It then binds the entries for the kind of item under the mouse to the
 * controller, limited to selected elements of that kind.
 */
#include "canvascontextmenu.h"

#include "elementindexes.h"
#include "elementitem.h"
#include "networkscene.h"
#include "qmdvelka.h"
#include "qmdvelkaclipboard.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGraphicsItem>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMimeData>

namespace {

int checkedData(const QActionGroup *group)
{
    // Gives -1 when no action in the group is checked; otherwise the checked action's position
    // from addChoices.
    const QAction *checked = group->checkedAction();
    return checked ? checked->data().toInt() : -1;
}

// A value no action carries, such as -1, changes nothing, so whatever was checked stays checked.
void checkData(QActionGroup *group, int value)
{
    const QList<QAction *> actions = group->actions();
    for (QAction *action : actions) {
        if (action->data().toInt() == value) {
            action->setChecked(true);
            return;
        }
    }
}

} // namespace

CanvasContextMenu::CanvasContextMenu(QObject *editActionsReceiver, QWidget *parent)
    : QMenu(parent)
{
    m_cut = addAction(tr("Cu&t"));
    m_copy = addAction(tr("&Copy"));
    m_paste = addAction(tr("&Paste"));
    m_delete = addAction(tr("&Delete"));
    m_selectAll = addAction(tr("Select A&ll"));
    // The receiver is the document window, which the canvas does not know
    // by class: its slots are reached by name.
    connectEditAction(m_cut, editActionsReceiver, "cut()");
    connectEditAction(m_copy, editActionsReceiver, "copy()");
    connectEditAction(m_paste, editActionsReceiver, "paste()");
    connectEditAction(m_delete, editActionsReceiver, "del()");
    connectEditAction(m_selectAll, editActionsReceiver, "selectAll()");
    addSeparator();

    m_signalling = addChoices({tr("&Sequential"), tr("Par&allel"), tr("&Random")});
    // Triggering any choice emits the change signal that prepare's binding listens to, so the
    // controller hears the new position.
    connect(m_signalling, &QActionGroup::triggered, this, &CanvasContextMenu::contextMenuNodeSigMethodChanged);
    addSeparator();
    m_mute = addAction(tr("&Mute"));
    m_mute->setCheckable(true);

    m_edgePath = addChoices({tr("City &Block"), tr("City Block &Flipped"), tr("D&irect")});
    connect(m_edgePath, &QActionGroup::triggered, this, &CanvasContextMenu::contextMenuEdgePathChanged);
    addSeparator();
    m_wormhole = addAction(tr("&Wormhole"));
    m_wormhole->setCheckable(true);

    // Element entries stay hidden until prepare shows those for the item under the mouse.
    showNodeEntries(false);
    showEdgeEntries(false);
}

void CanvasContextMenu::connectEditAction(QAction *action, QObject *receiver, const char *slot)
{
    // An entry whose slot the receiver lacks stays disabled.
    const int index = receiver ? receiver->metaObject()->indexOfSlot(slot) : -1;
    // Remembered so prepare keeps an entry without a slot disabled even when a selection would
    // enable it.
    m_unavailable.insert(action, index < 0);
    if (index >= 0)
        connect(action, &QAction::triggered, receiver, [receiver, index] {
            receiver->metaObject()->method(index).invoke(receiver);
        });
}

QActionGroup *CanvasContextMenu::addChoices(const QStringList &texts)
{
    auto *group = new QActionGroup(this);
    // Exclusive, so checking one choice unchecks the others and checkedData sees at most one.
    group->setExclusive(true);
    for (int i = 0; i < texts.size(); ++i) {
        QAction *action = addAction(texts.at(i));
        action->setCheckable(true);
        // The data is the position, so "D&irect" carries 2, and contextMenuEdgePath returns 2
        // while it is checked.
        action->setData(i);
        group->addAction(action);
    }
    return group;
}

void CanvasContextMenu::showNodeEntries(bool show)
{
    m_signalling->setVisible(show);
    m_mute->setVisible(show);
}

void CanvasContextMenu::showEdgeEntries(bool show)
{
    m_edgePath->setVisible(show);
    m_wormhole->setVisible(show);
}

int CanvasContextMenu::contextMenuNodeSigMethod() const
{
    return checkedData(m_signalling);
}

void CanvasContextMenu::setContextMenuNodeSigMethod(int method)
{
    checkData(m_signalling, method);
}

int CanvasContextMenu::contextMenuEdgePath() const
{
    return checkedData(m_edgePath);
}

void CanvasContextMenu::setContextMenuEdgePath(int path)
{
    checkData(m_edgePath, path);
}

QmdController::WatchMap CanvasContextMenu::selectedWatchMap(const QmdVelkaController *controller,
                                                            const QmdItemIdSet &selected, int elementType,
                                                            const QString &key)
{
    QmdController::WatchMap watches;
    if (!controller)
        return watches;
    // Elements of another type and ids with no existing index are skipped, and each kept element
    // watches only `key`. An empty map results when nothing matches.
    for (QmdItemId id : selected) {
        if (controller->elementType(id) != elementType)
            continue;
        if (const std::optional<QmdIndex> record = existingElementIndex(controller, id))
            watches.insert(*record, {key});
    }
    return watches;
}

void CanvasContextMenu::unbindElementEntries()
{
    // When the controller is already gone there is nothing to unbind, and only the pointer is
    // cleared.
    if (QmdVelkaController *c = m_bindingController.data()) {
        c->unbind(this, "contextMenuNodeSigMethod");
        c->unbind(this, "contextMenuEdgePath");
        c->unbind(m_mute);
        c->unbind(m_wormhole);
    }
    m_bindingController.clear();
}

void CanvasContextMenu::prepare(QmdVelkaController *controller, NetworkScene *scene, QGraphicsItem *item)
{
    const bool hasSelection = scene && !scene->selectedElementIds().isEmpty();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const bool canPaste = mime && mime->hasFormat(QmdVelkaClipboard::mimeType());
    const std::pair<QAction *, bool> states[] = {
        {m_cut, hasSelection}, {m_copy, hasSelection}, {m_paste, canPaste}, {m_delete, hasSelection},
        {m_selectAll, true}};
    // An entry is enabled only when its state allows it and the receiver has its slot, so Select
    // All is always on unless its slot is missing.
    for (const auto &[action, enabled] : states)
        action->setEnabled(enabled && !m_unavailable.value(action));

    showNodeEntries(false);
    showEdgeEntries(false);
    // Entries of an earlier opening follow no selection any more.
    unbindElementEntries();
    // Without a selection, an item under the mouse, a controller or a model, the element entries
    // stay hidden and unbound.
    if (!hasSelection || !item || !controller || !controller->model())
        return;

    // The element entries write the selected elements of the kind under the
    // mouse; the other selected elements keep their keys.
    const QmdItemIdSet &selected = scene->selectedElementIds();
    // Kept so the next opening's unbindElementEntries can undo these bindings on the same
    // controller.
    m_bindingController = controller;
    // Only the entries of the item's own kind are bound. A selection mixing nodes and edges thus
    // edits just the elements of the kind that was clicked.
    if (item->type() == EdgeItemType) {
        showEdgeEntries(true);
        controller->bind(this, "contextMenuEdgePath", SIGNAL(contextMenuEdgePathChanged()),
                         selectedWatchMap(controller, selected, QmdVelka::Edge, QmdVelkaKeys::Path), int(QmdVelka::CityBlock),
                         int(QmdVelka::CityBlock), tr("Path"));
        controller->bind(m_wormhole, "checked", SIGNAL(toggled(bool)),
                         selectedWatchMap(controller, selected, QmdVelka::Edge, QmdVelkaKeys::IsWormhole), false, false,
                         tr("Wormhole"));
    } else if (item->type() == NodeItemType) {
        showNodeEntries(true);
        controller->bind(this, "contextMenuNodeSigMethod", SIGNAL(contextMenuNodeSigMethodChanged()),
                         selectedWatchMap(controller, selected, QmdVelka::Node, QmdVelkaKeys::SignallingMethod), -1, -1,
                         tr("Signalling"));
        controller->bind(m_mute, "checked", SIGNAL(toggled(bool)),
                         selectedWatchMap(controller, selected, QmdVelka::Node, QmdVelkaKeys::DontPlayNote), false, false,
                         tr("Mute"));
    }
}
