#pragma once

#include <functional>

class QObject;
class QString;
class QWidget;

// Whether the user is in a control: it is its window's focus widget. Unlike QWidget::hasFocus this
// stays true while another window is active (one of the program's dialogs, another program), so a
// refresh that arrives meanwhile leaves a half-typed entry alone.
bool IsFocusWidget(const QWidget *control);

// Calls `onEnter` when the control takes the focus and `onExit` when the user moves the focus to
// another control of the window. A switch to another window is neither: the control keeps the
// focus and gets it back when the window is active again. `owner` keeps the watcher's lifetime.
void WatchEnterExit(QWidget *control, QObject *owner, std::function<void()> onEnter,
                    std::function<void()> onExit);

// Calls `onDoubleClick` on a double click with the left button in the control.
void WatchDoubleClick(QWidget *control, QObject *owner, std::function<void()> onDoubleClick);

// Calls `onKey` with every key that goes down in the control, before the control acts on it.
void WatchKeyDown(QWidget *control, QObject *owner, std::function<void(int key, const QString &text)> onKey);
