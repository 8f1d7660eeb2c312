#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace Scanning {

class Scanner;

// A scanner as SANE names it.
struct DeviceInfo {
    QString name;        // SANE's device name, e.g. "test:0" or "genesys:libusb:001:004"
    QString vendor;
    QString model;
    QString displayName; // vendor and model; the device name added where two would read alike
};

// The program's one connection to SANE: initialised on first use, the list of
// devices read once (a network search can take seconds, and a device plugged in
// later is seen on the next start), and one open handle per device kept for the
// whole run, so what the user set on a device stays set.
//
// Everything here runs on the user-interface thread.
class ScanSession
{
public:
    static ScanSession &instance();
    // Closes every device and leaves SANE; the next instance() starts afresh
    // (reading SANE_CONFIG_DIR again). Called once at the end of the run.
    static void shutDown();

    // The devices, in the order SANE reported them, read on the first call.
    const QList<DeviceInfo> &devices();
    // The device at that place in devices(), opened on first use. Throws
    // ScanError "Сканер не выбран" for a place outside the list, or when the
    // device cannot be opened.
    Scanner &scanner(int index);

    // Stops the page being read by any device of the session, if there is
    // one (a busy box's "Отмена" calls it while the acquisition waits): the
    // acquisition then returns no page.
    static void cancelActiveScan();

    ~ScanSession();
    ScanSession(const ScanSession &) = delete;
    ScanSession &operator=(const ScanSession &) = delete;

private:
    ScanSession();

    bool m_listed = false;
    QList<DeviceInfo> m_devices;
    std::vector<std::unique_ptr<Scanner>> m_scanners; // by index, opened on demand
};

} // namespace Scanning
