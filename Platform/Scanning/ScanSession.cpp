/*
 * Keeps the program's single SANE session in one function-local holder. instance() creates it,
 * which calls sane_init, and shutDown() destroys it, which closes every open device and then calls
 * sane_exit. devices() asks SANE for its devices once, copies them into DeviceInfo records with
 * display names that tell them apart, and sizes the handle table to match. scanner() then opens
 * the device at an index on first request. cancelActiveScan() only reads the holder, so a cancel
 * never starts SANE.
 */
#include "Platform/Scanning/ScanSession.h"

#include "Platform/Scanning/DriverThreads.h"
#include "Platform/Scanning/ScanError.h"
#include "Platform/Scanning/Scanner.h"

#include <sane/sane.h>

#include <QHash>
#include <QtGlobal>

namespace Scanning {

namespace {
// Shared by instance(), shutDown() and cancelActiveScan(); after shutDown() it is empty again
// until the next instance().
std::unique_ptr<ScanSession> &current()
{
    static std::unique_ptr<ScanSession> session;
    return session;
}
} // namespace

ScanSession::ScanSession()
{
    // Only a warning: the session still starts, because scans that are never cancelled do not
    // depend on how driver threads end.
    if (!driverThreadsCancelDeferred())
        qWarning("Scanner drivers' threads may be cancelled asynchronously: a cancelled scan can hang the program");
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Не удается обратиться к драйверам сканеров: %1").arg(statusText(status)));
}

ScanSession::~ScanSession()
{
    m_scanners.clear(); // every handle closed before SANE is left
    sane_exit();
}

ScanSession &ScanSession::instance()
{
    std::unique_ptr<ScanSession> &session = current();
    if (!session)
        session.reset(new ScanSession);
    return *session;
}

void ScanSession::shutDown()
{
    current().reset();
}

const QList<DeviceInfo> &ScanSession::devices()
{
    if (m_listed)
        return m_devices;
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Не удается получить список сканеров: %1").arg(statusText(status)));
    // Copied: SANE's list lives only until it is asked again.
    QHash<QString, int> sameName;
    for (const SANE_Device **device = list; device && *device; ++device) {
        DeviceInfo info;
        info.name = QString::fromUtf8((*device)->name);
        info.vendor = QString::fromUtf8((*device)->vendor).trimmed();
        info.model = QString::fromUtf8((*device)->model).trimmed();
        info.displayName = (info.vendor + QLatin1Char(' ') + info.model).trimmed();
        if (info.displayName.isEmpty())
            info.displayName = info.name;
        // Counts how many devices share each display name, so that the second loop can tell them
        // apart.
        ++sameName[info.displayName];
        m_devices.append(info);
    }
    // Two devices that report the same vendor and model, named test:0 and test:1, become "Vendor
    // Model (test:0)" and "Vendor Model (test:1)". A name used by only one device stays as it is.
    for (DeviceInfo &info : m_devices)
        if (sameName.value(info.displayName) > 1)
            info.displayName += QStringLiteral(" (%1)").arg(info.name);
    // One empty slot per listed device, so scanner() can index it directly. A slot stays null
    // until that device is opened.
    m_scanners.resize(m_devices.size());
    m_listed = true;
    return m_devices;
}

Scanner &ScanSession::scanner(int index)
{
    // Calls devices() rather than reading m_devices, so a first call here lists the devices before
    // checking the index.
    if (index < 0 || index >= devices().size())
        throw ScanError(QStringLiteral("Сканер не выбран"));
    std::unique_ptr<Scanner> &scanner = m_scanners[std::size_t(index)];
    if (!scanner)
        scanner = std::make_unique<Scanner>(m_devices[index].name);
    return *scanner;
}

void ScanSession::cancelActiveScan()
{
    if (!current())
        return;
    for (const std::unique_ptr<Scanner> &scanner : current()->m_scanners)
        if (scanner && scanner->isReading())
            scanner->cancel();
}

} // namespace Scanning
