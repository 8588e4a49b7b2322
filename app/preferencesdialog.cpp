/*
 * Shows and edits three choices: the custom template, the MIDI input port and the MIDI thru port,
 * each with its switch. The port boxes and switches are bound through the settings controller. The
 * template box is rebuilt from the stored value after every choice and every cancelled file
 * dialog, so it never shows a file that was not stored. The port lists follow the application's
 * port-change signals.
 */
#include "preferencesdialog.h"

#include "csettingschangevalueevent.h"
#include "settingscontroller.h"
#include "settingskeys.h"
#include "settingsmodel.h"
#include "velkaapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

PreferencesDialog::PreferencesDialog(SettingsController *settingsController, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                  | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_settingsController(settingsController)
{
    m_form.setupUi(this);

    QComboBox *templates = m_form.templateFileComboBox;
    // The entries start as None (index 0), a separator (1) and Choose... (2). The stored file's
    // entry is later inserted at index 1, above the separator.
    templates->addItem(tr("None"), int(NoTemplateEntry));
    templates->insertSeparator(1);
    templates->addItem(tr("Choose..."), int(ChooseTemplateEntry));

    // Without the application object, nothing is connected and both port boxes get empty lists.
    if (VelkaApplication *app = VelkaApplication::instance()) {
        connect(app, &VelkaApplication::midiInputPortsChanged, this,
                &PreferencesDialog::rescanInputPorts);
        connect(app, &VelkaApplication::midiOutputPortsChanged, this,
                &PreferencesDialog::rescanThruPorts);
    }
    rescanInputPorts();
    rescanThruPorts();

    // With no controller the widgets are unbound and keep their form defaults.
    if (m_settingsController) {
        m_settingsController->bind(m_form.inputCheckBox, "checked", SIGNAL(toggled(bool)),
                                   midiInputEnabledKey());
        m_settingsController->bind(m_form.inputPortsComboBox, "currentKey", SIGNAL(activated(int)),
                                   midiInputPortKey());
        m_settingsController->bind(m_form.thruCheckBox, "checked", SIGNAL(toggled(bool)),
                                   midiThruEnabledKey());
        m_settingsController->bind(m_form.thruPortsComboBox, "currentKey", SIGNAL(activated(int)),
                                   midiThruPortKey());
    }

    refreshTemplateFileComboBox();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::on_templateFileComboBox_activated(int index)
{
    // The entry's kind, not its index, picks the case, because the file entry shifts the indexes
    // of the entries below it.
    switch (m_form.templateFileComboBox->itemData(index).toInt()) {
    case NoTemplateEntry:
        onTemplateFileChosen(QString());
        break;
    case ChooseTemplateEntry: {
        // Start in the stored template's folder, even when the file is gone.
        const QString stored = storedString(templateFileKey());
        // An empty stored path gives an empty folder, so the file dialog falls back to its own
        // default folder.
        const QString folder = stored.isEmpty() ? QString() : QFileInfo(stored).absolutePath();
        auto *dialog = new QFileDialog(this, tr("Open"), folder, QStringLiteral("*.vlk"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (QFileInfo::exists(stored))
            dialog->selectFile(stored);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        // The box already shows Choose... as current; cancelling restores the stored entry.
        connect(dialog, &QFileDialog::rejected, this,
                &PreferencesDialog::refreshTemplateFileComboBox);
        connect(dialog, &QFileDialog::fileSelected, this, &PreferencesDialog::onTemplateFileChosen);
        // The dialog is built anew for each choice and removed once it finishes, whether accepted
        // or not.
        connect(dialog, &QFileDialog::finished, dialog, &QObject::deleteLater);
        dialog->open(); // window-modal
        break;
    }
    default: // the current file: nothing to change
        break;
    }
}

void PreferencesDialog::onTemplateFileChosen(const QString &path)
{
    if (m_settingsController) {
        // The event is sent, not posted, so the controller handles it before sendEvent returns;
        // the model's own event still waits for the event loop.
        CSettingsChangeValueEvent change(templateFileKey(), path);
        QCoreApplication::sendEvent(m_settingsController, &change);
        // The model stores the value when its posted event is handled.
        QCoreApplication::processEvents();
    }
    refreshTemplateFileComboBox();
}

void PreferencesDialog::refreshTemplateFileComboBox()
{
    QComboBox *box = m_form.templateFileComboBox;
    const QString path = storedString(templateFileKey());
    // The stored file's entry is found by its kind; -1 when there is none.
    int entry = box->findData(int(TemplateFileEntry), Qt::UserRole,
                              Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (path.isEmpty()) {
        if (entry >= 0)
            box->removeItem(entry);
        // With nothing stored, None (index 0) becomes current.
        entry = -1;
    } else {
        const QFileInfo file(path);
        // Example: a stored path ending in templates/basic.vlk reads "basic.vlk — templates".
        const QString text = file.fileName() + tr(" \u2014 ") + QDir(file.path()).dirName();
        if (entry >= 0) {
            box->setItemText(entry, text);
        } else {
            // Inserted between None and the separator.
            entry = 1;
            box->insertItem(entry, text, int(TemplateFileEntry));
        }
    }
    box->setCurrentIndex(entry >= 0 ? entry : 0);
}

void PreferencesDialog::rescanInputPorts()
{
    const VelkaApplication *app = VelkaApplication::instance();
    m_form.inputPortsComboBox->setPortNames(app ? app->sortedMidiInputPortNames() : QStringList());
}

void PreferencesDialog::rescanThruPorts()
{
    const VelkaApplication *app = VelkaApplication::instance();
    m_form.thruPortsComboBox->setPortNames(app ? app->sortedMidiOutputPortNames() : QStringList());
}

// Empty when the controller has gone (the pointer clears itself) or has no model, which
// refreshTemplateFileComboBox shows as None.
QString PreferencesDialog::storedString(const QString &key) const
{
    const SettingsModel *model = m_settingsController ? m_settingsController->settingsModel() : nullptr;
    return model ? model->value(key).toString() : QString();
}
