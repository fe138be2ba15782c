#pragma once
// The mailbox folder's message numbers.
#include <cstdint>
#include <string>

// The highest number among the message files (see ListedMessageFiles), 0
// when there is none.
int32_t HighestMessageNumber(const std::string& baseDir);
