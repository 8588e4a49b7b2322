/*
 * Builds the inspector panel: a row of exclusive page buttons above a scrolling stack of form
 * pages for the document, instruments, edges, nodes and voice groups. The panel ties their widgets
 * to the document through the controller's bind and unbind calls. setController is the entry
 * point: it drops the old controller's bindings and connections, connects the new one and calls
 * reset, which recounts elements and reruns the selection handlers. The canvas selection decides
 * which element pages are bound and enabled and may switch the shown page, and the instrument
 * list's selection binds the instrument page. Switching pages animates the panel height with a
 * QTimeLine while the dock floats and is visible, and transformFinished then shows the page.
 */
#include "inspector.h"

#include "colorchooserbutton.h"
#include "edgeusagelisteditor.h"
#include "elementtypename.h"
#include "flashingvalidator.h"
#include "instrumentsmodel.h"
#include "instrumentsview.h"
#include "listexpressions.h"
#include "midiportscombobox.h"
#include "networkscene.h"
#include "portnames.h"
#include "qmdvelka.h"
#include "qmdvelkakeys.h"
#include "qmdvelkavalues.h"
#include "qwpcombobox.h"
#include "syncportslist.h"

#include "ui_InspectDocForm.h"
#include "ui_InspectEdgeForm.h"
#include "ui_InspectInstrumentForm.h"
#include "ui_InspectNodeForm.h"
#include "ui_InspectVoiceGroupForm.h"

#include <QAbstractSpinBox>
#include <QBitArray>
#include <QButtonGroup>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimeLine>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This is the length of the height animation between pages in milliseconds; the time line updates
// every 10 ms.
constexpr int TransitionMs = 250;
constexpr int TransitionUpdateMs = 10;
// This is the panel's fixed width in pixels.
constexpr int PanelWidth = 285;
constexpr int PageButtonHeight = 24;
// This is the background of the edge-usage strip, and the MIDI port boxes use the same colour in
// their style sheets.
const QColor PanelBoxColor(223, 228, 234);

// %1 takes one of the two border rules below: the first button gets no left separator, and every
// later one draws it.
const char *const PageButtonStyle
    = "QPushButton {     background-image: url(:/images/Inspector/InspectPageButtonNormal.png);     "
      "border-style: outset;%1}"
      "QPushButton:pressed {     background-image: url(:/images/Inspector/InspectPageButtonPressed.png);}"
      "QPushButton:checked {     background-image: url(:/images/Inspector/InspectPageButtonSelected.png);}";
const char *const FirstPageButtonBorder = "border-width: 0px 0px 0px 0px;";
const char *const PageButtonBorder
    = "border-width: 0px 0px 0px 1px;border-image: url(:/images/Inspector/InspectPageButtonSeparator.png);";

// Expressions of the voice group's initial values: one velocity from 0 to
// 127, one duration of up to four digits before and after the point.
const char *const InitialVelocityExpression = "(([0-9]{1,2})|(1[01][0-9])|(12[0-7]))";
const char *const InitialDurationExpression = "([0-9]{0,4}\\.)?[0-9]{1,4}";

// The names are sorted with portNameLessThan, then equal names that end up next to each other are
// dropped.
QStringList sortedPortNames(const QStringList &names)
{
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), portNameLessThan);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// A set yields its ids in no fixed order; sorting gives the ascending order that
// onElementSelectionChanged relies on.
QmdItemIdList sortedIds(const QmdItemIdSet &ids)
{
    QmdItemIdList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Each parent index maps to the same single key: three selected nodes and "PitchList" give three
// entries, each watching that key.
QmdController::WatchMap watchMap(const QmdIndexList &parents, const QString &key)
{
    QmdController::WatchMap watches;
    watches.reserve(parents.size());
    const QStringList keys(key);
    for (const QmdIndex &parent : parents)
        watches.insert(parent, keys);
    return watches;
}

} // namespace

Inspector::Inspector(QWidget *parent, QDockWidget *dock)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_dock(dock)
    , m_docForm(new Ui_InspectDocForm)
    , m_instrumentForm(new Ui_InspectInstrumentForm)
    , m_edgeForm(new Ui_InspectEdgeForm)
    , m_nodeForm(new Ui_InspectNodeForm)
    , m_voiceGroupForm(new Ui_InspectVoiceGroupForm)
{
    // init builds every page before setController, which binds and resets them.
    init();
    // The panel starts with no controller, so the stack is disabled and every widget is blanked.
    setController(nullptr);
}

Inspector::~Inspector()
{
    // Connections from the controller, its instrument model, the scene and the list's selection
    // model are dropped so none of them calls into the panel while it is destroyed.
    if (QmdVelkaController *old = controller()) {
        disconnect(old, nullptr, this, nullptr);
        disconnect(old->instrumentsModel(), nullptr, this, nullptr);
    }
    if (m_scene)
        disconnect(m_scene, nullptr, this, nullptr);
    if (QItemSelectionModel *selection = m_instrumentForm->listView->selectionModel())
        disconnect(selection, nullptr, this, nullptr);
    disconnect(m_timeLine, nullptr, this, nullptr);
}

