// The port an instrument plays to, as the user meets it in a document window
// of the running application: its port polling reads fixed port lists, its
// settings live in a temporary folder. A port the user chose stays chosen
// while it is absent, whatever other ports there are.
#include "applicationenvironment.h"
#include "fixedportsbackend.h"
#include "inspector.h"
#include "midiportscombobox.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "velkaapplication.h"
#include "velkawindow.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Ghost = QStringLiteral("ghost:in");
const QString Through = QStringLiteral("Midi Through");
const QString Synth = QStringLiteral("Synth");

QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInstrumentPort : public QObject
{
    Q_OBJECT

public:
    explicit TestInstrumentPort(FixedPortsBackend *backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void cleanup();

    void absentPortStaysChosenAndIsJoinedWhenItAppears();
    void undoingAPortChoiceShowsAndUsesThePortBefore_data();
    void undoingAPortChoiceShowsAndUsesThePortBefore();

private:
    VelkaApplication *app() const { return VelkaApplication::instance(); }
    void setOutputPorts(const QStringList &names);
    // Saves a document whose one instrument plays to `port`, as the program
    // writes it, with no port present while it is written; returns its file.
    QString writeDocument(const QString &name, const QString &port);
    // Opens the file in a window of its own, shown and active, its Instrument
    // page on the first instrument; null when it did not open.
    VelkaWindow *openWindow(const QString &fileName);
    static MidiPortsComboBox *portBox(VelkaWindow *window);
    static QString recordPort(VelkaWindow *window);
    // Saves with the keys, as the user does.
    static void save(VelkaWindow *window);
    // Closes a window whose document is saved.
    static void close(VelkaWindow *window);
    // Chooses the port in the box with the mouse, from its open list.
    static void choosePort(MidiPortsComboBox *box, const QString &name);

    FixedPortsBackend *m_backend;
    QTemporaryDir m_work;
};

void TestInstrumentPort::initTestCase()
{
    QVERIFY(app());
    QVERIFY(m_work.isValid());
    QTRY_COMPARE(app()->windows().size(), 1);
    QTRY_VERIFY(app()->settingsController());
    // Changed, the start-up window stays open beside the documents opened.
    QmdVelkaController *startup = app()->windows().first()->controller();
    startup->requestSetData(QmdVelkaKeys::Tempo, 90, QmdIndex(), QmdRequestOptions(QStringLiteral("Tempo")));
    QTRY_VERIFY(startup->canUndo());
}

void TestInstrumentPort::cleanup()
{
    for (VelkaWindow *window : app()->windows()) {
        if (!window->controller()->fileName().isEmpty())
            close(window);
    }
}

void TestInstrumentPort::setOutputPorts(const QStringList &names)
{
    m_backend->setPorts(MidiDirection::Output, names);
    app()->pollMidiPorts();
    // The lists come back by a queued signal.
    const QSet<QString> expected(names.begin(), names.end());
    QTRY_COMPARE(app()->midiOutputPortNames(), expected);
}

QString TestInstrumentPort::writeDocument(const QString &name, const QString &port)
{
    setOutputPorts({});
    const QString fileName = QDir(m_work.path()).filePath(name);
    VelkaWindow *writer = app()->newDocument();
    QmdVelkaController *controller = writer->controller();
    // The template's instrument, or one of its own where there is no template.
    if (controller->instrumentIds().isEmpty())
        controller->requestAddInstrument();
    if (!QTest::qWaitFor([controller] { return controller->instrumentIds().size() == 1; }))
        return QString();
    controller->requestSetData(QmdVelkaKeys::MidiPort, port, controller->instrumentIndex(controller->instrumentIds().first()),
                               QmdRequestOptions(QStringLiteral("MIDI Port")));
    QSignalSpy saved(controller, &QmdDocController::fileSaved);
    controller->requestSave(fileName);
    if (saved.isEmpty() && !saved.wait())
        return QString();
    close(writer);
    return fileName;
}

VelkaWindow *TestInstrumentPort::openWindow(const QString &fileName)
{
    app()->openDocument(fileName);
    VelkaWindow *opened = nullptr;
    const QDeadlineTimer deadline(5000);
    while (!opened && !deadline.hasExpired()) {
        for (VelkaWindow *window : app()->windows()) {
            if (window->controller()->fileName() == fileName)
                opened = window;
        }
        if (!opened)
            QTest::qWait(10);
    }
    if (!opened)
        return nullptr;
    opened->activateWindow();
    if (!QTest::qWaitForWindowActive(opened))
        return nullptr;
    auto *inspector = qobject_cast<Inspector *>(opened->inspectorDock()->widget());
    QTest::mouseClick(inspector->findChild<QPushButton *>(QStringLiteral("instrumentButton")), Qt::LeftButton);
    // The instruments follow the document through the event loop.
    QTest::qWait(200);
    return opened;
}

MidiPortsComboBox *TestInstrumentPort::portBox(VelkaWindow *window)
{
    return window->inspectorDock()->widget()->findChild<MidiPortsComboBox *>(QStringLiteral("midiPortsComboBox"));
}

QString TestInstrumentPort::recordPort(VelkaWindow *window)
{
    QmdVelkaController *controller = window->controller();
    return controller->instrumentData(controller->instrumentIds().value(0), QmdVelkaKeys::MidiPort).toString();
}

void TestInstrumentPort::save(VelkaWindow *window)
{
    QSignalSpy saved(window->controller(), &QmdDocController::fileSaved);
    QTest::keySequence(window->windowHandle(), QKeySequence(QKeySequence::Save));
    QVERIFY(!saved.isEmpty() || saved.wait());
}

void TestInstrumentPort::close(VelkaWindow *window)
{
    QPointer<VelkaWindow> closing(window);
    window->close();
    QTRY_VERIFY(!closing);
}

void TestInstrumentPort::choosePort(MidiPortsComboBox *box, const QString &name)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView *list = box->view();
    QTRY_VERIFY(list->isVisible());
    // The open list takes no click within a double-click of its opening.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const int row = box->findData(name);
    QVERIFY(row >= 0);
    const QRect item = list->visualRect(list->model()->index(row, 0));
    QTest::mouseMove(list->viewport(), item.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    QTRY_VERIFY(!list->isVisible());
}

// A document opened while its port's program is not running and other ports
// are there: the document keeps its port, unchanged by a save, and plays to
// it as soon as it appears.
void TestInstrumentPort::absentPortStaysChosenAndIsJoinedWhenItAppears()
{
    const QString fileName = writeDocument(QStringLiteral("ghost.vlk"), Ghost);
    QVERIFY(!fileName.isEmpty());
    // What a save writes of the document as it was written, once the ports
    // came: the Document page lists them for the MIDI clock.
    VelkaWindow *window = openWindow(fileName);
    QVERIFY(window);
    setOutputPorts({Through, Synth});
    QCOMPARE(portBox(window)->currentText(), QStringLiteral("ghost:in (offline)"));
    save(window);
    const QByteArray written = contents(fileName);
    QVERIFY(written.contains(Ghost.toUtf8()));
    close(window);

    // Opened while the other ports are there.
    window = openWindow(fileName);
    QVERIFY(window);
    QCOMPARE(recordPort(window), Ghost);
    QVERIFY(!window->isWindowModified());
    QVERIFY(!window->controller()->canUndo());
    QCOMPARE(portBox(window)->currentText(), QStringLiteral("ghost:in (offline)"));
    QCOMPARE(m_backend->openPorts(MidiDirection::Output), QStringList());

    save(window);
    QCOMPARE(contents(fileName), written);
    QVERIFY(!window->isWindowModified());

    // The program starts: its port is joined, and the document stays as it was.
    setOutputPorts({Through, Synth, Ghost});
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Output), QStringList{Ghost});
    QCOMPARE(portBox(window)->currentText(), Ghost);
    QCOMPARE(recordPort(window), Ghost);
    QVERIFY(!window->isWindowModified());
}

