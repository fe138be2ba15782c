#pragma once
// 7PLUS file transfer on the channels, without windows: sending a file as
// 7PLUS pieces, the receiver that collects parts from the channel text, and
// the saving of what it decodes.
#include "transfer/core/SevenPlusReceiver.h"
#include "transfer/core/SevenPlusSend.h"
#include "transfer/core/SevenPlusStore.h"
