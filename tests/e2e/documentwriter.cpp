/*
 * Builds a document in memory through a controller, with no window: after each request it polls
 * for the request's effect before the next step relies on it, and it saves only once the
 * instrument and the drawing are in place. The model is detached before both go out of scope.
 */
#include "documentwriter.h"

#include "desktop.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include <QSignalSpy>

bool writeDocument(const QString &fileName, const QString &port,
                   const std::function<bool(QmdVelkaController &, const QmdRequestOptions &)> &draw)
{
    QmdMemModel model;
    QmdVelkaController controller;
    controller.setModel(&model);
    const QmdRequestOptions options(QStringLiteral("Network"));
    controller.requestAddInstrument(options);
    pollUntil([&] { return !controller.instrumentIds().isEmpty(); }, 5000);
    // The poll's own result is ignored; this test decides.
    bool ok = !controller.instrumentIds().isEmpty();
    if (ok) {
        controller.requestSetData(QStringLiteral("MidiPort"), port,
                                  controller.instrumentIndex(controller.instrumentIds().first()), options);
        // With no draw, ok stays true.
        ok = !draw || draw(controller, options);
    }
    if (ok) {
        QSignalSpy saved(&controller, &QmdDocController::fileSaved);
        controller.requestSave(fileName);
        // The save counts only when fileSaved comes within 10 s.
        ok = pollUntil([&] { return saved.count() > 0; }, 10000);
    }
    controller.setModel(nullptr);
    return ok;
}
