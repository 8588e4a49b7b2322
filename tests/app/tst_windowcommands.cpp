/*
 * Runs real VelkaWindow objects on the offscreen platform and checks what their commands do
 * through the controller. It looks at the requests sent, the data and undo text that result, the
 * message boxes and file or print dialogs raised, and the state of menu entries. The helpers below
 * save or set the tempo and wait for the controller's signal, open a window that deletes itself on
 * close, read the recent-file list from the application's settings and pull the menus section out
 * of the manual. initTestCase installs a player factory before any window is made, and cleanup
 * closes leftover dialogs and clears RecentFiles, so each test starts with an empty list.
 */
#include "abstractsync.h"
#include "dialoghelpers.h"
#include "displayscale.h"
#include "engineplayerfactory.h"
#include "filemessages.h"
#include "networkscene.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "recentfiles.h"
#include "tickpos.h"
#include "velkaapplication.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

// The document window's file, edit and zoom commands and its menu bar, on
// windows made without the application object.

namespace {

// Data keys read and written through the controller; Tool and ZoomScale are set with NoUndoHistory
// in the tests that must leave the undo stack alone.
const QString TempoKey = QStringLiteral("Tempo");
const QString ToolKey = QStringLiteral("Tool");
const QString ZoomScaleKey = QStringLiteral("ZoomScale");

// Opens the settings store under the application's own organization and name texts, so tests can
// read and clear the recent files and dialog state the window keeps there.
QSettings applicationSettings()
{
    return QSettings(VelkaApplication::tr("Velka"), VelkaApplication::applicationNameText());
}

// Reads through a fresh settings object on each call, so it sees whatever saves and loads wrote in
// between.
QStringList recentFiles()
{
    QSettings settings = applicationSettings();
    return RecentFiles::read(&settings);
}

// Runs the request and waits until the window has seen its result.
bool saveAndWait(VelkaWindow &window, const QString &fileName)
{
    QSignalSpy saved(window.controller(), &QmdDocController::fileSaved);
    window.controller()->requestSave(fileName);
    // count() == 1 is checked first because the save may already have signalled before wait()
    // starts; wait() then runs the event loop up to its five-second default.
    return saved.count() == 1 || saved.wait();
}

bool setTempo(VelkaWindow &window, int tempo)
{
    // qOverload picks the three-argument itemsChanged overload; any change the controller reports
    // counts, not only the tempo's.
    QSignalSpy changed(window.controller(),
                       qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged));
    // The request carries the step name Tempo, so it goes on the undo history and leaves the
    // document modified.
    window.controller()->requestSetData(TempoKey, tempo, QmdIndex(), QmdRequestOptions(QStringLiteral("Tempo")));
    return changed.count() > 0 || changed.wait();
}

// A window of its own, deleted when closed; made visible and active.
QPointer<VelkaWindow> shownWindow()
{
    auto *window = new VelkaWindow;
    // WA_DeleteOnClose lets a close destroy the window; the returned QPointer then turns null,
    // which the close tests poll for.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    // One pass of events, so the show and activation are handled before the caller looks at the
    // window.
    QCoreApplication::processEvents();
    return window;
}

VelkaMenuBar *menuBarOf(VelkaWindow &window)
{
    // Null when the window's menu bar is not a VelkaMenuBar.
    return qobject_cast<VelkaMenuBar *>(window.menuBar());
}

bool clipboardHoldsElements()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // False when the clipboard holds no data at all; plain text on the clipboard does not count as
    // copied elements.
    return data && data->hasFormat(QStringLiteral("text/velka-elements"));
}

// The manual's part on the menus, each paragraph or list item as one line.
QStringList manualMenuItems()
{
    // VELKA_SOURCE_DIR is defined outside this file, so the manual is read from the source tree
    // rather than from resources.
    QFile source(QStringLiteral(VELKA_SOURCE_DIR "/resources/manual/manual.md"));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(source.readAll());
    const qsizetype start = text.indexOf(QLatin1String("\n## The menus"));
    // The section runs from its heading to the next level-two heading, searched for after the
    // start.
    const qsizetype end = text.indexOf(QLatin1String("\n## "), start + 1);
    QStringList items;
    QString item;
    for (const QString &line : text.mid(start, end - start).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // A blank line, a list item or a heading starts a new item, and any other line continues
        // the current one after a space. For example, '- **Save** (Ctrl+S)' followed by 'saves the
        // file' becomes '- **Save** (Ctrl+S) saves the file'.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("- ")) || trimmed.startsWith(QLatin1Char('#'))) {
            if (!item.isEmpty())
                items << item;
            item = trimmed;
        } else {
            item += QLatin1Char(' ') + trimmed;
        }
    }
    // The last item has no following line to close it, so it is added here.
    if (!item.isEmpty())
        items << item;
    return items;
}

// The key as a menu shows it; for the first binding of a platform's
// standard key, every binding of that key.
QStringList keyTexts(const QKeySequence &key)
{
    QStringList texts{key.toString(QKeySequence::NativeText)};
    // Walks each StandardKey from HelpContents to Cancel, looking for those whose first binding is
    // this key.
    for (int standard = QKeySequence::HelpContents; standard <= QKeySequence::Cancel; ++standard) {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(standard));
        // Only a standard key whose first binding equals this key adds its other bindings. If
        // Close were bound to Ctrl+F4 and then Ctrl+W, a menu showing Ctrl+F4 would also accept
        // Ctrl+W.
        if (bindings.value(0) != key)
            continue;
        for (const QKeySequence &binding : bindings)
            texts << binding.toString(QKeySequence::NativeText);
    }
    // The key's own text comes back among the bindings, so duplicates are dropped.
    texts.removeDuplicates();
    return texts;
}

