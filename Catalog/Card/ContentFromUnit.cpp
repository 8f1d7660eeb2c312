#include "Catalog/Card/ContentFromUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/RichText/DbRichText.h"
#include "Platform/RichText/PlainText.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfWriter.h"
#include "Platform/RichText/WordImport.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/ErrorSink.h"
#include "Platform/Widgets/StatusPanels.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>

TContentForm* ContentForm = nullptr;

const QString TContentForm::LossyEditQuestion =
    QStringLiteral("Документ содержит элементы, которые редактор не поддерживает; при сохранении они будут потеряны. Продолжить?");
const QString TContentForm::WordImportFailed = QStringLiteral("Не удалось прочитать документ Word");
const QString TContentForm::WordImportLossy =
    QStringLiteral("Документ Word прочитан не полностью: колонтитулы, сноски, рисунки или часть оформления в текст не перенесены. "
                   "Сам файл не изменён; полнее документы Word читаются, когда установлен LibreOffice.");

namespace {

const QString Caption = QStringLiteral("Содержание");

struct Scale {
    const char* caption;
    int zoom;
    RichText::PageEditor::AutoZoom mode;
};
const Scale Scales[] = {
    {"50%", 50, RichText::PageEditor::AutoZoom::Off},
    {"60%", 60, RichText::PageEditor::AutoZoom::Off},
    {"75%", 75, RichText::PageEditor::AutoZoom::Off},
    {"80%", 80, RichText::PageEditor::AutoZoom::Off},
    {"90%", 90, RichText::PageEditor::AutoZoom::Off},
    {"100%", 100, RichText::PageEditor::AutoZoom::Off},
    {"по ширине страницы", 100, RichText::PageEditor::AutoZoom::PageWidth},
    {"страница целиком", 100, RichText::PageEditor::AutoZoom::WholePage},
};
constexpr int PageWidthItem = 6;

// A piece of the advanced search's text in quotation marks is a phrase: the
// text holds it without them.
QString withoutQuotes(const QString& word)
{
    if (word.size() >= 2 && word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"')))
        return word.mid(1, word.size() - 2);
    return word;
}

} // namespace

TContentForm::TContentForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ContentForm"));
    setWindowTitle(Caption);
    setFont(Widgets::designFont(11));
    createControls();
    resize(642, 697);
    move(420, 0);
    FormCreate();
    // The answer to a lost connection that ends the program says what of the text goes with it.
    UnsavedOnEnd = [this] {
        return HoldsUnsavedText()
            ? QStringLiteral("При ответе «Нет» несохранённое содержание %1 будет потеряно.").arg(unsavedDocument())
            : QString();
    };
}

TContentForm::~TContentForm() { UnsavedOnEnd = nullptr; }