void Inspector::init()
{
    setWindowTitle(tr("Inspector"));
    // The instrument list and combo boxes show this empty model while no document is set, so they
    // never keep a model of a controller that is gone.
    m_emptyModel = new QStandardItemModel(this);

    m_timeLine = new QTimeLine(TransitionMs, this);
    m_timeLine->setUpdateInterval(TransitionUpdateMs);
    // Each frame sets the panel height, moving from the current height to the target page's
    // height.
    connect(m_timeLine, &QTimeLine::frameChanged, this, &Inspector::setFixedHeightSlot);
    connect(m_timeLine, &QTimeLine::finished, this, &Inspector::transformFinished);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    m_buttonsLayout = new QHBoxLayout;
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonsLayout->setSpacing(0);
    mainLayout->addLayout(m_buttonsLayout);
    // A page taller than the room beside the canvas (a short screen) scrolls
    // rather than making the window taller than the screen.
    auto *pageScroller = new QScrollArea(this);
    pageScroller->setObjectName(QStringLiteral("pageScroller"));
    pageScroller->setFrameShape(QFrame::NoFrame);
    pageScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Because the widget is resizable, the stack takes the viewport width; with the horizontal bar
    // off, only the height scrolls.
    pageScroller->setWidgetResizable(true);
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("stack"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    pageScroller->setWidget(m_stack);
    mainLayout->addWidget(pageScroller);

    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(true);
    // idClicked gives the button's id, which addPage sets to the page's index in the stack.
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, qOverload<int>(&Inspector::transformToPage));

    // Pages are added in stack order, which also fixes the button ids: document 0, instrument 1,
    // edge 2, node 3, voice group 4.
    m_documentPage = addPage(QStringLiteral(":/images/Inspector/InspectDocument.png"), tr("Document"),
                             &m_documentButton);
    m_docForm->setupUi(m_documentPage);
    m_instrumentPage = addPage(QStringLiteral(":/images/Inspector/InspectInstrument.png"), tr("Instrument"),
                               &m_instrumentButton);
    m_instrumentForm->setupUi(m_instrumentPage);
    addElementPage(QmdVelka::Edge, QStringLiteral(":/images/Inspector/InspectEdge.png"),
                   m_docForm->totalEdgesLabel);
    m_edgeForm->setupUi(m_elementPages[QmdVelka::Edge].page);
    addElementPage(QmdVelka::Node, QStringLiteral(":/images/Inspector/InspectNode.png"),
                   m_docForm->totalNodesLabel);
    m_nodeForm->setupUi(m_elementPages[QmdVelka::Node].page);
    addElementPage(QmdVelka::VoiceGroup, QStringLiteral(":/images/Inspector/InspectVoiceGroup.png"),
                   m_docForm->totalVoiceGroupsLabel);
    m_voiceGroupForm->setupUi(m_elementPages[QmdVelka::VoiceGroup].page);
    // Text boxes have a total on the document page but no page of their own; their record gets no
    // page or button, which the selection code checks for.
    ElementPage textBoxes;
    textBoxes.totalLabel = m_docForm->totalTextBoxesLabel;
    m_elementPages.insert(QmdVelka::TextBox, textBoxes);

    m_documentButton->setObjectName(QStringLiteral("documentButton"));
    m_instrumentButton->setObjectName(QStringLiteral("instrumentButton"));
    m_elementPages[QmdVelka::Edge].button->setObjectName(QStringLiteral("edgeButton"));
    m_elementPages[QmdVelka::Node].button->setObjectName(QStringLiteral("nodeButton"));
    m_elementPages[QmdVelka::VoiceGroup].button->setObjectName(QStringLiteral("voiceGroupButton"));

    initDocumentPage();
    initInstrumentPage();
    initEdgePage();
    initNodePage();
    initVoiceGroupPage();

    // Labels of the SectionLabel class in the forms are drawn bold.
    setStyleSheet(QStringLiteral("SectionLabel { font-weight: bold; }"));

    m_documentButton->setChecked(true);
    setFixedWidth(PanelWidth);
    // The call is forced because the stack's current index is already 0, and an unforced call
    // would return early.
    transformToPage(DocumentPage, true, true);
}

QWidget *Inspector::addPage(const QString &iconPath, const QString &toolTip, QPushButton **button)
{
    auto *page = new QWidget(m_stack);
    // The page's index in the stack doubles as the button's id in the group.
    const int index = m_stack->addWidget(page);
    // The page's layout requests reach eventFilter, which refits the panel to the page.
    page->installEventFilter(this);

    auto *pageButton = new QPushButton(this);
    pageButton->setFlat(true);
    pageButton->setCheckable(true);
    pageButton->setIcon(QIcon(iconPath));
    pageButton->setToolTip(toolTip);
    // Index 0 inserts FirstPageButtonBorder into %1, and every other index inserts the separator
    // rule.
    pageButton->setStyleSheet(QString::fromLatin1(PageButtonStyle)
                                  .arg(QLatin1String(index == 0 ? FirstPageButtonBorder : PageButtonBorder)));
    pageButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pageButton->setFixedHeight(PageButtonHeight);
    m_buttonsLayout->addWidget(pageButton);
    m_buttonGroup->addButton(pageButton, index);
    // The caller may pass null when it needs no pointer to the button.
    if (button)
        *button = pageButton;
    return page;
}

void Inspector::addElementPage(int type, const QString &iconPath, QLabel *totalLabel)
{
    ElementPage record;
    // The element type's name becomes the button's tool tip.
    record.page = addPage(iconPath, elementTypeName(type), &record.button);
    record.totalLabel = totalLabel;
    m_elementPages.insert(type, record);
}

// ---- Page set-up ----