void settle()
{
    // Ten passes of the event loop, so work a handler posts for later also runs before a test
    // checks that nothing further happened.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// QtTest runs the slots in declared order with cleanup after each one; m_dir holds every file the
// tests write and is removed with the object.
class TestWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fileMessages_data();
    void fileMessages();
    void saveOfUntitledAsksForName();
    void recentFilesKeepEachFileOnceNewestFirst();
    void saveErrorNamesFileAndCode();
    void closeAsksAboutChanges_data();
    void closeAsksAboutChanges();
    void saveOfNamedDocumentClosesAfterSave();
    void loadErrorKeepsLastWindow();
    void otherFilesNameTheirReason_data();
    void otherFilesNameTheirReason();
    void loadSetsSelectionToolWithoutUndo();
    void loadWarningsAreShown_data();
    void loadWarningsAreShown();
    void replacedCharactersAreShown();
    void printWritesPdf();
    void failedPrintWarnsAndEndsBlock();
    void undoPastSaveAsks();
    void cutMakesOneDeleteStep();
    void zoomIsClampedWithoutUndo();
    void menuTextsAndShortcuts();
    void manualNamesEveryMenuKey();
    void undoEntryNamesStep();
    void dialogDisablesWindowEntries();
    void reattachingConnectsOnce();
    void unknownToolFallsBack();
    void openRecentMenu();
    void deleteEntryDeletesInFocusedLineEdit();
    void editEntriesReachFocusedTextFields_data();
    void editEntriesReachFocusedTextFields();
    void linuxShortcutsReachTheirCommands();

private:
    QTemporaryDir m_dir;
};

void TestWindowCommands::initTestCase()
{
    setDisplayScale(96, 96);
    // Static, so the factory outlives every window and controller that may still hold the pointer
    // given here.
    static EnginePlayerFactory factory;
    QmdVelkaController::setPlayerFactory(&factory);
    QVERIFY(m_dir.isValid());
}

void TestWindowCommands::cleanup()
{
    // A test that fails before answering can leave a message box or file dialog open; closing them
    // here keeps the next test from meeting them.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget))
            widget->close();
    }
    settle();
    // Clears the recent list so each test's saves start it fresh;
    // recentFilesKeepEachFileOnceNewestFirst expects exactly one entry after two saves.
    applicationSettings().remove(QStringLiteral("RecentFiles"));
}

void TestWindowCommands::fileMessages_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    // Errors blamed on permission get this sentence, and the rest get the unknown one.
    const QString permission = QStringLiteral("You may not have permission.");
    const QString unknown = QStringLiteral("An unknown error occurred.");
    // For saving, PermissionsError and WriteError count as permission and ReadError as unknown;
    // for loading, ReadError counts as permission and ResourceError as unknown.
    QTest::newRow("save, permissions") << true << QStringLiteral("/some/folder/x.vlk") << int(QFile::PermissionsError)
                                       << QStringLiteral("The network could not be saved as “x.vlk”. ") + permission;
    QTest::newRow("save, read error") << true << QStringLiteral("/some/x.vlk") << int(QFile::ReadError)
                                      << QStringLiteral("The network could not be saved as “x.vlk”. ") + unknown;
    // A name with no folder is shown as Untitled in the save message.
    QTest::newRow("save, no folder") << true << QStringLiteral("x.vlk") << int(QFile::WriteError)
                                     << QStringLiteral("The network could not be saved as “Untitled”. ") + permission;
    QTest::newRow("load, read error") << false << QStringLiteral("/a/y.vlk") << int(QFile::ReadError)
                                      << QStringLiteral("The network “y.vlk” could not be opened. ") + permission;
    QTest::newRow("load, other") << false << QStringLiteral("/a/y.vlk") << int(QFile::ResourceError)
                                 << QStringLiteral("The network “y.vlk” could not be opened. ") + unknown;
}

void TestWindowCommands::fileMessages()
{
    QFETCH(bool, save);
    QFETCH(QString, fileName);
    QFETCH(int, error);
    QFETCH(QString, text);
    // The column holds the enum as an int, which is cast back for the calls.
    const auto fileError = QFile::FileError(error);
    QCOMPARE(save ? FileMessages::saveErrorText(fileName, fileError) : FileMessages::loadErrorText(fileName, fileError),
             text);
    // The code line shows the enum's numeric value as given.
    QCOMPARE(FileMessages::codeText(fileError), QStringLiteral("Code: %1").arg(error));
    // The filter text is fixed, down to the space before the star.
    QCOMPARE(FileMessages::documentFilter(), QStringLiteral("Velka Network ( *.vlk)"));
}

void TestWindowCommands::saveOfUntitledAsksForName()
{
    QPointer<VelkaWindow> window = shownWindow();
    VelkaMenuBar *bar = menuBarOf(*window);
    QAction *saveEntry = menuEntry(bar->fileMenu(), QStringLiteral("&Save"));
    QVERIFY(saveEntry && saveEntry->isEnabled());

    // On an untitled document, Save asks for a name through a file dialog made as the window's
    // child.
    saveEntry->trigger();
    auto *dialog = window->findChild<QFileDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // Qt's own dialog rather than the platform's, so findChild can reach it and the test can drive
    // it.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("Untitled.vlk"));
    // While the dialog is up, entries bound to the window, such as Save and Print, are disabled.
    QVERIFY(window->isBlockedByDialog());
    QVERIFY(!saveEntry->isEnabled());
    QVERIFY(!menuEntry(bar->fileMenu(), QStringLiteral("&Print..."))->isEnabled());

    const QString fileName = m_dir.filePath(QStringLiteral("named.vlk"));
    QSignalSpy saved(window->controller(), &QmdDocController::fileSaved);
    dialog->selectFile(fileName);
    // accept() is protected in QFileDialog; called through QDialog it is reachable and still runs
    // the file dialog's override, which takes the selected name.
    static_cast<QDialog *>(dialog)->accept();
    QVERIFY(saved.count() == 1 || saved.wait());
    QCOMPARE(saved.at(0).at(0).toString(), fileName);
    QVERIFY(!window->isBlockedByDialog());
    QVERIFY(saveEntry->isEnabled());
    // The title follows asynchronously; [*] is where Qt places the modified mark.
    QTRY_COMPARE(window->windowTitle(), QStringLiteral("named[*]"));
    // Accepting the dialog also stores its state in the application's settings.
    QVERIFY(applicationSettings().contains(QStringLiteral("SaveAsDialogState")));
    delete window;
}

void TestWindowCommands::recentFilesKeepEachFileOnceNewestFirst()
{
    VelkaWindow window;
    const QString first = m_dir.filePath(QStringLiteral("r0.vlk"));
    QVERIFY(saveAndWait(window, first));
    // Saving again under the same name leaves a single entry.
    QVERIFY(saveAndWait(window, first));
    QCOMPARE(recentFiles(), QStringList{first});

    // r1 to r10 plus r0 make eleven distinct names, and the list keeps ten, newest first, so r0
    // drops out.
    for (int i = 1; i <= 10; ++i)
        QVERIFY(saveAndWait(window, m_dir.filePath(QStringLiteral("r%1.vlk").arg(i))));
    const QStringList files = recentFiles();
    QCOMPARE(files.size(), 10);
    QCOMPARE(files.first(), m_dir.filePath(QStringLiteral("r10.vlk")));
    QVERIFY(!files.contains(first));
}

