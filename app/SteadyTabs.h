#pragma once

class QWidget;

// A tab widget lays itself out again, and repaints itself whole, each time anything on its pages asks
// for a new layout: a label that shows a live value would repaint the whole page on every change.
// After this call the tab widgets inside `root` take such a request only when what they lay out (the
// tab bar, or the size the page on view needs) has really changed; the changed label still repaints
// itself.
void KeepTabsSteady(QWidget *root);
