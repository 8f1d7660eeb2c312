/*
 * Lists a folder's regular files, then stores them as documents through an ordered pipeline:
 * worker tasks check each file's size and prepare it, and the consumer stores them in order on the
 * calling thread, counting into m_result. run() resets the state and hands over to goOn(). goOn()
 * also resumes after a reconnect, and it turns an ending failure into the split of the remaining
 * files between unknown and untried, using the index storeFiles() keeps in `next`. message() and
 * goingOn() turn the result into the user's text.
 */
#include "Catalog/Data/FolderImport.h"

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Tasks/OrderedPipeline.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <stdexcept>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QString ProcessingText = QStringLiteral("Обрабатывается файл: ");

// Divides by 2^20 and keeps one decimal, so 3 145 728 bytes gives "3.0".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); }

// What the user reads about one failed file, on one line after its name.
QString reasonOf(const std::exception& error) { return Widgets::errorText(error).simplified(); }

// The lost connection as the import tells it: the session's own words kept, the
// first sentence saying what the import had done when it came.
class ImportCut : public Data::ConnectionLost {
public:
    // Keeps the session's detail and code, with `what` as the first sentence instead of the
    // session's own.
    ImportCut(const QString& what, const Data::DbError& lost) : ConnectionLost(what, lost.detail(), lost.code()) {}
};

// Counts as they stand when called, so callers set untried before building the text.
QString cutText(const FolderImport::Result& result)
{
    return QStringLiteral("Импорт из папки прерван. Импортировано документов: %1. Осталось необработанных файлов: %2.")
        .arg(result.imported)
        .arg(result.untried.size());
}

} // namespace

