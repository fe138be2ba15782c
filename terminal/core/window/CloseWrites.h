#pragma once
// The operator's files written at the close, while the window can still
// ask. A write that fails names the file and the cause and asks whether to
// try again or to end without it; every write goes to a temporary file
// first, so the old file stays whole either way and ending without it loses
// only this run's changes, and only when the operator said so.
#include <functional>
#include <string>
#include <vector>

struct TCloseWrite {
  std::string Path;                             // named in the question
  std::function<bool(std::string* why)> Write;  // true when written
};

enum class TCloseWriteAnswer { TryAgain, EndWithout };
// Shown the question, gives the operator's answer.
using TCloseWriteAsker = std::function<TCloseWriteAnswer(const std::string& question)>;

// The German question for a write of path that failed for why.
std::string CloseWriteQuestion(const std::string& path, const std::string& why);

// Writes each in order; a failed one is asked about until it is written or
// the operator ends without it. The paths left unwritten, in order.
std::vector<std::string> WriteFilesAtClose(const std::vector<TCloseWrite>& writes, const TCloseWriteAsker& ask);