void TestWindowCommands::saveErrorNamesFileAndCode()
{
    // A plain file where the folder should be: no one may write there, not
    // even the administrator.
    const QString notAFolder = m_dir.filePath(QStringLiteral("plain"));
    // A file named plain makes plain/x.vlk a path whose folder cannot be made.
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    QPointer<VelkaWindow> window = shownWindow();
    // The document is modified first, so the failed save can be seen to leave it unclean.
    QVERIFY(setTempo(*window, 100));
    QSignalSpy failed(window->controller(), &QmdDocController::fileSaveError);
    window->controller()->requestSave(notAFolder + QStringLiteral("/x.vlk"));
    QVERIFY(failed.count() == 1 || failed.wait());
    QMessageBox *box = nullptr;
    // The box comes up after the error signal is handled, so its lookup is polled.
    QTRY_VERIFY((box = window->findChild<QMessageBox *>()) && box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->windowTitle(), QStringLiteral("Velka"));
    QCOMPARE(box->text(), QStringLiteral("The network could not be saved as “x.vlk”. You may not have permission."));
    // The reason the controller found stands above the code.
    QVERIFY(!window->controller()->fileErrorString().isEmpty());
    // The informative text is the controller's error string, a newline, then the code carried as
    // the fileSaveError signal's second argument.
    QCOMPARE(box->informativeText(),
             window->controller()->fileErrorString()
                 + QStringLiteral("\nCode: %1").arg(int(failed.at(0).at(1).value<QFile::FileError>())));
    QVERIFY(!window->controller()->isAtCleanState());
    // A plain save that fails does not set close-after-save.
    QVERIFY(!window->closeAfterSave());
    clickButton(box, QMessageBox::Ok);
    QVERIFY(window);
    delete window;
}

void TestWindowCommands::closeAsksAboutChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // Cancel and Discard act straight from the box; Save on an untitled document asks for a name,
    // and the test cancels that dialog.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true;
    QTest::newRow("save, then cancel the name") << int(QMessageBox::Save) << false;
}

void TestWindowCommands::closeAsksAboutChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);

    QPointer<VelkaWindow> window = shownWindow();
    QVERIFY(setTempo(*window, 101));
    QString question;
    // The handler is registered before close(), since the box comes up during the close.
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        question = box->text();
        QVERIFY(window->isBlockedByDialog());
        clickButton(box, QMessageBox::StandardButton(answer));
    });
    window->close();
    QCOMPARE(question, QStringLiteral("Do you want to save the changes you made to the network “Untitled”?"));
    if (answer == QMessageBox::Save) {
        auto *dialog = window->findChild<QFileDialog *>();
        QVERIFY(dialog);
        // While the name dialog is up, the window is marked to close once saved; rejecting the
        // dialog clears that mark.
        QVERIFY(window->closeAfterSave());
        dialog->reject();
        settle();
        QVERIFY(!window->closeAfterSave());
    }
    if (closes)
        QTRY_VERIFY(window.isNull());
    settle();
    if (!closes) {
        QVERIFY(window);
        // A kept window still holds the unsaved tempo and is no longer blocked.
        QVERIFY(!window->controller()->isAtCleanState());
        QCOMPARE(window->controller()->data(TempoKey).toInt(), 101);
        QVERIFY(!window->isBlockedByDialog());
        delete window;
    }
}

void TestWindowCommands::saveOfNamedDocumentClosesAfterSave()
{
    QPointer<VelkaWindow> window = shownWindow();
    const QString fileName = m_dir.filePath(QStringLiteral("closing.vlk"));
    QVERIFY(saveAndWait(*window, fileName));
    QVERIFY(setTempo(*window, 102));
    // Save on a named document writes without asking for a name, then closes the window.
    answerWhenShown<QMessageBox>([](QMessageBox *box) { clickButton(box, QMessageBox::Save); });
    window->close();
    // The window still exists right after close(); it goes only once the save has completed.
    QVERIFY(window);
    QTRY_VERIFY(window.isNull());

    // What was saved is the changed document.
    VelkaWindow reader;
    QSignalSpy loaded(reader.controller(), &QmdDocController::fileLoaded);
    reader.controller()->requestLoad(fileName);
    QVERIFY(loaded.count() == 1 || loaded.wait());
    QCOMPARE(reader.controller()->data(TempoKey).toInt(), 102);
}

void TestWindowCommands::loadErrorKeepsLastWindow()
{
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.vlk"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An unfinished plist, so the file opens but cannot be read as a document.
    file.write("<plist><dict><key>Tempo");
    file.close();

    // The only window stays, untitled and unchanged.
    QPointer<VelkaWindow> only = shownWindow();
    QString text;
    QString detail;
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        detail = box->informativeText();
        // This box is application-modal, while the other boxes checked in these tests are
        // window-modal.
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        clickButton(box, QMessageBox::Ok);
    });
    QSignalSpy failed(only->controller(), &QmdDocController::fileLoadError);
    only->controller()->requestLoad(damaged);
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY(text.startsWith(QStringLiteral("The network “damaged.vlk” could not be opened.")));
    // A damaged file says what is wrong with it, not only a code.
    QVERIFY(!only->controller()->fileErrorString().isEmpty());
    // Same form as the save error: the controller's reason, a newline, then the code carried by
    // fileLoadError.
    QCOMPARE(detail, only->controller()->fileErrorString()
                         + QStringLiteral("\nCode: %1").arg(int(failed.at(0).at(1).value<QFile::FileError>())));
    settle();
    QVERIFY(only);
    QVERIFY(only->isVisible());
    // The only window is kept, untitled, as if the load had not been tried.
    QCOMPARE(only->windowTitle(), QStringLiteral("Untitled"));

    // With another window open, the one that failed goes.
    QPointer<VelkaWindow> failing = shownWindow();
    answerWhenShown<QMessageBox>([](QMessageBox *box) { clickButton(box, QMessageBox::Ok); });
    failing->controller()->requestLoad(damaged);
    // With a second window open, the one whose load failed is destroyed.
    QTRY_VERIFY(failing.isNull());
    QVERIFY(only);
    delete only;
}