void Inspector::initDocumentPage()
{
    Ui_InspectDocForm &form = *m_docForm;
    form.tabWidget->setCurrentWidget(form.networkTab);
    QmdVelkaValues::TimingRange tempo;
    // Tempo's range comes from the document's table of timing ranges and is truncated to whole
    // numbers for the spin box.
    QmdVelkaValues::timingRange(QmdVelkaKeys::Tempo, &tempo);
    form.tempoSpinBox->setRange(int(tempo.lowest), int(tempo.highest));
    form.midiInputsBox->setStyleSheet(QStringLiteral(
        "QWidget#midiInputsBox  { background: rgb(223, 228, 234); border: 1px solid palette(mid); }"));
    form.midiOutputsBox->setStyleSheet(QStringLiteral(
        "QWidget#midiOutputsBox { background: rgb(223, 228, 234); border: 1px solid palette(mid); }"));
    // The member function pointer tells each port list which controller index holds its entries.
    m_syncInputs = std::make_unique<SyncPortsList>(
        form.midiInputsBox, &QmdVelkaController::syncMidiInputsIndex,
        tr("Remove Offline Non-MidiSync Input Port Entry"), tr("Create Midi Input Port Entry"), tr("(offline)"),
        tr("Midi Sync"));
    m_syncOutputs = std::make_unique<SyncPortsList>(
        form.midiOutputsBox, &QmdVelkaController::syncMidiOutputsIndex,
        tr("Remove Offline Non-MidiSync Output Port Entry"), tr("Create Midi Output Port Entry"), tr("(offline)"),
        tr("Midi Sync"));
    // Filled before any controller listens, so that filling applies no preset.
    form.presetsComboBox->clear();
    form.presetsComboBox->addItems(QmdVelkaController::stylePresetNames());
}

void Inspector::initInstrumentPage()
{
    Ui_InspectInstrumentForm &form = *m_instrumentForm;
    form.listView->setAttribute(Qt::WA_MacShowFocusRect, false);
    form.listAddButton->setStyleSheet(QStringLiteral(
        "QPushButton {  border: 0px;  background-image: url(:/images/Inspector/ListAddNormal.png);}"
        "QPushButton:pressed {  background-image: url(:/images/Inspector/ListAddPressed.png);}"));
    form.listActionButton->setStyleSheet(QStringLiteral(
        "QPushButton {  border: 0px;  background-image: url(:/images/Inspector/ListActionNormal.png);}"
        "QPushButton:pressed {  background-image: url(:/images/Inspector/ListActionPressed.png);}"));
    form.colorButton->setIgnoreAlpha(true);
    // No controller is set yet, so only the known output names are put in the combo box.
    instrumentRescanMidiOutputs();
    form.listActionButton->hide();
}

void Inspector::initEdgePage()
{
    Ui_InspectEdgeForm &form = *m_edgeForm;
    // Tab indices must follow the path values, because the tool tips below use CityBlock,
    // CityBlockFlipped and Direct as tab indices.
    const QStringList icons{QStringLiteral(":/images/Inspector/EdgePathCityBlock.png"),
                            QStringLiteral(":/images/Inspector/EdgePathCityBlockFlipped.png"),
                            QStringLiteral(":/images/Inspector/EdgePathDirect.png")};
    for (const QString &icon : icons)
        form.pathChooser->addTab(QIcon(icon));
    form.pathChooser->setTabToolTip(QmdVelka::CityBlock, tr("City block"));
    form.pathChooser->setTabToolTip(QmdVelka::CityBlockFlipped, tr("City block flipped"));
    form.pathChooser->setTabToolTip(QmdVelka::Direct, tr("Direct"));
    // The scale list stays bound, but is not shown.
    form.line->hide();
    form.scalingSection->hide();
    form.scaleListLabel->hide();
    form.scaleListEdit->hide();
}

void Inspector::initNodePage()
{
    Ui_InspectNodeForm &form = *m_nodeForm;
    QPalette palette = form.edgeUsageList->palette();
    palette.setBrush(QPalette::Base, PanelBoxColor);
    form.edgeUsageList->setPalette(palette);
    // The add button opens the strip's menu of the node's edges, which the strip keeps filled.
    form.addEdgeUsageButton->setMenu(form.edgeUsageList->addMenu());
    form.addEdgeUsageButton->setStyleSheet(
        QStringLiteral("QPushButton::menu-indicator {     image: url(:/images/AlphaPixel.png);}"));
}

void Inspector::initVoiceGroupPage()
{
    Ui_InspectVoiceGroupForm &form = *m_voiceGroupForm;
    // Each validator has its line edit as parent.
    form.pitchEdit->setValidator(new FlashingValidator(noteNameExpression(), form.pitchEdit));
    form.velocityEdit->setValidator(
        new FlashingValidator(QString::fromLatin1(InitialVelocityExpression), form.velocityEdit));
    form.durationEdit->setValidator(
        new FlashingValidator(QString::fromLatin1(InitialDurationExpression), form.durationEdit));
}

// ---- Document and controller ----

void Inspector::setDocument(QmdVelkaController *newController, NetworkScene *scene)
{
    // The previous scene's selection signal must go, or a closed document's selection would rebind
    // the pages.
    if (m_scene)
        disconnect(m_scene, nullptr, this, nullptr);
    m_scene = scene;
    if (scene)
        connect(scene, &QGraphicsScene::selectionChanged, this, &Inspector::onElementSelectionChanged);
    // The scene is set first, so the reset inside setController reads the new scene's selection.
    setController(newController);
}

