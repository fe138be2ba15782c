#pragma once
// The panes and the input line ask for "Consolas", which Linux does not
// have; the monospace fontconfig picks instead is about a fifth wider, and a
// full monitor line no longer fits the window. Maps the name to Inconsolata
// (half an em wide, like Consolas), or to the system monospace when that is
// missing too. Runs once per process; later calls do nothing.
#include <QFont>

void SubstitutePaneFont();

// The pane font: "Consolas", bold, fixed pitch, pixelHeight px high.
QFont PaneFont(int pixelHeight);
