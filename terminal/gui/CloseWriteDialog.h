#pragma once
// The question a failed write at the close asks: "Nochmal versuchen" or
// "Trotzdem beenden". Only the second ends without the file; Enter, Escape
// and closing the question by its frame try again. A stop signal ends the
// question as its frame does; once a stop has ended a box nothing more is
// asked: the program ends without the file and names it on standard error.
#include "terminal/core/window/CloseWrites.h"

#include <string>

class QWidget;

TCloseWriteAnswer AskAboutCloseWrite(QWidget* parent, const std::string& question);
