/*
 * Builds what each selection test starts from. Windows::create makes a fixture, copies the print
 * and opis list templates from the source tree into the fixture's program folder, then creates the
 * main window and a selection window owned by it, and sets the globals MainFrm and SelectionForm
 * to them. release clears those globals around dropping the fixture, so neither is left pointing
 * at a deleted window. The helpers read and write whole files and give the count panel's text.
 */
#pragma once

// What the selection tests share: a main window with the selection window on a
// fresh catalogue, the shipped list templates in the program folder, and
// documents with chosen ids.

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Platform/Data/TextCodec.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace SelectionTest {

inline QByteArray cp(QStringView text) { return Data::Cp1251::encode(text); }

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the marker text rather than empty bytes, so comparing it with an
    // expected empty file fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first; a failed open fails the test but returns only from this
    // helper, not from its caller.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Windows {
    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    TMainFrm* frm = nullptr;
    TSelectionForm* sel = nullptr;

    void create()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        for (const char* name : {"print", "opis"}) {
            const QString relative = QStringLiteral("templates/%1/template.html").arg(QLatin1String(name));
            writeFile(fixture->programPath() + relative, readAll(QStringLiteral(VELMORA_SOURCE_DIR "/") + relative));
        }
        frm = fixture->createMainWindow();
        MainFrm = frm;
        sel = SelectionForm = new TSelectionForm(frm);
        // The main window takes its command icons from the selection window's list, so this has to
        // follow creating that window.
        frm->SetActionImages(sel->ilActions);
    }
    void release()
    {
        SelectionForm = nullptr; // deleted with the main window
        fixture.reset();
        MainFrm = nullptr;
    }

    ScriptedShell& shell() { return fixture->shell(); }

    // Documents with the given ids, titled "Док <id>", dated 05.03.2014.
    void addDocuments(const QList<int>& ids)
    {
        for (int id : ids)
            DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (id, fnum, onum, dnum, list, caption, custom_date, "
                                                    "year, doc_date) VALUES (?, '1', '2', '3', ?, ?, '05.03.2014', 2014, "
                                                    "'2014-03-05')"),
                                     {id, id, QStringLiteral("Док %1").arg(id)});
    }

    QString count() const { return sel->sbSelStatus->panelText(0); }
    QString path() const { return sel->sbSelStatus->panelText(1); }
    QList<ScriptedShell::Call> calls(ScriptedShell::Call::Kind kind) { return shell().calls(kind); }
};

inline QString countText(int n) { return QStringLiteral("Отобрано документов: %1").arg(n); }

} // namespace SelectionTest