void Inspector::setController(QmdVelkaController *newController)
{
    if (QmdVelkaController *old = controller()) {
        // The selection model is disconnected before setInstrumentsModel below deletes it.
        if (QItemSelectionModel *selection = m_instrumentForm->listView->selectionModel())
            disconnect(selection, nullptr, this, nullptr);
        // The list and combo boxes leave the old model before it may be destroyed.
        setInstrumentsModel(m_emptyModel);
        QObjectList widgets;
        for (QWidget *widget : findChildren<QWidget *>())
            widgets.append(widget);
        // Every child widget is passed at once, whether bound or not.
        old->unbind(widgets);
        disconnect(old, nullptr, this, nullptr);
        disconnect(old->instrumentsModel(), nullptr, this, nullptr);
        // Lambdas that use the old controller as their context are removed only by disconnecting
        // with it as receiver.
        disconnect(m_docForm->presetsComboBox, nullptr, old, nullptr);
        disconnect(m_instrumentForm->listAddButton, nullptr, old, nullptr);
        for (ColorChooserButton *button : findChildren<ColorChooserButton *>())
            disconnect(button, nullptr, old, nullptr);
    } else {
        // The old controller may have gone with its model.
        setInstrumentsModel(m_emptyModel);
    }

    QmdObserver<QmdVelkaController>::setController(newController);
    // The list view and the edge strip each follow the controller by themselves.
    m_instrumentForm->listView->setController(newController);
    m_nodeForm->edgeUsageList->setController(newController);

    if (newController) {
        InstrumentsModel *instruments = newController->instrumentsModel();
        setInstrumentsModel(instruments);
        connect(newController, &QmdElementDocController::elementsAdded, this, &Inspector::onElementsAdded);
        connect(newController, &QmdElementDocController::elementsRemoved, this, &Inspector::onElementsRemoved);
        connect(newController, &QmdVelkaController::instrumentsAdded, this, &Inspector::onInstrumentsAddedOrRemoved);
        connect(newController, &QmdVelkaController::instrumentsRemoved, this,
                &Inspector::onInstrumentsAddedOrRemoved);
        // setInstrumentsModel has just replaced the selection model, so it is connected only now.
        if (QItemSelectionModel *selection = m_instrumentForm->listView->selectionModel()) {
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    &Inspector::onInstrumentSelectionChanged);
        }
        // A model reset rebuilds counts, selections and bindings from scratch.
        connect(newController, &QmdController::modelReset, this, &Inspector::reset);
        // A rebuilt or changed list leaves the combo boxes on whatever row
        // is there now: show the bound instruments again.
        connect(instruments, &QAbstractItemModel::modelReset, this, &Inspector::refreshInstrumentComboBoxes);
        connect(instruments, &QAbstractItemModel::rowsInserted, this, &Inspector::refreshInstrumentComboBoxes);
        connect(instruments, &QAbstractItemModel::rowsRemoved, this, &Inspector::refreshInstrumentComboBoxes);
        // After the list's selection model has followed the change.
        connect(instruments, &QAbstractItemModel::modelReset, this, &Inspector::selectFirstInstrumentIfNone);
        connect(instruments, &QAbstractItemModel::rowsInserted, this, &Inspector::selectFirstInstrumentIfNone);
        connect(instruments, &QAbstractItemModel::rowsRemoved, this, &Inspector::selectFirstInstrumentIfNone);

        QComboBox *presets = m_docForm->presetsComboBox;
        connect(presets, qOverload<int>(&QComboBox::currentIndexChanged), newController,
                [newController, presets](int index) {
                    // The index is −1 while the combo box is cleared, and that loads no preset.
                    if (index >= 0)
                        newController->requestLoadStylePreset(presets->itemText(index));
                });
        connect(m_instrumentForm->listAddButton, &QPushButton::clicked, newController,
                [newController] { newController->requestAddInstrument(); });
        connectColorButtons(newController);
        // Document-wide fields are bound once per controller, while element and instrument pages
        // are rebound with each selection.
        bindDocumentPage();
    }

    // Without a document, nothing in the pages can be edited.
    m_stack->setEnabled(newController != nullptr);
    // reset runs for a null controller too, and then it blanks the widgets.
    reset();
}

// The document follows a colour dialog live, but one dialog session on one
// button is one undo step.
void Inspector::connectColorButtons(QmdVelkaController *newController)
{
    // Each button's two signals enclose one bound edit, keyed by the button.
    for (ColorChooserButton *button : findChildren<ColorChooserButton *>()) {
        connect(button, &ColorChooserButton::colorDialogConnected, newController,
                [newController, button] { newController->beginBoundEdit(button); });
        connect(button, &ColorChooserButton::colorDialogReleased, newController,
                [newController, button] { newController->endBoundEdit(button); });
    }
}

void Inspector::setInstrumentsModel(QAbstractItemModel *model)
{
    InstrumentsView *list = m_instrumentForm->listView;
    // Setting the same model again is skipped.
    if (list->model() != model) {
        // A view does not delete the selection model it replaces.
        QItemSelectionModel *oldSelection = list->selectionModel();
        list->setModel(model);
        // Only a selection model the view has really replaced is deleted.
        if (oldSelection && oldSelection != list->selectionModel())
            delete oldSelection;
    }
    for (QComboBox *comboBox : {static_cast<QComboBox *>(m_nodeForm->instrumentComboBox),
                                static_cast<QComboBox *>(m_voiceGroupForm->instrumentComboBox)}) {
        if (comboBox->model() != model)
            comboBox->setModel(model);
    }
}

void Inspector::refreshInstrumentComboBoxes()
{
    if (QmdVelkaController *ctrl = controller()) {
        // The controller writes the bound value into each combo box again, so its row matches the
        // instrument after the list changed.
        ctrl->updateBoundObject(m_nodeForm->instrumentComboBox);
        ctrl->updateBoundObject(m_voiceGroupForm->instrumentComboBox);
    }
}

// ---- Reset and blanking ----

