#pragma once

#include <sane/sane.h>

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <atomic>
#include <optional>

namespace Scanning {

// One open SANE device. SANE keeps option values on the handle from one
// acquisition to the next, so every acquisition sets its resolution and its
// area itself: nothing a preview or an earlier scan set may leak into it.
class Scanner
{
public:
    // Opens the device; throws ScanError when it cannot.
    explicit Scanner(const QString &deviceName);
    ~Scanner();
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    QString deviceName() const { return m_name; }
    // The SANE handle itself, for measuring this reader against SANE's own calls.
    SANE_Handle handle() const { return m_handle; }

    // ---- options, as the device describes them ----------------------------------
    // Option 0 is the count; descriptors may change after a value is set (the
    // device then says so), so they are looked up afresh every time.
    int optionCount() const;
    const SANE_Option_Descriptor *descriptor(int option) const;
    // The option's index by its well-known name; -1 when the device has none.
    int optionIndex(const char *name) const;
    // The value of a single-valued option: bool, int, double (fixed point) or
    // QString. Throws ScanError when the device refuses.
    QVariant value(int option) const;
    // Sets it (a double for a fixed-point option; a number outside a range or
    // between the words of a list becomes the nearest allowed). Returns
    // whether the device's options changed as a result, so that a form showing
    // them must be built again. Throws ScanError when the device refuses.
    bool setValue(int option, const QVariant &value);
    // Presses a button option or lets the device choose the value itself.
    bool setAutomatic(int option);
    bool press(int option);

    // ---- what every acquisition sets --------------------------------------------
    // Horizontal and vertical resolution, the nearest the device allows; returns
    // the resolution it took.
    double setResolution(double dpi);
    // The area to scan, in inches from the bed's top left corner, kept within
    // the bed; none: the whole bed, from the smallest to the largest position
    // the device allows (its default area is often smaller).
    void setArea(const std::optional<QRectF> &inches);

    // ---- reading a page -----------------------------------------------------------
    // Scans one page. The reading runs on a worker thread while the calling
    // thread keeps handling its events (a busy box paints, a cancel button
    // works). No page (nullopt) when the scan was cancelled, the feeder is empty
    // or the device delivered no line. Throws ScanError for a device failure.
    std::optional<QImage> acquire();
    // Stops the acquisition in progress, from the thread that called acquire():
    // the reading stops at the device's next block of data, and the acquisition
    // returns no page. Does nothing when none runs.
    void cancel();
    bool isReading() const { return m_reading; }

private:
    struct Outcome;
    void readPage(Outcome &outcome);
    void watchCancelledReading(quint64 acquisition, quint64 blocksBefore);
    double nearestAllowed(const SANE_Option_Descriptor &d, double wanted) const;
    void setNumber(const char *name, double value);

    QString m_name;
    SANE_Handle m_handle = nullptr;
    std::atomic<bool> m_reading{false};
    std::atomic<bool> m_cancelled{false};
    // Set by the reading thread: the device has delivered data of the frame it
    // reads now, and how many blocks it has answered in all.
    std::atomic<bool> m_frameStarted{false};
    std::atomic<quint64> m_blocksRead{0};
    quint64 m_acquisition = 0; // counts acquisitions, so a late cancel finds its own
    // The context of a delayed cancel: it goes with the scanner, so a cancel still
    // pending then never reaches a closed device, nor a scanner made later at
    // the same address.
    QObject m_pendingCancels;
};

// The Russian sentence for a SANE status, followed by SANE's own words.
QString statusText(SANE_Status status);

} // namespace Scanning
