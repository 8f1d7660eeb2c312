// The main window's answers to the card's questions: the card asks through
// CardHost, so it never reaches the main window's dialogs itself.
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Catalog/Window/TopicFrmUnit.h"

bool TMainFrm::ChooseTopics(QString& TopicList, QString& TopicNames)
{
    if (!TopicFrm || TopicFrm->ShowModal() != 1)
        return false;
    TopicList = TopicFrm->FTopicList;
    TopicNames = TopicFrm->FTopicNames;
    return true;
}

void TMainFrm::RunUnderBusyBox(const QString& Message, const std::function<void(Tasks::Progress&)>& Work)
{
    TBusyBox busy(Message, TBusyBox::Cancellable);
    Work(busy);
}
