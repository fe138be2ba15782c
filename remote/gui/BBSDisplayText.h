#pragma once
// Mailbox texts are bytes as stations sent them; these turn them into
// display text and back. Valid UTF-8 is shown as such, anything else byte
// for byte as Latin-1, so no byte is lost on the way to the screen.
#include <QString>
#include <string>
#include <string_view>

QString BBSDisplay(std::string_view bytes);
std::string BBSBytes(const QString& text);
// The bytes of an edited text: the original bytes when the text reads as
// it was shown, so a message in a foreign code page is saved unchanged
// unless the operator changed it.
std::string BBSBytesKeeping(const QString& edited, const std::string& original);
