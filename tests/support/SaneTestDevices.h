#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// SANE for a test: a private configuration folder whose dll.conf names only the
// `test` backend (or nothing, for a machine without scanners), with the test
// devices' bed made large enough for an A4 page. Installing it leaves the
// program's SANE session, so the next use reads this configuration. SANE takes
// its configuration folder once per process, so every instance rewrites the
// files of one folder.
class SaneTestDevices
{
public:
    // devices: how many `test` devices; 0 writes an empty dll.conf.
    // settings: extra lines for test.conf ("mode Color", ...).
    explicit SaneTestDevices(int devices = 2, const QStringList &settings = {});
    ~SaneTestDevices();

    static QString folder();
};

} // namespace TestSupport