void TestWindowCommands::otherFilesNameTheirReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // A text file and a picture get the same reason line.
    QTest::newRow("text file") << QStringLiteral("notes.txt") << QStringLiteral("This is not a Velka document.");
    QTest::newRow("picture") << QStringLiteral("photo.png") << QStringLiteral("This is not a Velka document.");
    // A .vlk cut short gets a parse reason that names the line, so only its start is compared.
    QTest::newRow("truncated document") << QStringLiteral("cut.vlk")
                                        << QStringLiteral("The file is not well-formed at line ");
}

void TestWindowCommands::otherFilesNameTheirReason()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString fileName = m_dir.filePath(name);
    if (name.endsWith(QLatin1String(".png"))) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(fileName));
    } else if (name.endsWith(QLatin1String(".vlk"))) {
        VelkaWindow source;
        QVERIFY(setTempo(source, 125));
        QVERIFY(saveAndWait(source, fileName));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Halving a saved document's size cuts it in the middle of its contents.
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Shopping list\n- milk\n- bread\n");
    }

    QPointer<VelkaWindow> window = shownWindow();
    QString text;
    QString detail;
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        detail = box->informativeText();
        clickButton(box, QMessageBox::Ok);
    });
    window->controller()->requestLoad(fileName);
    QTRY_VERIFY(!text.isEmpty());
    // A file anyone may read is not a question of permission.
    QCOMPARE(text, QStringLiteral("The network “%1” could not be opened.").arg(name));
    QVERIFY2(detail.startsWith(reason), qPrintable(detail));
    // Every row ends with the ReadError code, whatever the reason text.
    QVERIFY2(detail.endsWith(QStringLiteral("\nCode: %1").arg(int(QFile::ReadError))), qPrintable(detail));
    settle();
    delete window;
}

void TestWindowCommands::loadSetsSelectionToolWithoutUndo()
{
    const QString fileName = m_dir.filePath(QStringLiteral("tool3.vlk"));
    {
        VelkaWindow writer;
        // Tool 3 is saved without an undo step, so the written file carries it.
        writer.controller()->requestSetData(ToolKey, 3, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
        QVERIFY(saveAndWait(writer, fileName));
    }
    VelkaWindow window;
    QSignalSpy loaded(window.controller(), &QmdDocController::fileLoaded);
    window.controller()->requestLoad(fileName);
    QVERIFY(loaded.count() == 1 || loaded.wait());
    // Loading puts the tool back to 0, the selection tool, whatever value the file held.
    QTRY_COMPARE(window.controller()->data(ToolKey).toInt(), 0);
    settle();
    // That reset adds no undo step and leaves the loaded document clean.
    QVERIFY(!window.controller()->canUndo());
    QVERIFY(window.controller()->isAtCleanState());
    QCOMPARE(recentFiles().value(0), fileName);
}

void TestWindowCommands::loadWarningsAreShown_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short value") << QByteArray("many") << QStringLiteral("\"many\"");
    // One bad value of a whole line's length is quoted in part, not across
    // the screen.
    const QByteArray wide(2000, 'w');
    // The 2000-character value is expected to be quoted as its first 80 characters followed by an
    // ellipsis.
    QTest::newRow("long value") << wide << QStringLiteral("\"%1…\"").arg(QString::fromLatin1(wide.left(80)));
}

void TestWindowCommands::loadWarningsAreShown()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    const QString fileName = m_dir.filePath(QStringLiteral("warned.vlk"));
    {
        VelkaWindow writer;
        QVERIFY(setTempo(writer, 103));
        QVERIFY(saveAndWait(writer, fileName));
    }
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray contents = file.readAll();
    file.close();
    // Inserts an entry named Odd right after the first <dict> tag, which is six characters long,
    // giving '<dict><key>Odd</key><integer>many</integer>…' for the first row.
    const int dict = contents.indexOf("<dict>");
    QVERIFY(dict > 0);
    contents.insert(dict + 6, "<key>Odd</key><integer>" + value + "</integer>");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();

    QPointer<VelkaWindow> window = shownWindow();
    window->controller()->requestLoad(fileName);
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = window->findChild<QMessageBox *>()) && box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY2(box->text().contains(QStringLiteral("“warned.vlk”")), qPrintable(box->text()));
    QVERIFY2(box->informativeText().contains(shown), qPrintable(box->informativeText()));
    // The whole detail stays under 200 characters, even for the 2000-character value.
    QVERIFY2(box->informativeText().size() < 200, qPrintable(box->informativeText()));
    // The load still goes through: the saved tempo 103 is read despite the odd entry.
    QCOMPARE(window->controller()->data(TempoKey).toInt(), 103);
    clickButton(box, QMessageBox::Ok);
    delete window;
}

void TestWindowCommands::replacedCharactersAreShown()
{
    QPointer<VelkaWindow> window = shownWindow();
    // \x07 is a control character that the box says the file cannot hold; the save replaces it and
    // warns, naming the Author key.
    window->controller()->requestSetData(QStringLiteral("Author"), QStringLiteral("bell\x07"), QmdIndex(),
                                         QmdRequestOptions(QStringLiteral("Author")));
    QVERIFY(saveAndWait(*window, m_dir.filePath(QStringLiteral("replaced.vlk"))));
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = window->findChild<QMessageBox *>()) && box->isVisible());
    QCOMPARE(box->text(),
             QStringLiteral("The network was saved as “replaced.vlk”, but characters it cannot hold were replaced."));
    QVERIFY2(box->informativeText().contains(QStringLiteral("Author")), qPrintable(box->informativeText()));
    clickButton(box, QMessageBox::Ok);
    delete window;
}

void TestWindowCommands::printWritesPdf()
{
    VelkaWindow window;
    window.controller()->requestAddNode(QmdVelka::TickPos(0, 0));
    settle();
    const QString pdf = m_dir.filePath(QStringLiteral("network.pdf"));
    window.printer()->setOutputFormat(QPrinter::PdfFormat);
    window.printer()->setOutputFileName(pdf);
    // onPrintAccepted is called directly, skipping the print dialog, with the printer set to write
    // a PDF.
    window.onPrintAccepted();
    QVERIFY(QFileInfo(pdf).size() > 0);
    // A print that succeeds raises no message box.
    QVERIFY(!window.findChild<QMessageBox *>());
}

