#include "Catalog/Data/FolderImport.h"

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Tasks/OrderedPipeline.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QString ProcessingText = QStringLiteral("Обрабатывается файл: ");

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); }

// What the user reads about one failed file, on one line after its name.
QString reasonOf(const std::exception& error) { return Widgets::errorText(error).simplified(); }

} // namespace

QStringList FolderImport::regularFilesOf(const QString& folder)
{
    QStringList files;
    const QByteArray base = QFile::encodeName(folder);
    DIR* dir = ::opendir(base.constData());
    if (!dir)
        throw std::runtime_error(QStringLiteral("Не удается открыть папку «%1»").arg(folder).toStdString());
    auto close = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat((base + '/' + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            files << QFile::decodeName(name);
    }
    return files;
}

FolderImport::Result FolderImport::run(const QString& folder, Tasks::Progress& progress)
{
    const QStringList files = regularFilesOf(folder);
    const qint64 sizeLimit = m_mod.CopySizeLimit();
    Result result;
    int done = 0;
    progress.setProgress(0, files.size());
    Tasks::OrderedPipeline<TDBMod::PreparedImport> pipeline(&progress);
    for (const QString& name : files) {
        const QString path = folder + QLatin1Char('/') + name;
        const bool queued = pipeline.submit(
            [path, sizeLimit] {
                // Refused before it is read: it could not be stored, and it might not fit in memory.
                const qint64 size = QFileInfo(path).size();
                if (size > sizeLimit)
                    throw Data::DbError(QStringLiteral("Файл занимает %1 МБ, а сервер базы данных принимает не более "
                                                       "%2 МБ за один раз (его параметр max_allowed_packet).")
                                            .arg(megabytes(size), megabytes(sizeLimit)));
                return TDBMod::PrepareImport(path);
            },
            [&, name](Tasks::Outcome<TDBMod::PreparedImport>& prepared) {
                progress.setStatus(ProcessingText + name);
                const TDBMod::PreparedImport* stored = nullptr;
                try {
                    m_mod.StoreImport(prepared.get());
                    stored = &prepared.get();
                    ++result.imported;
                } catch (const Data::ConnectionLost&) {
                    throw; // no other file can be stored: the user is asked about the connection
                } catch (const std::exception& e) {
                    result.failed.append({name, reasonOf(e)});
                }
                if (stored && m_stored)
                    m_stored({stored->fnum, stored->onum, stored->dnum});
                progress.setProgress(++done, files.size());
            });
        if (!queued)
            break;
    }
    result.stopped = !pipeline.finish() && done < files.size();
    if (result.stopped)
        result.left = int(files.size()) - done;
    return result;
}

QString FolderImport::Result::message() const
{
    QString text;
    if (stopped)
        text = QStringLiteral("Импорт прерван. Осталось необработанных файлов: %1.\n").arg(left);
    text += QStringLiteral("Импортировано документов: ") + QString::number(imported);
    if (failed.isEmpty())
        return text;
    text += QStringLiteral("\nНе удалось импортировать: ") + QString::number(failed.size());
    for (const Failure& failure : failed.first(std::min<qsizetype>(failed.size(), NamedFailures)))
        text += QStringLiteral("\n") + failure.file + QStringLiteral(": ") + failure.reason;
    if (failed.size() > NamedFailures)
        text += QStringLiteral("\n…");
    return text;
}
