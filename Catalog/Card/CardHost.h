#pragma once

#include <QString>

#include <functional>

namespace Tasks {
class Progress;
}

// What the card asks of the window that shows it. The card knows nothing of the
// main window's dialogs: the main window answers with its topic chooser and its
// busy box, and a card without a host does without them.
class CardHost {
public:
    virtual ~CardHost() = default;

    // The user chooses the current document's topics. True after "ОК", with the
    // topic path list ("." when nothing was chosen) and the names, each followed
    // by "; ", earliest chosen first; false when the choice was cancelled.
    virtual bool ChooseTopics(QString& TopicList, QString& TopicNames) = 0;

    // Runs Work while the busy box says Message; Work reports to the progress it
    // is given, which the box's "Отмена" (and Esc) cancels. The box is gone again
    // when Work returns or throws.
    virtual void RunUnderBusyBox(const QString& Message, const std::function<void(Tasks::Progress&)>& Work) = 0;
};