void TestWindowCommands::failedPrintWarnsAndEndsBlock()
{
    QPointer<VelkaWindow> window = shownWindow();
    window->printer()->setOutputFormat(QPrinter::PdfFormat);
    // A PDF path under folders that don't exist, so writing to it fails.
    window->printer()->setOutputFileName(m_dir.filePath(QStringLiteral("missing/folder/network.pdf")));
    window->print();
    auto *dialog = window->findChild<QPrintDialog *>();
    QVERIFY(dialog);
    QVERIFY(window->isBlockedByDialog());
    // The dialog hands its choice to the printer when accepted; keep the
    // output file the test chose.
    dialog->printer()->setOutputFileName(m_dir.filePath(QStringLiteral("missing/folder/network.pdf")));
    // Ends the dialog as accepted through the meta-object, so the window goes on to print.
    QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = window->findChild<QMessageBox *>()) && box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("The network could not be printed."));
    // The window is unblocked even though printing failed.
    QTRY_VERIFY(!window->isBlockedByDialog());
    clickButton(box, QMessageBox::Ok);
    delete window;
}

void TestWindowCommands::undoPastSaveAsks()
{
    QPointer<VelkaWindow> window = shownWindow();
    QmdVelkaController *controller = window->controller();
    QVERIFY(setTempo(*window, 110));
    QVERIFY(setTempo(*window, 111));
    // Saved at 111, with 110 and 111 as two steps on the undo stack.
    QVERIFY(saveAndWait(*window, m_dir.filePath(QStringLiteral("undo.vlk"))));

    // Escape keeps the saved state.
    QString informative;
    QStringList buttons;
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        // The box's text is only Warning; the explanation is in the informative text.
        QCOMPARE(box->text(), QStringLiteral("Warning"));
        informative = box->informativeText();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    window->undo();
    settle();
    QVERIFY(informative.startsWith(QStringLiteral("You are about to undo past the last point")));
    buttons.sort();
    // Sorted, so the comparison doesn't depend on the order in which the box lays out its buttons.
    QCOMPARE(buttons, (QStringList{"&Don't Undo", "&Undo"}));
    // Escape chose Don't Undo: the tempo is still the saved 111.
    QCOMPARE(controller->data(TempoKey).toInt(), 111);
    QVERIFY(!window->isBlockedByDialog());

    // "&Undo" undoes.
    answerWhenShown<QMessageBox>([](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("&Undo"))
                button->click();
        }
    });
    window->undo();
    // Undoing past the save goes through once the Undo button is clicked.
    QTRY_COMPARE(controller->data(TempoKey).toInt(), 110);

    // In a modified document nothing is asked, even when the step reaches
    // the saved state.
    window->undo();
    // 120 is the tempo the window had before the first step; at 110 the document is already
    // modified, so no box is shown.
    QTRY_COMPARE(controller->data(TempoKey).toInt(), 120);
    QVERIFY(!shownTopLevel<QMessageBox>());
    delete window;
}

void TestWindowCommands::cutMakesOneDeleteStep()
{
    VelkaWindow window;
    QmdVelkaController *controller = window.controller();
    controller->requestAddNode(QmdVelka::TickPos(0, 0));
    // A second node at another position, so two elements exist.
    controller->requestAddNode(QmdVelka::TickPos(665280, 0));
    QTRY_COMPARE(controller->ids(controller->findElementsIndex()).size(), 2);
    settle();
    // The clipboard is emptied, so an earlier test's copy can't satisfy the elements check below.
    QGuiApplication::clipboard()->clear();

    // Nothing selected: nothing happens.
    window.scene()->clearSelection();
    QVERIFY(window.selectedElements().isEmpty());
    const QString undoBefore = controller->undoText();
    window.cut();
    settle();
    // A cut with nothing selected leaves the undo text and the clipboard as they were.
    QCOMPARE(controller->undoText(), undoBefore);
    QVERIFY(!clipboardHoldsElements());

    window.selectAll();
    QCOMPARE(window.selectedElements().size(), 2);
    window.cut();
    // Cutting two nodes makes one Delete step and puts elements on the clipboard.
    QTRY_COMPARE(controller->undoText(), QStringLiteral("Delete"));
    QVERIFY(clipboardHoldsElements());
    QTRY_COMPARE(controller->ids(controller->findElementsIndex()).size(), 0);
    controller->requestUndo();
    // One undo restores the state before the cut, which shows the cut was a single step.
    QTRY_COMPARE(controller->undoText(), undoBefore);
}

void TestWindowCommands::zoomIsClampedWithoutUndo()
{
    VelkaWindow window;
    QmdVelkaController *controller = window.controller();
    QVERIFY(setTempo(window, 130));
    // The Tempo step is on top of the undo stack, and zooming must not change that.
    const QString undoText = controller->undoText();

    controller->requestSetData(ZoomScaleKey, 6.0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 6.0);
    window.zoomIn();
    // From 6.0, one zoom-in stops at the 8.0 limit, after which zooming in is disabled.
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 8.0);
    QVERIFY(!window.canZoomIn());

    controller->requestSetData(ZoomScaleKey, 0.3, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 0.3);
    window.zoomOut();
    // From 0.3, one zoom-out stops at the 0.25 limit.
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 0.25);
    QVERIFY(!window.canZoomOut());
    window.zoomActualSize();
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 1.0);

    QCOMPARE(controller->undoText(), undoText);
    // The zoom changes made no undo step and left nothing to redo.
    QVERIFY(!controller->canRedo());
}

