#pragma once
// What the AGWPE driver says on a channel whose connect attempt ended
// without a link, and the reading of it. The server tells such an end as a
// disconnect, but no link stood: the driver gives the owner this notice in
// place of a disconnect, as a WA8DED TNC gives "LINK FAILURE" and no end of
// a link, and the window names the call and the reason from it.
#include <cstdint>
#include <optional>
#include <string>

enum class TAgwpeConnectEnd {
  NoAnswer,   // the server's retries ran out, or the driver gave up waiting
  Refused,    // the server reported the end of the attempt (the station refused it)
  LinkLost,   // the connection to the server went, and the attempt with it
  Cancelled,  // the owner's "D" ended the attempt
};

// "*** Connect zu CALL fehlgeschlagen (RETRYOUT) ***" and its kin.
std::string AgwpeConnectFailedNotice(const std::string& call, TAgwpeConnectEnd why);
// "*** Keine Antwort von CALL – Verbindungsversuch nach N s abgebrochen ***"
std::string AgwpeConnectGivenUpNotice(const std::string& call, uint64_t seconds);

struct TAgwpeConnectFailure {
  std::string Call;
  TAgwpeConnectEnd Why = TAgwpeConnectEnd::NoAnswer;
};
// Either notice read back (blanks and control bytes around it ignored);
// nothing for any other text.
std::optional<TAgwpeConnectFailure> ReadAgwpeConnectFailure(const std::string& text);
