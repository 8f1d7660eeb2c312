/*
 * Writes SANE's test configuration into a single process-wide folder and points SANE_CONFIG_DIR
 * there. Both constructing and destroying an instance shut the scanning session down, so that the
 * next use of SANE reads the files as they stand.
 */
#include "SaneTestDevices.h"

#include "Platform/Scanning/ScanSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace TestSupport {

namespace {
void write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(text) == text.size(), qPrintable(path));
}
} // namespace

QString SaneTestDevices::folder()
{
    // One folder serves every instance for the whole process.
    static QTemporaryDir folder;
    return folder.path();
}

SaneTestDevices::SaneTestDevices(int devices, const QStringList &settings)
{
    write(folder() + QStringLiteral("/dll.conf"), devices > 0 ? "test\n" : "");
    // With devices 0, test.conf still declares one device, but the empty dll.conf loads no
    // backend.
    QStringList conf{QStringLiteral("number_of_devices %1").arg(std::max(devices, 1)),
                     QStringLiteral("geometry_min 0.0"), QStringLiteral("geometry_max 300.0"),
                     QStringLiteral("geometry_quant 0.1"), QStringLiteral("resolution_min 1.0"),
                     QStringLiteral("resolution_max 1200.0"), QStringLiteral("resolution_quant 1.0")};
    conf += settings;
    write(folder() + QStringLiteral("/test.conf"), conf.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Without a trailing ":" SANE reads this folder alone, never /etc/sane.d.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder()));
    // Shutting down here drops any session opened under the earlier configuration.
    Scanning::ScanSession::shutDown();
}

SaneTestDevices::~SaneTestDevices()
{
    Scanning::ScanSession::shutDown();
}

} // namespace TestSupport
