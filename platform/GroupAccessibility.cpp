#include "GroupAccessibility.h"

#include <QAccessibleWidget>
#include <QGroupBox>

namespace {
QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

class GroupAccessible : public QAccessibleWidget {
public:
    explicit GroupAccessible(QGroupBox *group) : QAccessibleWidget(group, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString given = widget()->accessibleName();
            return given.isEmpty() ? withoutMnemonic(group()->title()) : given;
        }
        return QAccessibleWidget::text(t);
    }

    // A captioned group labels what it holds, as each of its controls says it is labelled by the group.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && !group()->title().isEmpty())
            for (QObject *child : group()->children())
                if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
                    if (QAccessibleInterface *held = QAccessible::queryAccessibleInterface(child))
                        related.append({held, QAccessible::Labelled});
        return related;
    }

private:
    QGroupBox *group() const { return static_cast<QGroupBox *>(widget()); }
};

QAccessibleInterface *groupInterface(const QString &className, QObject *object) {
    // A group with a check box in its caption is a check box to a screen reader; Qt's own handles it.
    if (className == QLatin1String("QGroupBox"))
        if (auto *group = qobject_cast<QGroupBox *>(object); group && !group->isCheckable())
            return new GroupAccessible(group);
    return nullptr;
}
} // namespace

void SpeakGroupsByTheirOwnCaption() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(groupInterface);
}
