#include "SteadyTabs.h"

#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QList>
#include <QSize>
#include <QTabBar>
#include <QTabWidget>

namespace {

class SteadyTabsFilter : public QObject {
public:
    using QObject::QObject;

    void watch(QTabWidget *tabs) { tabs->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::LayoutRequest)
            return false;
        auto *tabs = qobject_cast<QTabWidget *>(watched);
        if (!tabs)
            return false;
        // Both are worked out and stored, so that a change of one does not hide a change of the other
        // from the next request.
        const bool tabsSame = remember(tabs, tabNeeds(*tabs));
        QWidget *page = tabs->currentWidget();
        const bool pageSame = !page || remember(page, pageNeeds(*page));
        return tabsSame && pageSame;
    }

private:
    // Stores what `object` needs now and tells whether it needed the same before.
    bool remember(QObject *object, QList<QSize> needs) {
        const auto known = lastNeeds.find(object);
        if (known != lastNeeds.end()) {
            if (*known == needs)
                return true;
            *known = std::move(needs);
            return false;
        }
        lastNeeds.insert(object, std::move(needs));
        connect(object, &QObject::destroyed, this, [this](QObject *gone) { lastNeeds.remove(gone); });
        return false;
    }

    // What a tab widget lays out itself: the tab bar in its own rectangle, the pages in the rest.
    static QList<QSize> tabNeeds(const QTabWidget &tabs) {
        return {tabs.size(), tabs.tabBar()->sizeHint(), tabs.tabBar()->minimumSizeHint()};
    }

    // What a page asks of the tab widget. Only the page on view counts: a hidden page never lays itself
    // out, so it never sends the request. The hints leave height-for-width out, since working that out
    // would wrap every wrapped text of the page (and of each page of a tab widget inside it) again on
    // every request; a layout keeps its hints until something in it changes, so they cost no more than
    // the change itself.
    static QList<QSize> pageNeeds(const QWidget &page) {
        if (const QLayout *layout = page.layout())
            return {layout->sizeHint(), layout->minimumSize(), layout->maximumSize()};
        return {page.sizeHint(), page.minimumSizeHint()};
    }

    QHash<QObject *, QList<QSize>> lastNeeds;
};

} // namespace

void KeepTabsSteady(QWidget *root) {
    auto *filter = new SteadyTabsFilter(root);
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>())
        filter->watch(tabs);
}
