/*
 * Gives every window the same font, a runner that turns a failed command into an error box, and F1
 * help. Help works by context numbers: SetHelpContext stores one as a widget property,
 * HelpContextOf finds it through the parent chain, HelpUrl makes it an anchor of the local help
 * page, and ShowHelp opens it. HelpKeyFilter joins these steps for a plain F1 press.
 */
#include "Catalog/Window/WindowHelpers.h"

#include "Platform/Data/DbError.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Shell/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QWidget>

QString HelpFile;

// ---- program-wide helpers ---------------------------------------------------------

QFont DesignFont(int pixelSize, bool bold)
{
    // Static, so the installed fonts are checked once, on the first call; a Tahoma installed later
    // is not seen until the program restarts.
    static const bool hasTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
    QFont font = hasTahoma ? QFont(QStringLiteral("Tahoma")) : QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void RunReportingErrors(QWidget* owner, const std::function<void()>& command)
{
    QString message;
    try {
        command();
        return;
    } catch (const Data::DbError& e) {
        message = e.message();
    } catch (const Imaging::ImageError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // Parented to the top-level window, so the box belongs to the dialog, not the control; a null
    // owner gives no parent.
    Shell::error(owner ? owner->window() : nullptr, message);
}

void SetHelpContext(QWidget* widget, int context)
{
    widget->setProperty(HelpContextProperty, context);
}

int HelpContextOf(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        const int context = widget->property(HelpContextProperty).toInt();
        // A context of 0 counts as none, so the search goes on to the parent.
        if (context)
            return context;
    }
    return 0;
}

QUrl HelpUrl(int context)
{
    QUrl url = QUrl::fromLocalFile(HelpFile);
    // For example, context 120 gives the help file's URL with the fragment "ctx120".
    url.setFragment(QStringLiteral("ctx%1").arg(context));
    return url;
}

void ShowHelp(int context)
{
    if (Shell::instance().openUrl(HelpUrl(context)))
        return;
    // No program took the page (a desktop without a web browser): say where it is.
    Shell::information(QApplication::activeWindow(),
                       QStringLiteral("Не удалось открыть справку: не найден браузер для просмотра страниц. "
                                      "Справка находится в файле %1")
                           .arg(QDir::toNativeSeparators(HelpFile)),
                       QStringLiteral("Справка"));
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        widget = qobject_cast<QWidget*>(watched);
    const int context = HelpContextOf(widget);
    if (!context)
        return false;
    ShowHelp(context);
    return true;
}
