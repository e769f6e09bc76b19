#pragma once

// Qt names a control that has no label of its own after the group that holds it, and a group is such a
// control too: a radio group inside a captioned group is spoken by the outer caption, so that "Transmit
// Mode" and "Receive Mode" both read as their port's "Connector 1 Parameters". Once installed, every group
// is spoken by its own caption (or by the accessible name given to it), and follows a caption that the
// program changes. Install it once, after the application object exists and before any window is built.
void SpeakGroupsByTheirOwnCaption();