void TestInstrumentPort::undoingAPortChoiceShowsAndUsesThePortBefore_data()
{
    QTest::addColumn<QString>("port");         // the document's port
    QTest::addColumn<QStringList>("atOpening"); // the ports there as the document opens
    QTest::addColumn<QString>("shown");        // what the Port box shows for it
    QTest::addColumn<QStringList>("open");     // the ports the document plays to
    const QStringList others{Through, Synth};
    const QString offline = QStringLiteral("ghost:in (offline)");
    QTest::newRow("absent port") << Ghost << others << offline << QStringList();
    // Its program ended while the document was open.
    QTest::newRow("port gone since") << Ghost << (others + QStringList{Ghost}) << offline << QStringList();
    QTest::newRow("present port") << Through << others << Through << QStringList{Through};
}

void TestInstrumentPort::undoingAPortChoiceShowsAndUsesThePortBefore()
{
    QFETCH(QString, port);
    QFETCH(QStringList, atOpening);
    QFETCH(QString, shown);
    QFETCH(QStringList, open);

    const QString fileName = writeDocument(QStringLiteral("choice.vlk"), port);
    QVERIFY(!fileName.isEmpty());
    setOutputPorts(atOpening);
    VelkaWindow *window = openWindow(fileName);
    QVERIFY(window);
    QTRY_VERIFY(m_backend->openPorts(MidiDirection::Output).contains(port) == atOpening.contains(port));
    setOutputPorts({Through, Synth});
    MidiPortsComboBox *box = portBox(window);
    QCOMPARE(box->currentText(), shown);
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Output), open);
    QVERIFY(!window->isWindowModified());

    choosePort(box, Synth);
    QTRY_COMPARE(recordPort(window), Synth);
    QCOMPARE(box->currentText(), Synth);
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Output), QStringList{Synth});
    QVERIFY(window->isWindowModified());

    QTest::keySequence(window->windowHandle(), QKeySequence(QKeySequence::Undo));
    QTRY_COMPARE(recordPort(window), port);
    QTRY_COMPARE(box->currentText(), shown);
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Output), open);
    QVERIFY(!window->isWindowModified());
    QTest::qWait(200);
    QCOMPARE(recordPort(window), port);
    QCOMPARE(m_backend->openPorts(MidiDirection::Output), open);

    QTest::keySequence(window->windowHandle(), QKeySequence(QKeySequence::Redo));
    QTRY_COMPARE(recordPort(window), Synth);
    QCOMPARE(box->currentText(), Synth);
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Output), QStringList{Synth});
    QVERIFY(window->isWindowModified());

    // Back to the document as saved, to close it without a question.
    QTest::keySequence(window->windowHandle(), QKeySequence(QKeySequence::Undo));
    QTRY_VERIFY(!window->isWindowModified());
}

int main(int argc, char *argv[])
{
    return runWithFixedPorts<TestInstrumentPort>(argc, argv);
}

#include "tst_instrumentport.moc"