void Inspector::reset()
{
    // Counts and selections start empty, and onElementsAdded and onElementSelectionChanged then
    // fill them from the document.
    for (ElementPage &record : m_elementPages) {
        record.totalLabel->setText(QStringLiteral("0"));
        record.ids.clear();
        record.selectedIds.clear();
    }
    m_docForm->totalInstrumentsLabel->setText(QStringLiteral("0"));
    // Clearing this makes onElementSelectionChanged treat the whole current selection as newly
    // added.
    m_selectedElements.clear();

    if (QmdVelkaController *ctrl = controller()) {
        onElementsAdded(ctrl->elementIds());
        onElementSelectionChanged();
        onInstrumentsAddedOrRemoved();
        // This runs before onInstrumentSelectionChanged, so the first instrument is bound when
        // none was selected.
        selectFirstInstrumentIfNone();
        onInstrumentSelectionChanged();
    } else {
        blankDescendants();
    }
    // These run with or without a controller; with none, rescan gets null.
    documentRescanMidiInputs();
    documentRescanMidiOutputs();
}

// The page buttons are left alone: the shown page's button stays checked.
void Inspector::blankDescendants()
{
    const QList<QAbstractButton *> pageButtons = m_buttonGroup->buttons();
    for (QWidget *widget : findChildren<QWidget *>()) {
        // qobject_cast gives null for anything that is not a button, and the list holds only
        // buttons, so only the page buttons are skipped.
        if (pageButtons.contains(qobject_cast<QAbstractButton *>(widget)))
            continue;
        const char *property = nullptr;
        QVariant blank;
        if (auto *lineEdit = qobject_cast<QLineEdit *>(widget)) {
            // The line edit inside a spin box is left to the spin box, whose value is reset below.
            if (qobject_cast<QAbstractSpinBox *>(lineEdit->parentWidget()))
                continue;
            property = "text";
            blank = QString();
        } else if (qobject_cast<QPlainTextEdit *>(widget)) {
            property = "plainText";
            blank = QString();
        } else if (auto *spinBox = qobject_cast<QSpinBox *>(widget)) {
            property = "value";
            // The lowest value is used rather than 0, because a spin box whose range starts above
            // 0 cannot show 0.
            blank = spinBox->minimum();
        } else if (auto *doubleSpinBox = qobject_cast<QDoubleSpinBox *>(widget)) {
            property = "value";
            blank = doubleSpinBox->minimum();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable()) {
            property = "checked";
            blank = false;
        } else if (qobject_cast<QComboBox *>(widget)) {
            property = "currentIndex";
            // Blanking selects row 0, not −1.
            blank = 0;
        } else if (qobject_cast<ColorChooserButton *>(widget)) {
            property = "color";
            blank = QColor();
        }
        // A value is written only when it differs, so no change signal fires for a widget that is
        // already blank.
        if (property && widget->property(property) != blank) {
            widget->setProperty(property, blank);
            widget->update();
        }
        // Repolishing lets style sheets that depend on properties follow the new values.
        widget->style()->polish(widget);
    }
    update();
}

// ---- Page transition ----

void Inspector::setFixedHeightSlot(int h)
{
    setFixedHeight(h);
}

void Inspector::transformToPage(int index, bool force, bool hideDuringTransform)
{
    // Without force, a click on the shown page's button does nothing.
    if (!force && index == m_stack->currentIndex())
        return;
    QWidget *page = m_stack->widget(index);
    if (!page)
        return;
    m_pendingPage = page;
    // The target is the height of the whole panel, page plus button row.
    const int target = pageHeight(page);
    // A dock not yet on the screen (the window is being built) has nothing
    // to animate.
    if (m_dock && m_dock->isFloating() && m_dock->isVisible()) {
        // A running animation is stopped and restarts from wherever the height is now, so a second
        // click heads straight for the new page.
        if (m_timeLine->state() == QTimeLine::Running)
            m_timeLine->stop();
        m_timeLine->setFrameRange(height(), target);
        // The stack stays hidden while the height changes, and transformFinished shows it again.
        if (hideDuringTransform)
            m_stack->hide();
        m_timeLine->start();
    } else {
        // Without animation, the page is shown at once.
        transformFinished();
    }
}

void Inspector::transformToPage(int index, bool force)
{
    transformToPage(index, force, true);
}

void Inspector::transformToPage(int index)
{
    transformToPage(index, false, true);
}

void Inspector::transformFinished()
{
    // A second call, or a finished signal with no page pending, does nothing.
    if (!m_pendingPage)
        return;
    if (m_dock)
        m_dock->setWindowTitle(m_pendingPage->windowTitle());
    QWidget *page = m_pendingPage;
    // The pending page is cleared before setCurrentWidget, so later layout requests from the shown
    // page refit the panel in eventFilter.
    m_pendingPage = nullptr;
    m_stack->setCurrentWidget(page);
    m_stack->show();
    // Shown, the page's layout is settled: its size may differ slightly from
    // what it asked for while hidden.
    fitToPage(page);
}

int Inspector::pageHeight(QWidget *page) const
{
    // A page asking for 400 pixels under a 24-pixel button row gives 424.
    return page->sizeHint().height() + m_buttonsLayout->sizeHint().height();
}

// The panel is as tall as its page and no taller. Given less room, the page
// keeps the height it asks for and scrolls.
void Inspector::fitToPage(QWidget *page)
{
    // The stack keeps the page's full height, so when the panel is smaller, the scroll area
    // scrolls.
    m_stack->setMinimumHeight(page->sizeHint().height());
    // This releases the minimum height left behind by the animation's fixed heights.
    setMinimumHeight(0);
    setMaximumHeight(pageHeight(page));
}

