#include "ControlEvents.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {
class EnterExitFilter : public QObject {
public:
    EnterExitFilter(QObject *owner, std::function<void()> onEnter, std::function<void()> onExit)
        : QObject(owner), onEnter(std::move(onEnter)), onExit(std::move(onExit)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn && onEnter) {
            // The window regaining the activation, or a menu closing, gives the focus back; the user
            // has not come from another control.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                onEnter();
        } else if (event->type() == QEvent::FocusOut && onExit) {
            // Only a move to another control of the same window is leaving: not a switch to another
            // window, and not the window being taken down.
            const QWidget *next = QApplication::focusWidget();
            if (next && next != watched && next->window() == static_cast<QWidget *>(watched)->window())
                onExit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnter;
    std::function<void()> onExit;
};

class KeyDownFilter : public QObject {
public:
    KeyDownFilter(QObject *owner, std::function<void(int, const QString &)> onKey)
        : QObject(owner), onKey(std::move(onKey)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            onKey(key->key(), key->text());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int, const QString &)> onKey;
};

class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject *owner, std::function<void()> onDoubleClick)
        : QObject(owner), onDoubleClick(std::move(onDoubleClick)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            onDoubleClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onDoubleClick;
};
} // namespace

bool IsFocusWidget(const QWidget *control) {
    return control && control->isVisible() && control->window()->focusWidget() == control;
}

void WatchEnterExit(QWidget *control, QObject *owner, std::function<void()> onEnter,
                    std::function<void()> onExit) {
    control->installEventFilter(new EnterExitFilter(owner, std::move(onEnter), std::move(onExit)));
}

void WatchKeyDown(QWidget *control, QObject *owner, std::function<void(int key, const QString &text)> onKey) {
    control->installEventFilter(new KeyDownFilter(owner, std::move(onKey)));
}

void WatchDoubleClick(QWidget *control, QObject *owner, std::function<void()> onDoubleClick) {
    control->installEventFilter(new DoubleClickFilter(owner, std::move(onDoubleClick)));
}
