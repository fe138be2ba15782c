#pragma once
// The panes and the input line ask for "Consolas", which Linux does not
// have; the monospace fontconfig picks instead is about a fifth wider, and a
// full monitor line no longer fits the window. Maps the name to Inconsolata
// (half an em wide, like Consolas), or to the system monospace when that is
// missing too. Runs once per process; later calls do nothing.
#include <QFont>
#include <QString>

void SubstitutePaneFont();

// The pane font: "Consolas", bold, fixed pitch, pixelHeight px high,
// shaped as each script needs.
QFont PaneFont(int pixelHeight);

// True when text looks the same unshaped (QFont::PreferNoShaping): Latin,
// Greek, Cyrillic and common signs without combining marks. Joining
// scripts such as Arabic, marks to be placed, emoji sequences need shaping.
bool NoShapingNeeded(const QString& text);