// A page whose contents grow or shrink while it is shown (tiles, a rebind)
// keeps the panel fitted to it.
bool Inspector::eventFilter(QObject *watched, QEvent *event)
{
    // Requests are ignored during a transition, where the time line sets the height, and for pages
    // that are not shown.
    if (event->type() == QEvent::LayoutRequest && !m_pendingPage && watched == m_stack->currentWidget())
        fitToPage(m_stack->currentWidget());
    return QWidget::eventFilter(watched, event);
}

void Inspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The signal is emitted on both show and hide and carries no state.
    emit visibilityToggled();
}

void Inspector::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityToggled();
}

// ---- Element totals and selection ----

void Inspector::onElementsAdded(const QmdItemIdList &idList)
{
    if (QmdVelkaController *ctrl = controller()) {
        // Ids whose type has no record are not counted.
        for (QmdItemId id : idList) {
            const auto record = m_elementPages.find(ctrl->elementType(id));
            if (record != m_elementPages.end())
                record->ids.insert(id);
        }
    }
    updateTotalLabels();
}

void Inspector::onElementsRemoved(const QmdItemIdList &idList)
{
    // Removed ids are subtracted from every type's set, with no type lookup.
    const QmdItemIdSet removed(idList.cbegin(), idList.cend());
    for (ElementPage &record : m_elementPages)
        record.ids.subtract(removed);
    updateTotalLabels();
}

void Inspector::updateTotalLabels()
{
    for (const ElementPage &record : std::as_const(m_elementPages))
        record.totalLabel->setText(QString::number(record.ids.size()));
}

void Inspector::onInstrumentsAddedOrRemoved()
{
    if (QmdVelkaController *ctrl = controller())
        m_docForm->totalInstrumentsLabel->setText(QString::number(ctrl->instrumentIds().size()));
}

void Inspector::onElementSelectionChanged()
{
    QmdVelkaController *ctrl = controller();
    if (!ctrl)
        return;
    // Without a scene the selection is empty, so every previously selected element counts as
    // removed.
    const QmdItemIdSet selection = m_scene ? m_scene->selectedElementIds() : QmdItemIdSet();
    // The difference is taken against the last selection: going from {3, 5} to {5, 8} gives added
    // {8} and removed {3}.
    const QmdItemIdSet added = QmdItemIdSet(selection).subtract(m_selectedElements);
    const QmdItemIdSet removed = QmdItemIdSet(m_selectedElements).subtract(selection);
    m_selectedElements = selection;

    // Ascending ids: the page of the newest element wins, in every run.
    QWidget *candidate = nullptr;
    for (QmdItemId id : sortedIds(added)) {
        const auto record = m_elementPages.find(ctrl->elementType(id));
        if (record == m_elementPages.end())
            continue;
        record->selectedIds.insert(id);
        // Text boxes have no page, so selecting one leaves the candidate unchanged.
        if (record->page)
            candidate = record->page;
    }

    for (auto record = m_elementPages.begin(); record != m_elementPages.end(); ++record) {
        record->selectedIds.subtract(removed);
        if (!record->page)
            continue;
        // Every page is unbound and rebound from its whole selection, so one binding covers all
        // selected elements of a type.
        unbindDescendants(record->page);
        const bool selected = !record->selectedIds.isEmpty();
        if (selected)
            bindElementPage(record.key(), record->selectedIds);
        record->page->setEnabled(selected);
        // When nothing new was added, the first type in map order that still has a selection
        // supplies the candidate.
        if (selected && !candidate)
            candidate = record->page;
    }
    // Binding may set the check box with signals blocked, so the combo box's enabled state is set
    // here instead.
    updateNodeInstrumentEnabled();

    const QmdItemIdSet &nodes = m_elementPages[QmdVelka::Node].selectedIds;
    // The strip edits a single node; zero or several selected nodes pass 0, meaning no node.
    m_nodeForm->edgeUsageList->setNode(nodes.size() == 1 ? *nodes.cbegin() : 0);

    if (candidate) {
        const int index = m_stack->indexOf(candidate);
        QAbstractButton *button = m_buttonGroup->button(index);
        // A page that is already shown is not switched to again.
        if (button && !button->isChecked()) {
            button->setChecked(true);
            transformToPage(index, true, true);
        }
    }
}

// Unbinding writes the fallback with the signals blocked, so the form's own
// coupling of the two does not run.
void Inspector::updateNodeInstrumentEnabled()
{
    m_nodeForm->instrumentComboBox->setEnabled(m_nodeForm->instrumentChangeCheckBox->isChecked());
}

void Inspector::unbindDescendants(QWidget *widget)
{
    QmdVelkaController *ctrl = controller();
    if (!ctrl)
        return;
    QObjectList widgets;
    for (QWidget *child : widget->findChildren<QWidget *>())
        widgets.append(child);
    ctrl->unbind(widgets);
}

// ---- Bindings ----

void Inspector::bindRows(const QVector<BindingRow> &rows, const QmdIndexList &parents)
{
    QmdVelkaController *ctrl = controller();
    if (!ctrl)
        return;
    for (const BindingRow &row : rows) {
        // Each row becomes one binding over every parent index, all watching the row's key.
        ctrl->bind(row.object, row.property, row.notifySignal, watchMap(parents, row.key), row.fallbackValue,
                   row.mixedValue, row.label);
    }
}

