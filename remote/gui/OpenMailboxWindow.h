#pragma once
// What the main window's menu item "BBS" calls: a new, non-modal mailbox
// window each time, on the one mailbox of the program. It frees itself
// when closed.
class QWidget;
class TBBSManager;
class TfrmBBS;

TfrmBBS* OpenMailboxWindow(QWidget* parent, TBBSManager& manager);
