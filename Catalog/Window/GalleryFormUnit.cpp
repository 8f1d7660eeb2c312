/*
 * Builds the three-page exhibition wizard and steps through its pages. The constructor lays out a
 * decorated side panel and a holder whose three page widgets share one grid cell, wires the title
 * edit and the buttons, then calls FormCreate, which records the user's documents folder and shows
 * page 0. FPage is the only navigation state: btnNextClick and btnPrevClick move it within 0 to 2,
 * and UpdatePage shows the matching page, enables "< Назад" and renames "Далее >" to "Создать" on
 * the last one. The first show sets a default title, and every change of the title rewrites the
 * folder edit from FDocumentsFolder. "Создать" with a full path ends the dialog with 1; "Закрыть"
 * ends it with 2.
 */
#include "Catalog/Window/GalleryFormUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

// The shared pointer starts null; nothing in this file assigns it.
TGalleryForm* GalleryForm = nullptr;

namespace {

const QString Caption = QStringLiteral("Подготовка выставки");

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Wrapping is asked for only by the long explanatory texts; the short field captions stay on one
// line.
QLabel* label(QWidget* parent, const char* name, const QString& text, bool wrap = false)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setWordWrap(wrap);
    return l;
}

// The range starts at 1, so no size or count can be zero. The value is set after the range, so
// QSpinBox clamps it: a default above the given maximum would start at that maximum.
QSpinBox* numberEdit(QWidget* parent, const char* name, int value, int step, int maximum)
{
    auto* edit = named(new QSpinBox(parent), name);
    edit->setRange(1, maximum);
    edit->setSingleStep(step);
    edit->setValue(value);
    edit->setMinimumWidth(60);
    return edit;
}

// A group box of two labelled number edits, one under the other.
void numberRows(QGroupBox* box, QLabel* firstLabel, QSpinBox* first, QLabel* secondLabel, QSpinBox* second)
{
    // The grid holds one labelled edit per row; column 2 takes the spare width so the labels and
    // edits stay packed at the left of the box.
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(6);
    grid->addWidget(firstLabel, 0, 0);
    grid->addWidget(first, 0, 1);
    grid->addWidget(secondLabel, 1, 0);
    grid->addWidget(second, 1, 1);
    grid->setColumnStretch(2, 1);
    firstLabel->setBuddy(first);
    secondLabel->setBuddy(second);
}

// The wizard's decoration: an exhibition wall with three framed pictures.
QPixmap wallPicture(const QSize& size)
{
    // A new QPixmap's content is undefined, so the gradient fill must cover every pixel before
    // anything else is drawn.
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient wall(0, 0, 0, size.height());
    wall.setColorAt(0, QColor(236, 229, 214));
    wall.setColorAt(1, QColor(196, 182, 158));
    painter.fillRect(pixmap.rect(), wall);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    // At the width of 78 used here, the large frame is 46 by 58 at (15, 40); the two small ones
    // are 26 by 31 at (9, 128) and 29 by 31 at (43, 128), so everything ends at y 159, inside the
    // height of 240.
    const QRect frames[] = {QRect(w / 5, 40, w * 3 / 5, w * 3 / 4), QRect(w / 8, 70 + w * 3 / 4, w / 3, w * 2 / 5),
                            QRect(w / 2 + 4, 70 + w * 3 / 4, w * 3 / 8, w * 2 / 5)};
    const QColor scenes[] = {QColor(88, 120, 150), QColor(150, 110, 70), QColor(96, 130, 90)};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(110, 72, 38));
        painter.drawRect(frames[i]);
        painter.setBrush(QColor(250, 248, 240));
        painter.drawRect(frames[i].adjusted(4, 4, -4, -4));
        // Each frame is drawn as a 4-pixel brown border, then a cream mat, then the coloured scene
        // inset 9 pixels; the large frame's scene is 28 by 40.
        const QRect scene = frames[i].adjusted(9, 9, -9, -9);
        painter.setBrush(scenes[i]);
        painter.drawRect(scene);
        painter.setBrush(scenes[i].lighter(150));
        // A lighter disc sits a quarter in from the scene's top-right corner; its radius is an
        // eighth of the scene width, 3 pixels for the large frame.
        painter.drawEllipse(QPoint(scene.right() - scene.width() / 4, scene.top() + scene.height() / 4),
                            scene.width() / 8, scene.width() / 8);
    }
    return pixmap;
}

} // namespace

