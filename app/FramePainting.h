#pragma once

class QLabel;
class QWidget;

// A group box paints its frame and caption again, measuring and shaping the caption's text each time,
// and a tab widget the frame of its pages, whenever anything inside them repaints: a label that shows a
// live value would cost both frames on every change. After this call each group box and tab widget
// inside `root` keeps a picture of the parts of its own painting that it paints again while it is shown
// (those under a changing child) and copies from it as long as nothing that the painting depends on has
// changed. One that is hidden lets its picture go.
void KeepFramePaintings(QWidget *root);

// A widget that changes many times a second (the link time) repaints, on each change, everything behind it
// from the window down. After this call it paints a picture of what lies behind it itself and is
// repainted alone; the picture is taken again whenever what lies behind may have changed.
void PaintAlone(QWidget *live);

// As PaintAlone, for a label that shows a number (the link time): its digits are drawn from glyphs that
// its font shaped once, where the label itself would shape its text again on every change. A text other
// than digits, or a label or font that would set them otherwise, is painted by the label as usual.
void PaintNumberAlone(QLabel *live);
