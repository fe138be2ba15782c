#pragma once
// The question a failed write at the close asks: "Nochmal versuchen" or
// "Trotzdem beenden". Only the second ends without the file; Enter, Escape
// and closing the question by its frame try again.
#include "terminal/core/window/CloseWrites.h"

#include <string>

class QWidget;

TCloseWriteAnswer AskAboutCloseWrite(QWidget* parent, const std::string& question);
