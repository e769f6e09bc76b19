#include "ControlEvents.h"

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
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The window losing or regaining the activation, or a menu popping up, is no move of
            // the user between controls.
            const bool windowSwitch = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
            if (!windowSwitch && event->type() == QEvent::FocusIn && onEnter)
                onEnter();
            else if (!windowSwitch && event->type() == QEvent::FocusOut && onExit)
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