void TestWindowCommands::menuTextsAndShortcuts()
{
    VelkaWindow window;
    VelkaMenuBar *bar = menuBarOf(window);
    QVERIFY(bar);
    QStringList titles;
    for (QAction *menu : bar->actions())
        titles << menu->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "&Control", "&Tool", "&Help"}));

    // The platform's bindings first; the keys a Linux user expects where the
    // platform gives none.
    const auto orElse = [](QKeySequence::StandardKey key, const QKeySequence &fallback) {
        // Only the platform's first binding counts; when it has none, the Linux key given as the
        // fallback is expected.
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(key).mid(0, 1);
        return bindings.isEmpty() ? QList<QKeySequence>{fallback} : bindings;
    };
    const QList<QKeySequence> saveAsKeys = orElse(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    const QList<QKeySequence> exitKeys = orElse(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QList<QKeySequence> zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    // Ctrl+= is added when the platform's ZoomIn bindings lack it, so Zoom In takes that key on
    // every platform.
    if (!zoomInKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        zoomInKeys << QKeySequence(Qt::CTRL | Qt::Key_Equal);

    const struct
    {
        QMenu *menu;
        QString text;
        QList<QKeySequence> shortcuts;
    } entries[] = {
        {bar->fileMenu(), "&New", QKeySequence::keyBindings(QKeySequence::New).mid(0, 1)},
        {bar->fileMenu(), "Save &As...", saveAsKeys},
        {bar->fileMenu(), "Page Set&up...", {QKeySequence(QStringLiteral("Shift+Ctrl+P"))}},
        {bar->fileMenu(), "E&xit", exitKeys},
        {bar->editMenu(), "&Delete", QKeySequence::keyBindings(QKeySequence::Delete).mid(0, 1)},
        {bar->editMenu(), "Pr&eferences...", {}},
        {bar->viewMenu(), "Actual Size", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {bar->viewMenu(), "Zoom &In", zoomInKeys},
        {bar->viewMenu(), "Zoom &Out", QKeySequence::keyBindings(QKeySequence::ZoomOut).mid(0, 1)},
        {bar->viewMenu(), "Hide &Grid", {QKeySequence(Qt::CTRL | Qt::Key_Apostrophe)}},
        {bar->viewMenu(), "Turn &Snap to Grid Off", {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Apostrophe)}},
        {bar->controlMenu(), "Play", {QKeySequence(Qt::Key_Space)}},
        {bar->controlMenu(), "Go to &Start", {QKeySequence(Qt::CTRL | Qt::Key_Left)}},
        {bar->toolMenu(), "   &Selection", {QKeySequence(Qt::CTRL | Qt::Key_1)}},
        {bar->toolMenu(), "   &Node && Edge", {QKeySequence(Qt::CTRL | Qt::Key_3)}},
        {bar->helpMenu(), "Velka &Manual", {}},
        {bar->helpMenu(), "&About Velka", {}},
    };
    for (const auto &entry : entries) {
        QAction *action = menuEntry(entry.menu, entry.text);
        QVERIFY2(action, qPrintable(entry.text));
        // The shortcuts must match exactly and in order; an entry with an empty list must have
        // none.
        QCOMPARE(action->shortcuts(), entry.shortcuts);
    }
    // General and Elements are in the Tool menu but disabled.
    QVERIFY(!menuEntry(bar->toolMenu(), QStringLiteral("General"))->isEnabled());
    QVERIFY(!menuEntry(bar->toolMenu(), QStringLiteral("Elements"))->isEnabled());

    // Each menu gives a mnemonic to one entry only, and the bar to one menu.
    QList<QList<QAction *>> menus{bar->actions()};
    for (QAction *title : bar->actions())
        menus << title->menu()->actions();
    for (const QList<QAction *> &menu : std::as_const(menus)) {
        QList<QKeySequence> mnemonics;
        for (const QAction *entry : menu) {
            // QKeySequence::mnemonic gives Alt plus the letter after a single &; entries without
            // one are skipped.
            const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
            if (mnemonic.isEmpty())
                continue;
            QVERIFY2(!mnemonics.contains(mnemonic), qPrintable(entry->text()));
            mnemonics << mnemonic;
        }
    }
}

// Where the manual names a menu entry, it gives the key the entry answers to,
// as the menu shows it: for a platform's standard key, as the menu of one
// desktop or another shows it (Close is Ctrl+W on Linux desktops, Ctrl+F4
// offscreen).
void TestWindowCommands::manualNamesEveryMenuKey()
{
    const QStringList items = manualMenuItems();
    // More than ten items shows that the menus section was found and read.
    QVERIFY(items.size() > 10);
    VelkaWindow window;
    QStringList missing;
    int entries = 0;
    for (QAction *title : menuBarOf(window)->actions()) {
        for (QAction *entry : title->menu()->actions()) {
            // Only entries that have a key need to be named with it in the manual.
            if (entry->shortcuts().isEmpty())
                continue;
            ++entries;
            // "&Node && Edge" shows as "Node & Edge".
            const QString name = entry->text().replace(QLatin1String("&&"), QLatin1String("\x1")).remove(QLatin1Char('&'))
                                     .replace(QLatin1Char('\x1'), QLatin1Char('&')).trimmed();
            // The manual names an entry in bold, so its item must contain **name**.
            const QString mark = QStringLiteral("**%1**").arg(name);
            const auto item = std::find_if(items.cbegin(), items.cend(),
                                           [&mark](const QString &text) { return text.contains(mark); });
            if (item == items.cend()) {
                missing << name;
                continue;
            }
            for (const QKeySequence &key : entry->shortcuts()) {
                const QStringList texts = keyTexts(key);
                // Each of the entry's keys must appear in that item in at least one of its texts.
                if (std::none_of(texts.cbegin(), texts.cend(), [&item](const QString &text) { return item->contains(text); }))
                    missing << name + QStringLiteral(": ") + texts.join(QStringLiteral(" or "));
            }
        }
    }
    // More than twenty entries with keys, so the check can't pass on an empty bar.
    QVERIFY(entries > 20);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the manual: ") + missing.join(QStringLiteral(", "))));
}

void TestWindowCommands::undoEntryNamesStep()
{
    VelkaWindow window;
    VelkaMenuBar *bar = menuBarOf(window);
    QmdVelkaController *controller = window.controller();
    controller->requestAddNode(QmdVelka::TickPos(0, 0));
    settle();
    window.selectAll();
    window.del();
    // The first Edit entry is Undo, named after the step it undoes.
    QTRY_COMPARE(bar->editMenu()->actions().at(0)->text(), QStringLiteral("&Undo Delete"));
    QVERIFY(bar->editMenu()->actions().at(0)->isEnabled());
    bar->editMenu()->actions().at(0)->trigger();
    // After the undo, the second entry offers to redo the same step.
    QTRY_COMPARE(bar->editMenu()->actions().at(1)->text(), QStringLiteral("&Redo Delete"));
    QVERIFY(bar->editMenu()->actions().at(1)->isEnabled());
}

void TestWindowCommands::dialogDisablesWindowEntries()
{
    QPointer<VelkaWindow> window = shownWindow();
    VelkaMenuBar *bar = menuBarOf(*window);
    // Entries that act on the window, plus the Edit, Control and Tool menus as whole titles.
    const QList<QAction *> windowEntries{
        menuEntry(bar->fileMenu(), QStringLiteral("&Close")), menuEntry(bar->fileMenu(), QStringLiteral("&Save")),
        menuEntry(bar->fileMenu(), QStringLiteral("Save &As...")),
        menuEntry(bar->fileMenu(), QStringLiteral("&Print...")),
        menuEntry(bar->viewMenu(), QStringLiteral("Actual Size")),
        menuEntry(bar->viewMenu(), QStringLiteral("Zoom &In")),
        menuEntry(bar->controlMenu(), QStringLiteral("Play")),
        menuEntry(bar->toolMenu(), QStringLiteral("   &Zoom")), bar->editMenu()->menuAction(),
        bar->controlMenu()->menuAction(), bar->toolMenu()->menuAction()};
    QVERIFY(!windowEntries.contains(nullptr));
    for (QAction *action : windowEntries)
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));

    // Page setup opens a dialog as the window's child, and while it is up each entry above is
    // disabled.
    window->pageSetup();
    auto *dialog = window->findChild<QPageSetupDialog *>();
    QVERIFY(dialog);
    for (QAction *action : windowEntries)
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    // New and About don't act on this window and stay enabled.
    QVERIFY(menuEntry(bar->fileMenu(), QStringLiteral("&New"))->isEnabled());
    QVERIFY(menuEntry(bar->helpMenu(), QStringLiteral("&About Velka"))->isEnabled());

    dialog->reject();
    settle();
    // Rejecting the dialog enables them all again.
    for (QAction *action : windowEntries)
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    delete window;
}

