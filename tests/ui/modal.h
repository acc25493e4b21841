// Answers a real modal box from inside its own event loop: once a modal
// widget of type T is up, `act` runs on it. Checked from a repeating timer,
// so no test sleeps. A box that stays up after `act` (a file dialog that
// refuses a name it does not hold) is answered again on the next tick,
// until it is gone.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template <typename T>
void when_modal(std::function<void(T*)> act)
{
    struct answering {
        bool acted = false;
        QPointer<T> box;
    };
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto state = std::make_shared<answering>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, state] {
        if (!state->acted) {
            if (auto* box = qobject_cast<T*>(QApplication::activeModalWidget())) {
                state->acted = true;
                state->box = box;
                act(box);
            }
            return;
        }
        if (state->box.isNull() || !state->box->isVisible()) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        act(state->box.data());
    });
    poll->start();
}
