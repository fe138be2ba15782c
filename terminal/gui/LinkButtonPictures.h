#pragma once
// The pictures of the connect and disconnect buttons, drawn by the program
// (the style's stock icons come out as anonymous dots on some desktops and
// none at all on others): a plug in its socket on green, and the two apart
// on red. Sharp at every screen scale up to 3.
#include <QIcon>
#include <QSize>

// The size the pictures are drawn for, in device-independent pixels.
QSize LinkButtonPictureSize();
QIcon ConnectPicture();
QIcon DisconnectPicture();
