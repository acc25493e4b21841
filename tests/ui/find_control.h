// Finds a window's control by its name; a missing one ends the test run,
// since every later check on it would be meaningless.
#pragma once

#include <QObject>
#include <QtGlobal>

template <typename T>
T* find_control(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(name);
    if (!found) {
        qFatal("no control %s", name);
    }
    return found;
}