QStringList FolderImport::regularFilesOf(const QString& folder)
{
    QStringList files;
    // Works on the encoded bytes throughout, and decodes only the names that are kept.
    const QByteArray base = QFile::encodeName(folder);
    DIR* dir = ::opendir(base.constData());
    if (!dir)
        throw std::runtime_error(QStringLiteral("Не удается открыть папку «%1»").arg(folder).toStdString());
    // Closes the directory on every way out, including the throw from a failed read loop.
    auto close = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // stat follows links, so a link to a regular file counts. An entry stat cannot read is
        // skipped.
        struct stat st {};
        if (::stat((base + '/' + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            files << QFile::decodeName(name);
    }
    return files;
}

FolderImport::Result FolderImport::run(const QString& folder, Tasks::Progress& progress)
{
    m_folder = folder;
    m_result = {};
    m_result.untried = regularFilesOf(folder);
    // Set only here, so after a goOn() the progress still counts against the whole folder.
    m_total = m_result.untried.size();
    return goOn(progress);
}

FolderImport::Result FolderImport::goOn(Tasks::Progress& progress)
{
    // Leaves untried empty, so a run that reaches the last file has none. Only a stop or an ending
    // failure puts files back.
    const QStringList files = std::exchange(m_result.untried, {});
    // Only the ending state is reset: imported, failed and unknown keep adding up across goOn()
    // calls.
    m_result.stopped = false;
    m_result.noRoom.reset();
    m_result.lost.reset();
    qsizetype next = 0;
    try {
        storeFiles(files, next, progress);
    } catch (const Data::CommitOutcomeUnknown& e) {
        // Stored or not, nobody can tell: never tried again, so never stored twice.
        const QString cut = files[next++];
        m_result.unknown << cut;
        m_result.untried = files.mid(next);
        m_result.lost = ImportCut(QStringLiteral("Связь с сервером базы данных потеряна в момент сохранения файла "
                                                 "«%1»: сохранился ли он, неизвестно. %2")
                                      .arg(cut, cutText(m_result)),
                                  e);
    } catch (const Data::ConnectionLost& e) {
        // The transaction of the file being stored, if any, went with the session.
        m_result.untried = files.mid(next);
        // next is not advanced here, so the file whose store was under way goes back into untried.
        m_result.lost = ImportCut(QStringLiteral("Связь с сервером базы данных потеряна. ") + cutText(m_result), e);
    } catch (const Files::NoRoom& e) {
        // Refused before anything of the file was written; every later file would be refused too.
        m_result.untried = files.mid(next);
        m_result.noRoom = e;
    }
    return m_result;
}

void FolderImport::storeFiles(const QStringList& files, qsizetype& next, Tasks::Progress& progress)
{
    // Taken once and captured by value, since the worker task runs apart from this thread.
    const qint64 sizeLimit = m_mod.CopySizeLimit();
    Tasks::OrderedPipeline<TDBMod::PreparedImport> pipeline(&progress);
    // With m_total 10, a resumed list of 4 files and next 1, this gives 7 done.
    auto done = [&] { return m_total - files.size() + next; };
    progress.setProgress(done(), m_total);
    for (const QString& name : files) {
        const QString path = m_folder + QLatin1Char('/') + name;
        const bool queued = pipeline.submit(
            [path, sizeLimit] {
                // Refused before it is read: it could not be stored, and it might not fit in memory.
                const qint64 size = QFileInfo(path).size();
                // The limit is the server's per-statement size from CopySizeLimit(). For example,
                // a 20 MB file against a 16 MB limit is refused before any byte is read.
                if (size > sizeLimit)
                    throw Data::DbError(QStringLiteral("Файл занимает %1 МБ, а сервер базы данных принимает не более "
                                                       "%2 МБ за один раз (его параметр max_allowed_packet).")
                                            .arg(megabytes(size), megabytes(sizeLimit)));
                return TDBMod::PrepareImport(path);
            },
            [&, name](Tasks::Outcome<TDBMod::PreparedImport>& prepared) {
                progress.setStatus(ProcessingText + name);
                // Set only after StoreImport() returns, so the handler below hears of stored
                // documents alone.
                const TDBMod::PreparedImport* stored = nullptr;
                try {
                    m_mod.StoreImport(prepared.get());
                    stored = &prepared.get();
                    ++m_result.imported;
                } catch (const Data::ConnectionLost&) {
                    throw; // no other file can be stored
                } catch (const Files::NoRoom&) {
                    throw; // nor here
                } catch (const std::exception& e) {
                    // Any other failure records the file with its one-line reason and lets the
                    // import go on to the next.
                    m_result.failed.append({name, reasonOf(e)});
                }
                // Settled before anyone is told: a file stored is never tried again.
                ++next;
                // The handler is optional, being empty when none was given to the constructor.
                if (stored && m_stored)
                    m_stored({stored->fnum, stored->onum, stored->dnum});
                progress.setProgress(done(), m_total);
            });
        if (!queued)
            break;
    }
    // A pipeline that ends early after the last file has been settled does not count as a stop.
    m_result.stopped = !pipeline.finish() && next < files.size();
    if (m_result.stopped)
        m_result.untried = files.mid(next);
}

QString FolderImport::Result::message() const
{
    QString text;
    // Only one ending is told: a stop is checked before a full disk.
    if (stopped)
        text = QStringLiteral("Импорт прерван. Осталось необработанных файлов: %1.\n").arg(untried.size());
    else if (noRoom)
        // Its own advice, to free space and repeat, would store again what is stored.
        text = QStringLiteral("Импорт остановлен: на диске с папкой «%1» недостаточно места для следующего файла "
                              "(свободно %2 МБ, нужно не менее %3 МБ).\nОсталось необработанных файлов: %4.\n")
                   .arg(QDir::toNativeSeparators(noRoom->folder()), Files::megabytesText(noRoom->freeBytes()),
                        Files::megabytesText(noRoom->neededBytes()), QString::number(untried.size()));
    text += QStringLiteral("Импортировано документов: ") + QString::number(imported);
    // One uncertain file reads in the singular, several are listed quoted and joined.
    if (unknown.size() == 1)
        text += QStringLiteral("\nСвязь с сервером прервалась в момент сохранения файла «%1», и неизвестно, "
                               "сохранился ли его документ. Найдите его в каталоге, прежде чем импортировать этот "
                               "файл снова.")
                    .arg(unknown.first());
    else if (!unknown.isEmpty())
        text += QStringLiteral("\nСвязь с сервером прервалась в момент сохранения файлов %1, и неизвестно, "
                               "сохранились ли их документы. Найдите их в каталоге, прежде чем импортировать эти "
                               "файлы снова.")
                    .arg(QStringLiteral("«") + unknown.join(QStringLiteral("», «")) + QStringLiteral("»"));
    if (failed.isEmpty())
        return text;
    text += QStringLiteral("\nНе удалось импортировать: ") + QString::number(failed.size());
    // With 7 failures, the first 5 are named and "…" follows.
    for (const Failure& failure : failed.first(std::min<qsizetype>(failed.size(), NamedFailures)))
        text += QStringLiteral("\n") + failure.file + QStringLiteral(": ") + failure.reason;
    if (failed.size() > NamedFailures)
        text += QStringLiteral("\n…");
    return text;
}

QString FolderImport::Result::goingOn() const
{
    // Said after a reconnect. An empty untried means the cut left nothing to go on with.
    if (untried.isEmpty())
        return QStringLiteral("Связь восстановлена. Необработанных файлов не осталось.");
    return QStringLiteral("Связь восстановлена. Импорт продолжится с оставшимися файлами (%1); уже сохранённые "
                          "не будут импортированы снова.")
        .arg(untried.size());
}