void TestWindowCommands::reattachingConnectsOnce()
{
    QPointer<VelkaWindow> window = shownWindow();
    VelkaMenuBar *bar = menuBarOf(*window);
    QmdVelkaController *controller = window->controller();
    const QString fileName = m_dir.filePath(QStringLiteral("counted.vlk"));
    QVERIFY(saveAndWait(*window, fileName));

    // Twenty page-setup dialogs and five loads come first; afterwards each command below must act
    // once, not once per time it was set up.
    for (int i = 0; i < 20; ++i) {
        window->pageSetup();
        window->findChild<QPageSetupDialog *>()->reject();
        settle();
    }
    for (int i = 0; i < 5; ++i) {
        QSignalSpy reset(controller, &QmdController::modelReset);
        controller->requestLoad(fileName);
        QVERIFY(reset.count() > 0 || reset.wait());
    }
    settle();

    QSignalSpy saved(controller, &QmdDocController::fileSaved);
    menuEntry(bar->fileMenu(), QStringLiteral("&Save"))->trigger();
    QVERIFY(saved.count() == 1 || saved.wait());
    settle();
    QCOMPARE(saved.count(), 1);

    QVERIFY(setTempo(*window, 140));
    QVERIFY(setTempo(*window, 141));
    bar->editMenu()->actions().at(0)->trigger();
    QTRY_COMPARE(controller->data(TempoKey).toInt(), 140);
    settle();
    // Still 140 after settling: one undo ran, not several.
    QCOMPARE(controller->data(TempoKey).toInt(), 140);

    QSignalSpy playback(controller, &QmdVelkaController::playbackStateChanged);
    menuEntry(bar->controlMenu(), QStringLiteral("Play"))->trigger();
    QTRY_VERIFY(controller->sync() && controller->sync()->isPlaying());
    settle();
    QCOMPARE(playback.count(), 1);
    // While playing, the Control menu offers Pause.
    QTRY_COMPARE(menuEntry(bar->controlMenu(), QStringLiteral("Pause")) != nullptr, true);
    controller->requestPause();

    QSignalSpy tool(controller,
                    qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged));
    menuEntry(bar->toolMenu(), QStringLiteral("   &Voice Group"))->trigger();
    QTRY_COMPARE(controller->data(ToolKey).toInt(), 3);
    settle();
    int toolChanges = 0;
    // Counts the itemsChanged signals whose key list, the second argument, holds Tool; one tool
    // choice must give exactly one.
    for (const QList<QVariant> &change : std::as_const(tool))
        toolChanges += change.at(1).toStringList().contains(ToolKey);
    QCOMPARE(toolChanges, 1);
    QVERIFY(menuEntry(bar->toolMenu(), QStringLiteral("   &Voice Group"))->isChecked());
    delete window;
}

void TestWindowCommands::unknownToolFallsBack()
{
    VelkaWindow window;
    VelkaMenuBar *bar = menuBarOf(window);
    const QString undoText = window.controller()->undoText();
    // 7 names no tool: the value falls back to 0 without an undo step, and the Selection entry is
    // checked.
    window.controller()->requestSetData(ToolKey, 7, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    QTRY_COMPARE(window.controller()->data(ToolKey).toInt(), 0);
    settle();
    QCOMPARE(window.controller()->data(ToolKey).toInt(), 0);
    QVERIFY(menuEntry(bar->toolMenu(), QStringLiteral("   &Selection"))->isChecked());
    QCOMPARE(window.controller()->undoText(), undoText);
}

void TestWindowCommands::openRecentMenu()
{
    VelkaWindow window;
    VelkaMenuBar *bar = menuBarOf(window);
    QMenu *menu = bar->openRecentMenu();

    // No existing file: a lone disabled "&Clear Menu".
    {
        QSettings settings = applicationSettings();
        // A file that doesn't exist is left out of the menu, leaving only Clear Menu, disabled.
        RecentFiles::add(&settings, m_dir.filePath(QStringLiteral("gone.vlk")));
    }
    bar->updateOpenRecentMenu();
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("&Clear Menu"));
    QVERIFY(!menu->actions().at(0)->isEnabled());

    QDir(m_dir.path()).mkpath(QStringLiteral("a"));
    QDir(m_dir.path()).mkpath(QStringLiteral("b"));
    // Three existing files are added in this order, so solo is newest and shown first.
    for (const QString &name : {QStringLiteral("a/net.vlk"), QStringLiteral("b/net.vlk"), QStringLiteral("solo.vlk")}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QSettings settings = applicationSettings();
        RecentFiles::add(&settings, file.fileName());
    }
    bar->updateOpenRecentMenu();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // The two net files share a name and are told apart by their folder after a dash; a separator
    // comes before Clear Menu.
    QCOMPARE(texts, QStringList({"solo", "net — b", "net — a", "|", "&Clear Menu"}));
    QCOMPARE(menu->actions().at(1)->data().toString(), m_dir.filePath(QStringLiteral("b/net.vlk")));
    QVERIFY(menu->actions().last()->isEnabled());

    menu->actions().last()->trigger();
    // Clear Menu empties the stored list.
    QVERIFY(recentFiles().isEmpty());
}

