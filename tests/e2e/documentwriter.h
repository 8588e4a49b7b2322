#pragma once

#include <QString>
#include <functional>

class QmdRequestOptions;
class QmdVelkaController;

// Writes a document made through the controller's requests: one instrument
// on `port`, then what `draw` adds (false when it could not), saved as
// `fileName`. False when any step failed.
bool writeDocument(const QString &fileName, const QString &port,
                   const std::function<bool(QmdVelkaController &, const QmdRequestOptions &)> &draw = {});
