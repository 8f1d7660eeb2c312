#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
namespace Widgets {
class StatusPanels;
}

namespace RichText {
class DbRichText;
}

// The content editor of the current document: its rich text (content_rtf of
// the content row) on pages, with the plain-text copy (content) that the
// searches read written beside it. Shown modally by the card, whose OK and
// Cancel decide about the row, and modeless by the main window, where saving
// and closing post the row themselves.
class TContentForm : public QWidget {
    Q_OBJECT
public:
    explicit TContentForm(QWidget* parent = nullptr);
    ~TContentForm() override;

    QPushButton* btnSave;
    QGroupBox* rgOrientation;
    QButtonGroup* rgOrientationItems;
    QLabel* lblScale;
    QComboBox* cbViewScale;
    RichText::DbRichText* wpContent;
    Widgets::StatusPanels* sbStatus;
    QMenu* pmEditor;
    QAction* N1;
    QAction* N2;
    QAction* N3;

    // The content words of the last advanced search that had some, as typed: the
    // editor marks them each time it shows, until other words are set.
    void SetHighlightText(const QString& Words) { FHighlightText = Words; }
    const QString& HighlightText() const { return FHighlightText; }

    // Before the program ends: what was typed in the modeless editor (or left
    // in the content row by a save that failed) is stored. When storing fails
    // the user reads why and whether to end without it; after a lost connection
    // is restored the program goes on, for the user to save again. False: the
    // program goes on, the editor showing the text.
    bool QueryEndSession(QWidget* owner);
    // Whether typed text waits to be stored in the current document's content row.
    bool HoldsUnsavedText() const;

    // The text the editor asks about before its first edit of a text holding
    // parts it cannot keep.
    static const QString LossyEditQuestion;
    static const QString WordImportFailed;
    // Said after a Word document came in without some of its parts.
    static const QString WordImportLossy;

    // Handlers, as the window's controls call them.
    void FormShow();
    void FormCloseQuery();
    void btnSaveClick();
    void cbViewScaleChange();
    void rgOrientationClick();
    void wpContentSaveData();
    void N1Click();
    void N2Click();
    void N3Click();
    void WMDropFiles(const QList<QUrl>& files);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void FormCreate();
    bool shownModeless() const;
    void showLoadedOrientation();
    void highlightWords();
    QString unsavedDocument() const;
    bool askToEndWithoutSaving(QWidget* owner, const QString& reason);
    void showInFront();

    QString FHighlightText;
    bool m_showingOrientation = false;
};

extern TContentForm* ContentForm;