TGalleryForm::TGalleryForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GalleryForm"));
    setWindowTitle(Caption);
    setFont(Widgets::designFont(11));

    Panel4 = named(new QFrame(this), "Panel4");
    Panel4->setFrameShape(QFrame::StyledPanel);
    Panel4->setFrameShadow(QFrame::Sunken);
    Image1 = label(Panel4, "Image1", QString());
    // The decoration is drawn once at a fixed 78 by 240 and centred in its panel.
    Image1->setPixmap(wallPicture(QSize(78, 240)));
    auto* decoration = new QVBoxLayout(Panel4);
    decoration->setContentsMargins(2, 2, 2, 2);
    decoration->addWidget(Image1, 0, Qt::AlignCenter);

    pnHolder = named(new QFrame(this), "pnHolder");
    pnHolder->setFrameShape(QFrame::StyledPanel);
    pnHolder->setFrameShadow(QFrame::Sunken);
    Panel1 = named(new QWidget(pnHolder), "Panel1");
    Panel2 = named(new QWidget(pnHolder), "Panel2");
    Panel3 = named(new QWidget(pnHolder), "Panel3");
    // The pages lie on top of each other, and a hidden one keeps its room, so
    // the holder is as large as the largest page whichever is shown.
    auto* pages = new QGridLayout(pnHolder);
    pages->setContentsMargins(8, 8, 8, 8);
    // Every page takes cell (0, 0); only UpdatePage decides which one is visible.
    for (QWidget* page : {Panel1, Panel2, Panel3}) {
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        pages->addWidget(page, 0, 0);
    }

    // Page 1: title and folder.
    Label2 = label(Panel1, "Label2",
                   QStringLiteral("Название выставки будет выведено в заголовке страницы. Также Вы можете вставить "
                                  "название в любое место страницы с помощью подстановки {title} в шаблоне выставки."),
                   true);
    lblTitle = label(Panel1, "lblTitle", QStringLiteral("Название выставки"));
    edTitle = named(new QLineEdit(Panel1), "edTitle");
    Label1 = label(Panel1, "Label1",
                   QStringLiteral("Пожалуйста, укажите название выставки и папку, в\u00a0которой будет создана "
                                  "выставка. Вы можете создать или выбрать папку с помощью кнопки «Обзор ...»"),
                   true);
    lblFolder = label(Panel1, "lblFolder", QStringLiteral("Папка для создания выставки"));
    edFolder = named(new QLineEdit(Panel1), "edFolder");
    btnBrowse = named(new QPushButton(QStringLiteral("Обзор ..."), Panel1), "btnBrowse");
    // Without auto-default, Enter never presses "Обзор ..." by having the focus; it goes to the
    // dialog's default button.
    btnBrowse->setAutoDefault(false);
    lblTitle->setBuddy(edTitle);
    lblFolder->setBuddy(edFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btnBrowse);
    auto* page1 = new QVBoxLayout(Panel1);
    page1->setContentsMargins(0, 0, 0, 0);
    page1->addWidget(Label2);
    page1->addSpacing(6);
    page1->addWidget(lblTitle);
    page1->addWidget(edTitle);
    page1->addSpacing(12);
    page1->addWidget(Label1);
    page1->addSpacing(6);
    page1->addWidget(lblFolder);
    page1->addLayout(folderRow);
    page1->addStretch(1);

    // Page 2: sizes.
    Label5 = label(Panel2, "Label5",
                   QStringLiteral("Фотографии для выставки подготавливаются в двух размерах: миниатюрном — для "
                                  "предварительного просмотра их в общем списке фотографий, и большом для просмотра "
                                  "каждой фотографии в отдельности"),
                   true);
    gbSizes = named(new QGroupBox(QStringLiteral("Размеры фотографий"), Panel2), "gbSizes");
    lblWidth = label(gbSizes, "lblWidth", QStringLiteral("Ширина"));
    // Full pictures start at 650 by 600 and change in steps of 10; thumbnails below start at 200
    // by 180 in steps of 5.
    edWidth = numberEdit(gbSizes, "edWidth", 650, 10, MaxGalleryPictureSide);
    lblHeight = label(gbSizes, "lblHeight", QStringLiteral("Высота"));
    edHeight = numberEdit(gbSizes, "edHeight", 600, 10, MaxGalleryPictureSide);
    GroupBox1 = named(new QGroupBox(QStringLiteral("Размеры миниатюр"), Panel2), "GroupBox1");
    Label6 = label(GroupBox1, "Label6", QStringLiteral("Ширина"));
    edTnWidth = numberEdit(GroupBox1, "edTnWidth", 200, 5, MaxGalleryThumbnailSide);
    Label7 = label(GroupBox1, "Label7", QStringLiteral("Высота"));
    edTnHeight = numberEdit(GroupBox1, "edTnHeight", 180, 5, MaxGalleryThumbnailSide);
    numberRows(gbSizes, lblWidth, edWidth, lblHeight, edHeight);
    numberRows(GroupBox1, Label6, edTnWidth, Label7, edTnHeight);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(gbSizes);
    boxes->addWidget(GroupBox1);
    auto* page2 = new QVBoxLayout(Panel2);
    page2->setContentsMargins(0, 0, 0, 0);
    page2->addWidget(Label5);
    page2->addSpacing(8);
    page2->addLayout(boxes);
    page2->addStretch(1);

    // Page 3: layout of the index pages.
    Label3 = label(Panel3, "Label3",
                   QStringLiteral("Фотографии на выставке будет представлены рядами по несколько фотографий в ряд. "
                                  "Вы можете указать количество выводимых в ряд фотографий, а также максимально "
                                  "количесто рядов на одну страницу"),
                   true);
    gbLayout = named(new QGroupBox(QStringLiteral("Разметка"), Panel3), "gbLayout");
    lblPerRow = label(gbLayout, "lblPerRow", QStringLiteral("Количество фотографий в ряд"));
    edPerRow = numberEdit(gbLayout, "edPerRow", 4, 1, MaxGalleryPerRow);
    lblRowsPerPage = label(gbLayout, "lblRowsPerPage", QStringLiteral("Количество рядов на страницу"));
    edRowsPerPage = numberEdit(gbLayout, "edRowsPerPage", 5, 1, MaxGalleryRowsPerPage);
    numberRows(gbLayout, lblPerRow, edPerRow, lblRowsPerPage, edRowsPerPage);
    Label4 = label(Panel3, "Label4",
                   QStringLiteral("Укажите, нужно ли создавать отдельную страницу для каждого фотодокумента."), true);
    chbSingle = named(new QCheckBox(QStringLiteral("Отдельная страница для каждого фотодокумента"), Panel3), "chbSingle");
    // A separate page per photo document is on unless the user turns it off.
    chbSingle->setChecked(true);
    auto* page3 = new QVBoxLayout(Panel3);
    page3->setContentsMargins(0, 0, 0, 0);
    page3->addWidget(Label3);
    page3->addSpacing(8);
    page3->addWidget(gbLayout);
    page3->addSpacing(8);
    page3->addWidget(Label4);
    page3->addWidget(chbSingle);
    page3->addStretch(1);

    // The line and the buttons at the bottom right.
    Bevel1 = named(new QFrame(this), "Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    btnPrev = named(new QPushButton(QStringLiteral("< Назад"), this), "btnPrev");
    btnNext = named(new QPushButton(QStringLiteral("Далее >"), this), "btnNext");
    btnCancel = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnCancel");
    for (QPushButton* button : {btnPrev, btnNext, btnCancel}) {
        button->setMinimumSize(75, 25);
        button->setAutoDefault(false);
    }
    // Enter in any field advances the wizard, or on the last page creates the exhibition.
    btnNext->setDefault(true);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(Panel4);
    top->addWidget(pnHolder, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addSpacing(8);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top, 1);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);

    // Focus starts on the buttons and then runs through the fields; controls on a hidden page are
    // passed over, so only the visible page's fields take part.
    setTabOrder(btnNext, btnPrev);
    setTabOrder(btnPrev, btnCancel);
    setTabOrder(btnCancel, edFolder);
    setTabOrder(edFolder, btnBrowse);
    setTabOrder(btnBrowse, edTitle);
    setTabOrder(edTitle, edWidth);
    setTabOrder(edWidth, edHeight);
    setTabOrder(edHeight, edTnWidth);
    setTabOrder(edTnWidth, edTnHeight);
    setTabOrder(edTnHeight, edPerRow);
    setTabOrder(edPerRow, edRowsPerPage);
    setTabOrder(edRowsPerPage, chbSingle);

    // Each keystroke in the title rewrites the folder edit, so any title edit replaces a folder
    // picked with "Обзор ...".
    connect(edTitle, &QLineEdit::textChanged, this, [this] { edTitleChange(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // Runs last because UpdatePage touches the buttons and all three pages, which must exist by
    // now.
    FormCreate();
    Widgets::fitFixedSize(this, QSize(452, 314));
}

void TGalleryForm::FormCreate()
{
    // cleanPath drops a trailing separator and uses "/", so FolderForTitle can join with exactly
    // one "/".
    FDocumentsFolder = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    FPage = 0;
    UpdatePage();
}

void TGalleryForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The guard runs FormShow only on the first show, so showing the dialog again keeps what the
    // user typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TGalleryForm::FormShow()
{
    edTitle->setText(QStringLiteral("Новая выставка"));
    // The title is set even when it reads so already, so the folder follows it.
    edTitleChange();
}

// For example, "/home/u/Documents" and the title "Фото 1941/45" give "/home/u/Documents/Фото
// 1941_45"; an empty title gives the documents folder with a trailing "/".
QString TGalleryForm::FolderForTitle(const QString& documentsFolder, const QString& title)
{
    QString name = title;
    // Both replacements act on the local copy in turn, so the caller's title is never changed.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    return documentsFolder + QLatin1Char('/') + name;
}

void TGalleryForm::edTitleChange()
{
    edFolder->setText(FolderForTitle(FDocumentsFolder, edTitle->text()));
}

void TGalleryForm::btnBrowseClick()
{
    // An empty answer, such as a cancelled choice, leaves the edit as it was.
    const QString folder = Shell::instance().chooseFolder(this, QStringLiteral("Выберите папку для выставки"));
    if (!folder.isEmpty())
        edFolder->setText(QDir::toNativeSeparators(folder));
}

void TGalleryForm::btnNextClick()
{
    // Pages 0 and 1 only move forward; the folder is checked only when "Создать" is pressed on
    // page 2.
    if (FPage < 2) {
        ++FPage;
        UpdatePage();
        return;
    }
    // The exhibition is written into this folder, so it must name one place:
    // a relative path would land wherever the program happens to run.
    const QString folder = edFolder->text().trimmed();
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        Shell::instance().message(this, QStringLiteral("Укажите папку для выставки полным путём"), Caption,
                                  Shell::Icon::Warning, Shell::Buttons::Ok);
        // Going back to page 0 shows the folder edit, so the focus it gets next is visible.
        FPage = 0;
        UpdatePage();
        edFolder->setFocus();
        return;
    }
    // The result 1 tells the caller to read the controls and write the exhibition.
    done(1);
}

void TGalleryForm::btnPrevClick()
{
    // The guard keeps FPage from going below 0; UpdatePage runs anyway and only repeats the
    // current state.
    if (FPage > 0)
        --FPage;
    UpdatePage();
}

void TGalleryForm::UpdatePage()
{
    btnPrev->setEnabled(FPage > 0);
    QWidget* const panels[] = {Panel1, Panel2, Panel3};
    for (int i = 0; i < 3; ++i)
        panels[i]->setVisible(i == FPage);
    // The caption changes with the page, so the same button steps forward and, on the last page,
    // finishes.
    btnNext->setText(FPage == 2 ? QStringLiteral("Создать") : QStringLiteral("Далее >"));
}
