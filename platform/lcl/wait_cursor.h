// The wait cursor for as long as a command works on the window's thread (an
// import, a rewrite of a long favourites list, a photo decode). The cursor
// shown before comes back when the guard ends, however the scope is left, so
// put it up after any question to the user, not before.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
