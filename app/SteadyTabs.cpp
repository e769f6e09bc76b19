#include "SteadyTabs.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QSize>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace {

class SteadyTabsFilter : public QObject {
public:
    using QObject::QObject;

    void watch(QTabWidget *tabs) {
        tabs->installEventFilter(this);
        connect(tabs, &QObject::destroyed, this, [this](QObject *gone) { lastNeeds.remove(gone); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::LayoutRequest)
            return false;
        auto *tabs = qobject_cast<QTabWidget *>(watched);
        if (!tabs)
            return false;
        const QList<QSize> needs = layoutNeeds(*tabs);
        const auto known = lastNeeds.find(tabs);
        if (known != lastNeeds.end() && *known == needs)
            return true;
        lastNeeds.insert(tabs, needs);
        return false;
    }

private:
    // Everything from which a tab widget works out its own geometry and its pages'.
    static QList<QSize> layoutNeeds(const QTabWidget &tabs) {
        QList<QSize> needs{tabs.size(), tabs.tabBar()->sizeHint(), tabs.tabBar()->minimumSizeHint()};
        if (const auto *stack = tabs.findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly))
            needs << stack->sizeHint() << stack->minimumSizeHint();
        return needs;
    }

    QHash<QObject *, QList<QSize>> lastNeeds;
};

} // namespace

void KeepTabsSteady(QWidget *root) {
    auto *filter = new SteadyTabsFilter(root);
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>())
        filter->watch(tabs);
}
