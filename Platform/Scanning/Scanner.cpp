#include "Platform/Scanning/Scanner.h"

#include "Platform/Scanning/FrameAssembler.h"
#include "Platform/Scanning/ScanError.h"

#include <sane/saneopts.h>

#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <exception>
#include <chrono>
#include <thread>
#include <vector>

namespace Scanning {

namespace {

constexpr double MillimetresPerInch = 25.4;
// Large enough that the reading costs no more than SANE's own copying.
constexpr SANE_Int ReadChunk = 256 * 1024;
// How long a cancelled device may deliver nothing before it is cancelled from outside.
constexpr int StalledCancelMs = 3000;
constexpr int SettleBeforeCancelMs = 50;

QString titleOf(const SANE_Option_Descriptor &d)
{
    return QString::fromUtf8(d.title ? d.title : d.name ? d.name : "");
}

double unfixed(const SANE_Option_Descriptor &d, SANE_Word w) { return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w; }

SANE_Word fixed(const SANE_Option_Descriptor &d, double x)
{
    return d.type == SANE_TYPE_FIXED ? SANE_FIX(x) : SANE_Word(std::lround(x));
}

bool isUsable(const SANE_Option_Descriptor *d)
{
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

} // namespace

QString statusText(SANE_Status status)
{
    QString reason;
    switch (status) {
    case SANE_STATUS_UNSUPPORTED: reason = QStringLiteral("сканер не поддерживает эту операцию"); break;
    case SANE_STATUS_CANCELLED: reason = QStringLiteral("сканирование отменено"); break;
    case SANE_STATUS_DEVICE_BUSY: reason = QStringLiteral("сканер занят другой программой или операцией"); break;
    case SANE_STATUS_INVAL: reason = QStringLiteral("сканер не принял заданные параметры"); break;
    case SANE_STATUS_JAMMED: reason = QStringLiteral("в сканере застряла бумага"); break;
    case SANE_STATUS_NO_DOCS: reason = QStringLiteral("в сканере нет документа"); break;
    case SANE_STATUS_COVER_OPEN: reason = QStringLiteral("открыта крышка сканера"); break;
    case SANE_STATUS_IO_ERROR: reason = QStringLiteral("ошибка обмена данными со сканером"); break;
    case SANE_STATUS_NO_MEM: reason = QStringLiteral("не хватает памяти"); break;
    case SANE_STATUS_ACCESS_DENIED: reason = QStringLiteral("нет доступа к сканеру"); break;
    default: reason = QStringLiteral("ошибка сканера"); break;
    }
    return QStringLiteral("%1 (%2)").arg(reason, QString::fromUtf8(sane_strstatus(status)));
}

struct Scanner::Outcome {
    std::optional<QImage> page;
    std::exception_ptr error;
};

Scanner::Scanner(const QString &deviceName) : m_name(deviceName)
{
    const SANE_Status status = sane_open(deviceName.toUtf8().constData(), &m_handle);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Не удается подключиться к сканеру «%1»: %2").arg(deviceName, statusText(status)));
}

Scanner::~Scanner()
{
    sane_close(m_handle);
}

int Scanner::optionCount() const
{
    SANE_Int count = 0;
    if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return count;
}

const SANE_Option_Descriptor *Scanner::descriptor(int option) const
{
    return sane_get_option_descriptor(m_handle, option);
}

int Scanner::optionIndex(const char *name) const
{
    const int count = optionCount();
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (d && d->name && qstrcmp(d->name, name) == 0)
            return i;
    }
    return -1;
}

QVariant Scanner::value(int option) const
{
    const SANE_Option_Descriptor *d = descriptor(option);
    if (!d || d->type == SANE_TYPE_BUTTON || d->type == SANE_TYPE_GROUP || d->size < 1)
        return QVariant();
    std::vector<char> buffer(std::max<std::size_t>(d->size, sizeof(SANE_Word)), 0);
    const SANE_Status status = sane_control_option(m_handle, option, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Не удается прочитать параметр сканера «%1»: %2").arg(titleOf(*d), statusText(status)));
    SANE_Word word;
    std::memcpy(&word, buffer.data(), sizeof word);
    switch (d->type) {
    case SANE_TYPE_BOOL: return bool(word);
    case SANE_TYPE_INT: return int(word);
    case SANE_TYPE_FIXED: return SANE_UNFIX(word);
    case SANE_TYPE_STRING: return QString::fromUtf8(buffer.data());
    default: return QVariant();
    }
}

double Scanner::nearestAllowed(const SANE_Option_Descriptor &d, double wanted) const
{
    if (d.constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range &r = *d.constraint.range;
        const double low = unfixed(d, r.min), high = unfixed(d, r.max), step = unfixed(d, r.quant);
        double x = std::clamp(wanted, low, high);
        if (step > 0)
            x = std::min(high, low + std::round((x - low) / step) * step);
        return x;
    }
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word *list = d.constraint.word_list;
        double best = wanted;
        for (int i = 1; i <= list[0]; ++i) {
            const double x = unfixed(d, list[i]);
            if (i == 1 || std::abs(x - wanted) < std::abs(best - wanted))
                best = x;
        }
        return best;
    }
    return wanted;
}

bool Scanner::setValue(int option, const QVariant &value)
{
    const SANE_Option_Descriptor *d = descriptor(option);
    if (!d)
        throw ScanError(QStringLiteral("У сканера нет параметра номер %1").arg(option));
    if (!isUsable(d))
        throw ScanError(QStringLiteral("Параметр сканера «%1» сейчас нельзя изменить").arg(titleOf(*d)));
    std::vector<char> buffer(std::max<std::size_t>(d->size, sizeof(SANE_Word)), 0);
    if (d->type == SANE_TYPE_STRING) {
        const QByteArray text = value.toString().toUtf8().left(d->size - 1);
        std::memcpy(buffer.data(), text.constData(), text.size());
    } else {
        const SANE_Word word = d->type == SANE_TYPE_BOOL ? SANE_Word(value.toBool())
                                                          : fixed(*d, nearestAllowed(*d, value.toDouble()));
        // Every element of a list-valued option takes the value.
        for (std::size_t at = 0; at + sizeof word <= buffer.size(); at += sizeof word)
            std::memcpy(buffer.data() + at, &word, sizeof word);
    }
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(m_handle, option, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Сканер не принял значение параметра «%1»: %2").arg(titleOf(*d), statusText(status)));
    return info & SANE_INFO_RELOAD_OPTIONS;
}

bool Scanner::setAutomatic(int option)
{
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(m_handle, option, SANE_ACTION_SET_AUTO, nullptr, &info);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Сканер не может выбрать значение сам: %1").arg(statusText(status)));
    return info & SANE_INFO_RELOAD_OPTIONS;
}

bool Scanner::press(int option)
{
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(m_handle, option, SANE_ACTION_SET_VALUE, nullptr, &info);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Сканер не выполнил команду: %1").arg(statusText(status)));
    return info & SANE_INFO_RELOAD_OPTIONS;
}

void Scanner::setNumber(const char *name, double value)
{
    const int option = optionIndex(name);
    if (option > 0 && isUsable(descriptor(option)))
        setValue(option, value);
}

double Scanner::setResolution(double dpi)
{
    // Devices name one resolution for both directions, or split them.
    for (const char *name : {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION})
        setNumber(name, dpi);
    for (const char *name : {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_X_RESOLUTION}) {
        const int option = optionIndex(name);
        if (option > 0 && SANE_OPTION_IS_ACTIVE(descriptor(option)->cap))
            return value(option).toDouble();
    }
    return dpi;
}

void Scanner::setArea(const std::optional<QRectF> &inches)
{
    struct Edge {
        const char *name;
        bool lowEnd; // a top-left coordinate: the whole bed starts at its smallest value
    };
    static constexpr Edge edges[] = {{SANE_NAME_SCAN_TL_X, true}, {SANE_NAME_SCAN_TL_Y, true},
                                     {SANE_NAME_SCAN_BR_X, false}, {SANE_NAME_SCAN_BR_Y, false}};
    // First the whole bed, so that no edge is refused for crossing the one set before.
    for (const Edge &edge : edges) {
        const int option = optionIndex(edge.name);
        const SANE_Option_Descriptor *d = option > 0 ? descriptor(option) : nullptr;
        if (isUsable(d) && d->constraint_type == SANE_CONSTRAINT_RANGE)
            setValue(option, unfixed(*d, edge.lowEnd ? d->constraint.range->min : d->constraint.range->max));
    }
    if (!inches)
        return;
    const double at[] = {inches->left(), inches->top(), inches->right(), inches->bottom()};
    const double dpi = [&] {
        const int option = optionIndex(SANE_NAME_SCAN_RESOLUTION);
        return option > 0 ? value(option).toDouble() : 0.0;
    }();
    for (int i = 0; i < 4; ++i) {
        const int option = optionIndex(edges[i].name);
        const SANE_Option_Descriptor *d = option > 0 ? descriptor(option) : nullptr;
        if (!isUsable(d))
            continue;
        const double origin = d->constraint_type == SANE_CONSTRAINT_RANGE ? unfixed(*d, d->constraint.range->min) : 0.0;
        const double distance = d->unit == SANE_UNIT_PIXEL && dpi > 0 ? at[i] * dpi : at[i] * MillimetresPerInch;
        setValue(option, origin + distance); // kept on the bed by the option's range
    }
}

std::optional<QImage> Scanner::acquire()
{
    m_cancelled = false;
    m_frameStarted = false;
    ++m_acquisition;
    m_reading = true;
    Outcome outcome;
    QEventLoop waiting;
    std::thread reader([&] {
        readPage(outcome);
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    reader.join();
    m_reading = false;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return outcome.page;
}

void Scanner::cancel()
{
    if (!m_reading || m_cancelled.exchange(true))
        return;
    // The reading thread cancels at its next block of data: SANE allows a cancel
    // from another thread, but drivers (the test device's among them) race with
    // their own reading when it comes. Only a device that has started its frame
    // and then delivers nothing more is cancelled from here, after a while.
    watchCancelledReading(m_acquisition, m_blocksRead);
}

// Only a device that has started its frame may be cancelled from here (see
// readPage()): a device slow to start, as any is on a busy machine, is waited for.
void Scanner::watchCancelledReading(quint64 acquisition, quint64 blocksBefore)
{
    QTimer::singleShot(StalledCancelMs, &m_pendingCancels, [this, acquisition, blocksBefore] {
        if (!m_reading || m_acquisition != acquisition)
            return;
        const quint64 blocks = m_blocksRead;
        if (m_frameStarted && blocks == blocksBefore)
            sane_cancel(m_handle);
        else
            watchCancelledReading(acquisition, blocks);
    });
}

// On the worker thread: one page, frame by frame. No page when cancelled.
//
// Drivers that feed sane_read from a reader thread of their own (SANE's test
// device among them) end that thread on sane_cancel; DriverThreads.h keeps that
// end at a point where libc holds no lock. A page is still not cancelled before
// the device has delivered its first block of data, while a driver may be
// setting up its reader: a cancel that comes earlier reads on until the device
// has started for real, or has ended.
void Scanner::readPage(Outcome &outcome)
{
    // A failure the device reports before any data gives no sign that its
    // reader has started; that end alone waits a moment before the cancel.
    auto stopAfterFailure = [this] {
        if (!m_frameStarted)
            std::this_thread::sleep_for(std::chrono::milliseconds(SettleBeforeCancelMs));
        sane_cancel(m_handle);
    };
    try {
        FrameAssembler page;
        std::vector<SANE_Byte> buffer(ReadChunk);
        for (bool lastFrame = false; !lastFrame;) {
            m_frameStarted = false;
            SANE_Status status = sane_start(m_handle);
            if (status == SANE_STATUS_CANCELLED || status == SANE_STATUS_NO_DOCS) {
                sane_cancel(m_handle); // nothing started
                return;
            }
            if (status != SANE_STATUS_GOOD)
                throw ScanError(QStringLiteral("Не удается начать сканирование: %1").arg(statusText(status)));
            SANE_Parameters parameters;
            status = sane_get_parameters(m_handle, &parameters);
            if (status != SANE_STATUS_GOOD && m_cancelled) {
                stopAfterFailure();
                return;
            }
            if (status != SANE_STATUS_GOOD)
                throw ScanError(QStringLiteral("Сканер не сообщил параметры изображения: %1").arg(statusText(status)));
            page.beginFrame(parameters);
            for (;;) {
                SANE_Int length = 0;
                status = sane_read(m_handle, buffer.data(), ReadChunk, &length);
                if (status == SANE_STATUS_EOF)
                    break;
                // Whatever a driver answers once it is cancelled, the page is no page.
                if (status == SANE_STATUS_CANCELLED || status == SANE_STATUS_NO_DOCS) {
                    stopAfterFailure();
                    return;
                }
                if (status != SANE_STATUS_GOOD)
                    throw ScanError(QStringLiteral("Сканирование прервано: %1").arg(statusText(status)));
                if (length > 0)
                    m_frameStarted = true;
                ++m_blocksRead;
                if (m_cancelled) {
                    if (!m_frameStarted)
                        continue; // not started yet: see above
                    sane_cancel(m_handle);
                    return;
                }
                page.add(buffer.data(), std::size_t(length));
            }
            page.endFrame();
            lastFrame = parameters.last_frame;
            if (m_cancelled && !lastFrame) {
                sane_cancel(m_handle); // the frame ended: nothing of the driver runs
                return;
            }
        }
        sane_cancel(m_handle); // ends the page, as SANE asks
        QImage image = page.takeImage();
        if (!m_cancelled && !image.isNull())
            outcome.page = std::move(image);
    } catch (...) {
        stopAfterFailure();
        outcome.error = std::current_exception();
    }
}

} // namespace Scanning
