#pragma once
// The answer to a node's sysop challenge: the node sends five positions and
// expects the characters at those positions of the password both sides
// know. Passwords are ASCII; positions count bytes from 1.
#include <array>
#include <string>

// The text of a position field, blanks around it ignored; -1 when it is
// empty or not a decimal number.
int ReadSysopPosition(const std::string& text);

// Every byte printable ASCII (0x20..0x7E).
bool IsPrintableAsciiPassword(const std::string& password);

struct TSysopAnswer {
  bool Ok = false;
  std::string Answer;   // five characters when Ok
  std::string Message;  // the operator's German message when not Ok
};

// The password is checked first (8 to 80 bytes, printable ASCII), then each
// position in turn; the first that lies outside 1..length is reported.
TSysopAnswer ComputeSysopAnswer(const std::string& password, const std::array<int, 5>& positions);
