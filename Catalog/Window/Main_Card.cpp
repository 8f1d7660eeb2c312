// The main window's answers to the card's questions: the card asks through
// CardHost, so it never reaches the main window's dialogs itself.
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Widgets/LongCommandGuard.h"

#include <QLabel>
#include <QScopeGuard>

bool TMainFrm::ChooseTopics(QString& TopicList, QString& TopicNames)
{
    if (!TopicFrm || TopicFrm->ShowModal() != 1)
        return false;
    TopicList = TopicFrm->FTopicList;
    TopicNames = TopicFrm->FTopicNames;
    return true;
}

void TMainFrm::RunUnderBusyBox(const QString& Message, const std::function<void()>& Cancel,
                               const std::function<void()>& Work)
{
    if (!PlzWaitFrm) {
        Work();
        return;
    }
    PlzWaitFrm->lblMessage->setText(Message);
    PlzWaitFrm->setCancelAction(Cancel);
    PlzWaitFrm->show();
    const auto hideBusyBox = qScopeGuard([] {
        PlzWaitFrm->hide();
        PlzWaitFrm->setCancelAction({});
    });
    // Painted before the work blocks the thread.
    Widgets::LongCommandGuard::paint(PlzWaitFrm);
    Work();
}