void TestWindowCommands::deleteEntryDeletesInFocusedLineEdit()
{
    QPointer<VelkaWindow> window = shownWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->controller()->requestAddNode(QmdVelka::TickPos(0, 0));
    settle();
    window->selectAll();
    QCOMPARE(window->selectedElements().size(), 1);

    auto *field = new QLineEdit(QStringLiteral("author name"));
    // A line edit put into the dock takes the focus while the node stays selected on the canvas.
    window->inspectorDock()->setWidget(field);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // Selects the first seven characters, 'author ', so Delete leaves 'name'.
    field->setSelection(0, 7);

    VelkaMenuBar *bar = menuBarOf(*window);
    menuEntry(bar->editMenu(), QStringLiteral("&Delete"))->trigger();
    QCOMPARE(field->text(), QStringLiteral("name"));
    settle();
    QCOMPARE(window->selectedElements().size(), 1);
    // Delete went to the field: the node stays selected, and the last undo step is still the Node
    // addition.
    QCOMPARE(window->controller()->undoText(), QStringLiteral("Node"));
    delete window;
}

void TestWindowCommands::editEntriesReachFocusedTextFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");

    const QString all = QStringLiteral("Select A&ll");
    const QString cut = QStringLiteral("Cu&t");
    const QString del = QStringLiteral("&Delete");
    const QString paste = QStringLiteral("&Paste");
    const QString kept = QStringLiteral("kept");
    const QString tempo = QStringLiteral("tempo");
    const QString combo = QStringLiteral("combo");
    const QString comments = QStringLiteral("comments");
    // Each row gives the field, the Edit entries triggered in order, the clipboard before, then
    // the field's text and the clipboard after. Delete empties the field and leaves the clipboard
    // alone; Cut moves the field's text there, such as 121 from the tempo box.
    QTest::newRow("tempo, delete") << tempo << QStringList{all, del} << kept << QString() << kept;
    QTest::newRow("tempo, cut") << tempo << QStringList{all, cut} << kept << QString() << QStringLiteral("121");
    // Pasting 95 into the tempo box shows 95 and leaves the clipboard as it was.
    QTest::newRow("tempo, paste") << tempo << QStringList{all, paste} << QStringLiteral("95")
                                  << QStringLiteral("95") << QStringLiteral("95");
    QTest::newRow("combo, delete") << combo << QStringList{all, del} << kept << QString() << kept;
    QTest::newRow("combo, cut") << combo << QStringList{all, cut} << kept << QString() << QStringLiteral("combo text");
    QTest::newRow("combo, paste") << combo << QStringList{all, paste} << kept << kept << kept;
    QTest::newRow("comments, delete") << comments << QStringList{all, del} << kept << QString() << kept;
    QTest::newRow("comments, cut") << comments << QStringList{all, cut} << kept << QString()
                                   << QStringLiteral("comment text");
    QTest::newRow("comments, paste") << comments << QStringList{all, paste} << kept << kept << kept;
}

void TestWindowCommands::editEntriesReachFocusedTextFields()
{
    QFETCH(QString, field);
    QFETCH(QStringList, entries);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);

    QPointer<VelkaWindow> window = shownWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(setTempo(*window, 121));
    window->controller()->requestAddNode(QmdVelka::TickPos(0, 0));
    settle();
    window->selectAll();
    QCOMPARE(window->selectedElements().size(), 1);
    // The clipboard is seeded for each row, so paste and the check afterwards use a known value.
    QGuiApplication::clipboard()->setText(clipboardBefore);

    QWidget *focus = nullptr;
    std::function<QString()> fieldText;
    if (field == QLatin1String("combo")) {
        auto *box = new QComboBox;
        box->setEditable(true);
        // An editable combo box with known text replaces the dock's widget.
        box->setEditText(QStringLiteral("combo text"));
        window->inspectorDock()->setWidget(box);
        focus = box;
        fieldText = [box] { return box->lineEdit()->text(); };
    } else if (field == QLatin1String("comments")) {
        auto *comments = window->findChild<QPlainTextEdit *>(QStringLiteral("commentsEdit"));
        QVERIFY(comments);
        // The comments field is found in the window by its object name and given known text.
        comments->setPlainText(QStringLiteral("comment text"));
        focus = comments;
        fieldText = [comments] { return comments->toPlainText(); };
    } else {
        auto *tempo = window->findChild<QSpinBox *>(QStringLiteral("tempoSpinBox"));
        QVERIFY(tempo);
        QCOMPARE(tempo->text(), QStringLiteral("121"));
        focus = tempo;
        fieldText = [tempo] { return tempo->text(); };
    }
    focus->setFocus();
    // Edit entries act on the focused field, so focus must be there before they are triggered.
    QTRY_VERIFY(focus->hasFocus());

    VelkaMenuBar *bar = menuBarOf(*window);
    for (const QString &entry : std::as_const(entries)) {
        QAction *action = menuEntry(bar->editMenu(), entry);
        // Each entry must be enabled while a text field has focus.
        QVERIFY2(action && action->isEnabled(), qPrintable(entry));
        action->trigger();
    }
    QCOMPARE(fieldText(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    settle();
    // The canvas's selection is neither cut nor deleted.
    QCOMPARE(window->selectedElements().size(), 1);
    // The last undo step is still the Node addition.
    QCOMPARE(window->controller()->undoText(), QStringLiteral("Node"));
    delete window;
}

void TestWindowCommands::linuxShortcutsReachTheirCommands()
{
    QPointer<VelkaWindow> window = shownWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QmdVelkaController *controller = window->controller();
    // Zoom starts at 1.0, so a single Ctrl+= shows as 2.0.
    controller->requestSetData(ZoomScaleKey, 1.0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 1.0);
    QWidget *canvas = window->findChild<QGraphicsView *>();
    QVERIFY(canvas);
    canvas->setFocus();
    QTRY_VERIFY(canvas->hasFocus());

    // Ctrl+= reaches Zoom In from the canvas, taking 1.0 to 2.0.
    QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    QTRY_COMPARE(controller->data(ZoomScaleKey).toDouble(), 2.0);

    // Ctrl+Shift+S opens the Save As file dialog.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(window->findChild<QFileDialog *>() && window->findChild<QFileDialog *>()->isVisible());
    window->findChild<QFileDialog *>()->reject();
    settle();

    QAction *exitEntry = menuEntry(menuBarOf(*window)->fileMenu(), QStringLiteral("E&xit"));
    QVERIFY(exitEntry->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    delete window;
}

int main(int argc, char *argv[])
{
    // The platform and the dpi attribute must be set before QApplication is made; the display
    // scale is set later, in initTestCase.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestWindowCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowcommands.moc"
