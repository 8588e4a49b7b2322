#ifndef OFFSCREENSCREEN_H
#define OFFSCREENSCREEN_H

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

// Makes the offscreen platform's one screen as large as a musician's rather
// than its small default, at 96 dots per inch. Called before the application
// object is made; the screen's description lies in the folder, which must
// outlive the application.
inline bool useOffscreenScreen(const QTemporaryDir &folder, const QSize &size)
{
    QFile file(folder.filePath(QStringLiteral("screens.json")));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": %1, "height": %2,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
    return true;
}

#endif // OFFSCREENSCREEN_H
