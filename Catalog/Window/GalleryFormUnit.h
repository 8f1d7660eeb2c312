#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

// The exhibition wizard: three pages that collect the title and folder, the
// sizes of the pictures and thumbnails, and the grid of the index pages. It
// writes nothing: after the modal result 1 its caller reads the controls and
// writes the exhibition. Created for each use and destroyed afterwards.
class TGalleryForm : public QDialog {
    Q_OBJECT
public:
    explicit TGalleryForm(QWidget* parent = nullptr);

    QFrame* Panel4;
    QLabel* Image1;
    QFrame* pnHolder;
    QWidget* Panel1;
    QWidget* Panel2;
    QWidget* Panel3;
    QFrame* Bevel1;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnCancel;

    // Page 1: title and folder
    QLabel* Label2;
    QLabel* lblTitle;
    QLineEdit* edTitle;
    QLabel* Label1;
    QLabel* lblFolder;
    QLineEdit* edFolder;
    QPushButton* btnBrowse;

    // Page 2: sizes
    QLabel* Label5;
    QGroupBox* gbSizes;
    QLabel* lblWidth;
    QSpinBox* edWidth;
    QLabel* lblHeight;
    QSpinBox* edHeight;
    QGroupBox* GroupBox1;
    QLabel* Label6;
    QSpinBox* edTnWidth;
    QLabel* Label7;
    QSpinBox* edTnHeight;

    // Page 3: layout
    QLabel* Label3;
    QGroupBox* gbLayout;
    QLabel* lblPerRow;
    QSpinBox* edPerRow;
    QLabel* lblRowsPerPage;
    QSpinBox* edRowsPerPage;
    QLabel* Label4;
    QCheckBox* chbSingle;

    // The visible page, 0 to 2, and the user's documents folder (not created).
    int FPage = 0;
    QString FDocumentsFolder;

    void FormCreate();
    void FormShow();
    void edTitleChange();
    void btnBrowseClick();
    void btnNextClick();
    void btnPrevClick();
    void UpdatePage();

    // The folder that a title proposes: the documents folder, "/", and the
    // title with "/" and NUL made "_", so a title never names nested folders.
    static QString FolderForTitle(const QString& documentsFolder, const QString& title);

    // Esc and the close box end the wizard as "Закрыть" does.
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};

extern TGalleryForm* GalleryForm;