void TContentForm::createControls()
{
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));

    rgOrientation = new QGroupBox(QStringLiteral("Ориентация"), this);
    rgOrientation->setObjectName(QStringLiteral("rgOrientation"));
    rgOrientationItems = new QButtonGroup(rgOrientation);
    auto* orientationRow = new QHBoxLayout(rgOrientation);
    orientationRow->setContentsMargins(8, 2, 8, 2);
    const char* items[] = {"книжная", "альбомная"};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(QString::fromUtf8(items[i]), rgOrientation);
        rgOrientationItems->addButton(item, i);
        orientationRow->addWidget(item);
    }
    rgOrientationItems->button(0)->setChecked(true);

    lblScale = new QLabel(QStringLiteral("Масштаб"), this);
    lblScale->setObjectName(QStringLiteral("lblScale"));
    cbViewScale = new QComboBox(this);
    cbViewScale->setObjectName(QStringLiteral("cbViewScale"));
    cbViewScale->setEditable(true);
    cbViewScale->setInsertPolicy(QComboBox::NoInsert);
    for (const Scale& s : Scales)
        cbViewScale->addItem(QString::fromUtf8(s.caption));
    cbViewScale->setCurrentIndex(PageWidthItem);
    cbViewScale->setMinimumContentsLength(18);
    lblScale->setBuddy(cbViewScale);

    wpContent = new RichText::DbRichText(this);
    wpContent->setObjectName(QStringLiteral("wpContent"));

    sbStatus = new Widgets::StatusPanels(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(150);
    sbStatus->addPanel(300);
    sbStatus->addPanel(50);
    sbStatus->setSizeGripEnabled(true);

    pmEditor = new QMenu(this);
    pmEditor->setObjectName(QStringLiteral("pmEditor"));
    N1 = pmEditor->addAction(QStringLiteral("Вырезать"));
    N2 = pmEditor->addAction(QStringLiteral("Копировать"));
    N3 = pmEditor->addAction(QStringLiteral("Вставить"));

    auto* top = new QHBoxLayout;
    top->addWidget(btnSave, 0, Qt::AlignVCenter);
    top->addSpacing(8);
    top->addWidget(rgOrientation);
    top->addStretch(1);
    top->addWidget(lblScale, 0, Qt::AlignVCenter);
    top->addWidget(cbViewScale, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBox = new QWidget(this);
    topBox->setLayout(top);
    top->setContentsMargins(6, 4, 6, 4);
    column->addWidget(topBox);
    column->addWidget(wpContent, 1);
    column->addWidget(sbStatus);

    const auto run = [this](void (TContentForm::*handler)()) {
        return [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(btnSave, &QPushButton::clicked, this, run(&TContentForm::btnSaveClick));
    connect(cbViewScale, &QComboBox::currentTextChanged, this, run(&TContentForm::cbViewScaleChange));
    connect(rgOrientationItems, &QButtonGroup::idClicked, this, run(&TContentForm::rgOrientationClick));
    connect(N1, &QAction::triggered, this, run(&TContentForm::N1Click));
    connect(N2, &QAction::triggered, this, run(&TContentForm::N2Click));
    connect(N3, &QAction::triggered, this, run(&TContentForm::N3Click));
    connect(wpContent, &RichText::PageEditor::filesDropped, this, [this](const QList<QUrl>& files) {
        RunReportingErrors(this, [this, files] { WMDropFiles(files); });
    });
    connect(wpContent, &RichText::PageEditor::escapePressed, this, [this] {
        RunReportingErrors(this, [this] { wpContent->reset(); });
    });
    connect(wpContent, &RichText::DbRichText::reloaded, this, [this] {
        showLoadedOrientation();
        wpContent->armEditGuard(wpContent->lastLoad().lossy);
    });
}

void TContentForm::FormCreate()
{
    FHighlightText.clear();
    wpContent->setDataSource(DBMod ? DBMod->srcContent : nullptr);
    wpContent->setDataField(QStringLiteral("content_rtf"));
    wpContent->onSaveData = [this] { wpContentSaveData(); };
    wpContent->setEditGuard([this] { return Shell::confirm(this, LossyEditQuestion, Caption); });
    cbViewScaleChange();
    // Files dropped from the desktop reach the editor, which hands them here.
    setAcceptDrops(false);
}

bool TContentForm::shownModeless() const { return windowModality() == Qt::NonModal; }

void TContentForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunReportingErrors(this, [this] { FormShow(); });
}

void TContentForm::closeEvent(QCloseEvent* event)
{
    RunReportingErrors(this, [this] { FormCloseQuery(); });
    event->accept(); // the window always closes (it is hidden, not destroyed)
}

void TContentForm::FormShow()
{
    if (!DBMod)
        return;
    DBMod->myContent->open();
    showLoadedOrientation();
    wpContent->setFocus();
    highlightWords();
}

void TContentForm::highlightWords()
{
    if (FHighlightText.isEmpty())
        return;
    for (const QString& word : SplitSearchWords(FHighlightText))
        wpContent->findFromStart(withoutQuotes(word));
}

void TContentForm::showLoadedOrientation()
{
    QScopedValueRollback<bool> quiet(m_showingOrientation, true);
    rgOrientationItems->button(wpContent->isLandscape() ? 1 : 0)->setChecked(true);
}

void TContentForm::FormCloseQuery()
{
    if (!DBMod || !DBMod->myContent->isActive())
        return;
    // Both columns at once, so the search copy never disagrees with the text.
    if (!wpContent->commit())
        return;
    if (shownModeless())
        DBMod->PostIfEditing(DBMod->myContent);
}

bool TContentForm::HoldsUnsavedText() const
{
    if (!DBMod || !DBMod->myContent->isActive())
        return false;
    const Data::Query* content = DBMod->myContent;
    // Typed and not yet written into the row, or written and not stored: a
    // save that failed leaves the text in the row even once the editor is hidden.
    return wpContent->isModified() || (content->isEditing() && content->isModified());
}

bool TContentForm::QueryEndSession(QWidget* owner)
{
    if (!HoldsUnsavedText())
        return true;
    // The editor stays on top of the other windows: a box owned by one of them
    // would open behind it.
    if (isVisible())
        owner = this;
    try {
        if (!wpContent->commit()) // the reason has been shown
            return askToEndWithoutSaving(owner, QString());
        DBMod->PostIfEditing(DBMod->myContent);
        return true;
    } catch (const Data::ConnectionLost& e) {
        // "Нет" ends the program, and the question has said what goes with it;
        // connected again, the program goes on for the user to save once more.
        if (!OfferReconnect(owner, e))
            return true;
        showInFront();
        return false;
    } catch (const Data::DbError& e) {
        // What the server said, or our sentence for a row another workstation
        // changed or stored first; the text itself is named above it.
        return askToEndWithoutSaving(owner, e.detail().isEmpty() ? e.message() : e.detail());
    } catch (const std::exception& e) {
        return askToEndWithoutSaving(owner, Widgets::errorText(e));
    }
}

bool TContentForm::askToEndWithoutSaving(QWidget* owner, const QString& reason)
{
    QStringList parts{QStringLiteral("Содержание %1 не сохранено.").arg(unsavedDocument())};
    if (!reason.isEmpty())
        parts << reason;
    parts << QStringLiteral("Закрыть программу без сохранения? «Нет» оставит программу открытой, а текст — в окне "
                            "«Содержание»: его можно сохранить снова или скопировать.");
    if (Shell::instance().message(owner, parts.join(QStringLiteral("\n\n")), QCoreApplication::applicationName(),
                                  Shell::Icon::Warning, Shell::Buttons::YesNoDefaultNo)
        == Shell::Answer::Yes) {
        DBMod->myContent->cancel(); // given up by the user
        return true;
    }
    showInFront();
    return false;
}

// "документа «…»": the document whose content waits, as the user knows it.
QString TContentForm::unsavedDocument() const
{
    constexpr int LongestTitle = 80;
    QString title;
    try {
        const Data::Field* caption = DBMod->myDocs->findField(QStringLiteral("caption"));
        title = caption ? caption->asString().simplified() : QString();
        if (title.isEmpty())
            title = DBMod->GetDocTitle();
    } catch (const std::exception&) {
        // No document to name: the sentence names the content alone.
    }
    if (title.size() > LongestTitle)
        title = title.left(LongestTitle - 1) + QStringLiteral("…");
    return title.isEmpty() ? QStringLiteral("документа") : QStringLiteral("документа «%1»").arg(title);
}

void TContentForm::showInFront()
{
    show();
    raise();
    activateWindow();
}

void TContentForm::btnSaveClick() { close(); }

void TContentForm::cbViewScaleChange()
{
    const int index = cbViewScale->findText(cbViewScale->currentText(), Qt::MatchExactly);
    if (index < 0)
        return; // a typed text that is no item
    const Scale& s = Scales[index];
    wpContent->setZoom(s.zoom);
    wpContent->setAutoZoom(s.mode);
}

void TContentForm::rgOrientationClick()
{
    if (m_showingOrientation)
        return;
    const bool landscape = rgOrientationItems->checkedId() == 1;
    // A text that may be changed counts the new page as a change; one that is
    // only viewed shows it and keeps it to itself.
    const bool changesText = !wpContent->isReadOnly() && wpContent->mayEdit();
    if (changesText && !wpContent->markModified()) {
        showLoadedOrientation(); // the row cannot be edited: the page stays
        return;
    }
    wpContent->setLandscape(landscape);
}

void TContentForm::wpContentSaveData()
{
    if (!wpContent->isModified())
        return;
    Data::Query* content = DBMod->myContent;
    const RichText::RichDocument& document = *wpContent->document();
    const QString plain = RichText::plainText(document);
    const QByteArray rtf = RichText::RtfWriter::write(document);
    if (!content->isEditing()) {
        if (content->isEmpty())
            content->append();
        else
            content->edit();
    }
    content->fieldByName(QStringLiteral("content"))->setAsString(plain);
    content->fieldByName(QStringLiteral("content_rtf"))->setAsBytes(rtf);
}

void TContentForm::N1Click() { wpContent->cut(); }
void TContentForm::N2Click() { wpContent->copy(); }
void TContentForm::N3Click() { wpContent->paste(); }

void TContentForm::WMDropFiles(const QList<QUrl>& files)
{
    if (files.isEmpty() || wpContent->isReadOnly())
        return;
    const QString path = files.first().toLocalFile();
    // Only Word's own extension, in its own letter case.
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("doc"))
        return;
    if (!wpContent->mayEdit())
        return;
    std::optional<RichText::WordImport::Converted> converted;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        converted = RichText::WordImport::convert(path, TempPath.isEmpty() ? QDir::tempPath() : TempPath);
        QApplication::restoreOverrideCursor();
    }
    // The text is replaced only by what could be read; a failed conversion
    // leaves it, and whether it was changed, as it was.
    if (!converted) {
        Shell::error(this, WordImportFailed);
        return;
    }
    const bool lossy = RichText::WordImport::load(*converted, *wpContent->document());
    wpContent->armEditGuard(false);
    wpContent->updatePages();
    showLoadedOrientation();
    wpContent->markModified();
    if (lossy)
        Shell::warning(this, WordImportLossy, Caption);
}