void Inspector::bindDocumentPage()
{
    const Ui_InspectDocForm &form = *m_docForm;
    const char *const valueChanged = SIGNAL(valueChanged(int));
    const char *const colorChanged = SIGNAL(colorChanged(QColor));
    const char *const editingFinished = SIGNAL(editingFinished());
    const QVariant noColor = QColor();
    // These rows give no mixed value, since they bind the single root parent.
    const QVector<BindingRow> rows{
        {form.tempoSpinBox, "value", valueChanged, QStringLiteral("Tempo"), 0, {}, tr("Tempo")},
        {form.principalsSpinBox, "value", valueChanged, QStringLiteral("PrincipalsToBeatsNumerator"), 0, {},
         tr("Principals")},
        {form.beatsSpinBox, "value", valueChanged, QStringLiteral("PrincipalsToBeatsDenominator"), 0, {},
         tr("Beats")},
        {form.divsSpinBox, "value", valueChanged, QStringLiteral("DivsPerPrincipal"), 0, {}, tr("Divisions")},
        {form.backgroundColorButton, "color", colorChanged, QStringLiteral("StyleBackgroundColor"), noColor, {},
         tr("Background Color")},
        {form.principalLinesColorButton, "color", colorChanged, QStringLiteral("StylePrincipalLinesColor"),
         noColor, {}, tr("Principal Lines Color")},
        {form.principalPointsColorButton, "color", colorChanged, QStringLiteral("StylePrincipalPointsColor"),
         noColor, {}, tr("Principal Points Color")},
        {form.divisionLinesColorButton, "color", colorChanged, QStringLiteral("StyleDivisionLinesColor"), noColor,
         {}, tr("Division Lines Color")},
        {form.divisionPointsColorButton, "color", colorChanged, QStringLiteral("StyleDivisionPointsColor"),
         noColor, {}, tr("Division Points Color")},
        {form.annotationColorButton, "color", colorChanged, QStringLiteral("StyleAnnotationColor"), noColor, {},
         tr("Annotation Color")},
        {form.nodesColorButton, "color", colorChanged, QStringLiteral("StyleNodesColor"), noColor, {},
         tr("Nodes Color")},
        {form.edgesColorButton, "color", colorChanged, QStringLiteral("StyleEdgesColor"), noColor, {},
         tr("Edges Color")},
        {form.authorEdit, "text", editingFinished, QStringLiteral("Author"), QString(), {}, tr("Author")},
        {form.titleEdit, "text", editingFinished, QStringLiteral("Title"), QString(), {}, tr("Title")},
        {form.commentsEdit, "plainText", editingFinished, QStringLiteral("Comment"), QString(), {},
         tr("Comments")},
    };
    // The default QmdIndex stands for the document root, where these keys live.
    bindRows(rows, QmdIndexList{QmdIndex()});
}

void Inspector::bindElementPage(int type, const QmdItemIdSet &ids)
{
    QmdVelkaController *ctrl = controller();
    if (!ctrl)
        return;
    QmdIndexList parents;
    parents.reserve(ids.size());
    // An id whose element is gone answers an invalid index, which would
    // stand for the root: such ids are left out until the selection drops them.
    for (QmdItemId id : ids) {
        const QmdIndex index = ctrl->elementIndex(id);
        if (index.isValid())
            parents.append(index);
    }
    if (!parents.isEmpty())
        bindRows(elementBindingRows(type), parents);
}

QVector<Inspector::BindingRow> Inspector::elementBindingRows(int type) const
{
    const char *const editingFinished = SIGNAL(editingFinished());
    const char *const toggled = SIGNAL(toggled(bool));
    const char *const activated = SIGNAL(activated(int));
    // 0u keeps the variant unsigned, like the instrument ids read with toUInt.
    const QVariant noInstrument = QVariant::fromValue(0u);
    switch (type) {
    case QmdVelka::Edge: {
        const Ui_InspectEdgeForm &form = *m_edgeForm;
        return {
            {form.pathChooser, "choice", SIGNAL(chosen(int)), QStringLiteral("Path"), -1, -1, tr("Path")},
            {form.wormholeCheckBox, "checked", toggled, QStringLiteral("IsWormhole"), false, false, tr("Wormhole")},
            {form.scaleListEdit, "text", editingFinished, QStringLiteral("ScaleList"), QString(), QString(),
             tr("Scale")},
        };
    }
    case QmdVelka::Node: {
        const Ui_InspectNodeForm &form = *m_nodeForm;
        return {
            {form.sigMethodComboBox, "currentIndex", activated, QStringLiteral("SignallingMethod"), -1, -1,
             tr("Signalling")},
            {form.pitchListEdit, "text", editingFinished, QStringLiteral("PitchList"), QString(), QString(),
             tr("Pitch List")},
            {form.velocityListEdit, "text", editingFinished, QStringLiteral("VelocityList"), QString(), QString(),
             tr("Velocity List")},
            {form.durationListEdit, "text", editingFinished, QStringLiteral("DurationList"), QString(), QString(),
             tr("Duration List")},
            {form.muteCheckBox, "checked", toggled, QStringLiteral("DontPlayNote"), false, false, tr("Mute")},
            {form.instrumentChangeCheckBox, "checked", toggled, QStringLiteral("DoInstrumentChange"), false, false,
             tr("Instrument Change")},
            {form.instrumentComboBox, "currentKey", activated, QStringLiteral("Instrument"), noInstrument,
             noInstrument, tr("Instrument")},
            {form.userMidiMessageListEdit, "text", editingFinished, QStringLiteral("UserMidiMessageList"),
             QString(), QString(), tr("Advanced MIDI")},
        };
    }
    case QmdVelka::VoiceGroup: {
        const Ui_InspectVoiceGroupForm &form = *m_voiceGroupForm;
        return {
            {form.pitchEdit, "text", editingFinished, QStringLiteral("InitialPitch"), QString(), QString(),
             tr("Initial Pitch")},
            {form.velocityEdit, "text", editingFinished, QStringLiteral("InitialVelocity"), QString(), QString(),
             tr("Initial Velocity")},
            {form.durationEdit, "text", editingFinished, QStringLiteral("InitialDuration"), QString(), QString(),
             tr("Initial Duration")},
            {form.instrumentComboBox, "currentKey", activated, QStringLiteral("InitialInstrument"), noInstrument,
             noInstrument, tr("Instrument")},
        };
    }
    default:
        // Types without rows, text boxes among them, bind nothing.
        return {};
    }
}

// ---- Instrument page ----

QmdItemIdSet Inspector::selectedInstruments() const
{
    QmdItemIdSet ids;
    const QItemSelectionModel *selection = m_instrumentForm->listView->selectionModel();
    if (!selection)
        return ids;
    for (const QModelIndex &row : selection->selectedIndexes()) {
        // Each selected row's UserRole data is read as its instrument id.
        if (row.isValid())
            ids.insert(row.data(Qt::UserRole).toUInt());
    }
    // Rows without an id give 0, and that 0 is dropped.
    ids.remove(0);
    return ids;
}

void Inspector::selectFirstInstrumentIfNone()
{
    InstrumentsView *list = m_instrumentForm->listView;
    QItemSelectionModel *selection = list->selectionModel();
    // This acts only with a controller, a selection model and at least one row, and only when
    // nothing is selected.
    if (!controller() || !selection || selection->hasSelection() || list->model()->rowCount() == 0)
        return;
    // Making row 0 current and selected fires selectionChanged, which binds the instrument page.
    selection->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
}

void Inspector::onInstrumentSelectionChanged()
{
    QmdVelkaController *ctrl = controller();
    if (!ctrl)
        return;
    const QmdItemIdSet ids = selectedInstruments();
    // The page is unbound first, so an empty selection leaves it unbound and disabled.
    unbindDescendants(m_instrumentPage);
    m_instrumentForm->editFrame->setEnabled(!ids.isEmpty());
    if (ids.isEmpty())
        return;
    QmdIndexList parents;
    parents.reserve(ids.size());
    for (QmdItemId id : ids) {
        const QmdIndex index = ctrl->instrumentIndex(id);
        if (index.isValid())
            parents.append(index);
    }
    if (!parents.isEmpty())
        bindRows(instrumentBindingRows(), parents);
}

QVector<Inspector::BindingRow> Inspector::instrumentBindingRows() const
{
    const Ui_InspectInstrumentForm &form = *m_instrumentForm;
    const char *const valueChanged = SIGNAL(valueChanged(int));
    // The group box's row shares the program-change key but has no notify signal, so it only
    // follows the document and never writes back.
    return {
        {form.labelEdit, "text", SIGNAL(editingFinished()), QStringLiteral("Label"), QString(), QString(),
         tr("Label")},
        {form.colorButton, "color", SIGNAL(colorChanged(QColor)), QStringLiteral("Color"), QColor(), QColor(),
         tr("Color")},
        {form.midiPortsComboBox, "currentKey", SIGNAL(activated(int)), QStringLiteral("MidiPort"), QString(),
         QString(), tr("MIDI Port")},
        {form.midiChannelsBox, "channels", SIGNAL(channelsChanged(QBitArray)), QStringLiteral("MidiChannels"),
         QBitArray(), QBitArray(), tr("MIDI Channels")},
        {form.midiProgramChangeCheckBox, "checked", SIGNAL(toggled(bool)), QStringLiteral("MidiDoProgramChange"),
         false, false, tr("MIDI Program Change")},
        {form.midiProgramChangeGroupBox, "enabled", nullptr, QStringLiteral("MidiDoProgramChange"), false, false,
         QString()},
        {form.midiProgramSpinBox, "value", valueChanged, QStringLiteral("MidiProgram"), 0, 0, tr("MIDI Program")},
        {form.midiBankMSBSpinBox, "value", valueChanged, QStringLiteral("MidiBankMSB"), 0, 0, tr("MIDI Bank MSB")},
        {form.midiBankLSBSpinBox, "value", valueChanged, QStringLiteral("MidiBankLSB"), 0, 0, tr("MIDI Bank LSB")},
    };
}

// ---- MIDI ports ----

void Inspector::setMidiInputPortNames(const QStringList &names)
{
    // Names are stored sorted, so rescans show the ports in one order.
    m_midiInputPortNames = sortedPortNames(names);
    documentRescanMidiInputs();
}

void Inspector::setMidiOutputPortNames(const QStringList &names)
{
    m_midiOutputPortNames = sortedPortNames(names);
    documentRescanMidiOutputs();
    // Output names feed both the document's sync list and the instrument's port combo box.
    instrumentRescanMidiOutputs();
}

void Inspector::documentRescanMidiInputs()
{
    // rescan gets null when no document is set.
    m_syncInputs->rescan(controller(), m_midiInputPortNames);
}

void Inspector::documentRescanMidiOutputs()
{
    m_syncOutputs->rescan(controller(), m_midiOutputPortNames);
}

// The shown port is the one the document names, marked while it is absent.
void Inspector::instrumentRescanMidiOutputs()
{
    MidiPortsComboBox *ports = m_instrumentForm->midiPortsComboBox;
    // After the combo box is refilled, the bound port is applied again so it shows the port the
    // document names.
    ports->setPortNames(m_midiOutputPortNames);
    if (QmdVelkaController *ctrl = controller())
        ctrl->updateBoundObject(ports);
}
