/*
 * Checks, through a table of answer bodies, how the three readers take the place, the display name
 * and a one-line address from a reverse-geocoding JSON answer. Every unusable body must give empty
 * texts rather than an error. A second test feeds very long texts and checks that each reader cuts
 * its result at 200 bytes on a character boundary. Each table row runs through all three readers,
 * so one body fixes what each of them must return.
 */
#include "tools/core/ReverseGeocodeAnswer.h"

#include <gtest/gtest.h>

namespace {

// One row: a label for failure output, the raw answer body, and the text PlaceFromAnswer,
// DisplayNameFromAnswer and AddressFromAnswer must each return for it.
struct TAnswerCase {
  const char* Name;
  const char* Body;
  const char* Place;
  const char* DisplayName;
  const char* Address;
};

// The rows fix the address form: the postcode and a place joined by a blank, then the remaining
// parts behind commas. In the first row the city wins for the place but the town is used in the
// address, so "70173 Vaihingen, ..." is expected. Hamlet and municipality name a place yet never
// appear in the address, and a missing postcode and place still leaves the leading ", ".
const TAnswerCase kCases[] = {
    {"city, town and the rest",
     R"({"display_name":"Rathaus, Stuttgart","address":{"city":"Stuttgart","town":"Vaihingen","postcode":"70173",
        "state":"Baden-W\u00fcrttemberg","country":"Deutschland"}})",
     "Stuttgart", "Rathaus, Stuttgart", "70173 Vaihingen, Baden-Württemberg, Deutschland"},
    {"postcode, city, state, country",
     R"({"display_name":"x","address":{"postcode":"70173","city":"Stuttgart","state":"BW","country":"DE"}})",
     "Stuttgart", "x", "70173 Stuttgart, BW, DE"},
    {"every part, in its order",
     R"({"address":{"country":"C","state":"S","county":"K","suburb":"U","village":"V","postcode":"1"}})", "V", "",
     "1 V, U, K, S, C"},
    {"only state and country", R"({"address":{"state":"BW","country":"DE"}})", "", "", ", BW, DE"},
    {"no postcode leaves no blank", R"({"address":{"town":"Calw"}})", "Calw", "", "Calw"},
    {"no town leaves no blank", R"({"address":{"postcode":"75365"}})", "", "", "75365"},
    {"an empty town falls to the city", R"({"address":{"town":"","city":"Ulm"}})", "Ulm", "", "Ulm"},
    {"hamlet", R"({"address":{"hamlet":"H","municipality":"M","county":"K"}})", "H", "", ", K"},
    {"municipality", R"({"address":{"municipality":"M","county":"K"}})", "M", "", ", K"},
    {"county", R"({"address":{"county":"K"}})", "K", "", ", K"},
    // A present city that is not a text ends the place search.
    {"city not a text", R"({"address":{"city":5,"town":"T"}})", "", "", "T"},
    {"members not texts", R"({"display_name":7,"address":{"postcode":1,"town":null,"state":["x"]}})", "", "", ""},
    {"display name only", R"({"display_name":"Somewhere, Earth"})", "", "Somewhere, Earth", "Somewhere, Earth"},
    {"address not an object counts as absent", R"({"display_name":"D","address":"Hauptstr. 1"})", "", "D", "D"},
    {"address an array", R"({"address":["city","Ulm"]})", "", "", ""},
    {"error answer", R"({"error":"Unable to geocode"})", "", "", ""},
    {"invalid JSON", R"({"address":{"city":"Ulm")", "", "", ""},
    {"not JSON at all", "<html>busy</html>", "", "", ""},
    {"empty body", "", "", "", ""},
    {"top level array", R"([{"display_name":"D"}])", "", "", ""},
    {"top level text", R"("D")", "", "", ""},
    {"ill-formed UTF-8", "{\"display_name\":\"\xFF\xFE\"}", "", "", ""},
};

TEST(ReverseGeocodeAnswer, ParseTable) {
  for (const auto& c : kCases) {
    // The row name is streamed into each failure, so a broken row can be found without counting.
    EXPECT_EQ(PlaceFromAnswer(c.Body), c.Place) << c.Name;
    EXPECT_EQ(DisplayNameFromAnswer(c.Body), c.DisplayName) << c.Name;
    EXPECT_EQ(AddressFromAnswer(c.Body), c.Address) << c.Name;
  }
}

TEST(ReverseGeocodeAnswer, TextsAreCutTo200BytesWithoutSplittingACharacter) {
  // A service that answers a place name of a megabyte: no reader passes
  // more than 200 bytes of it on, and a cut never leaves half a character.
  struct TCase {
    std::string Name;  // the text the service sends
    std::string Want;
  };
  // A megabyte of one-byte characters, so the cut must land exactly at byte 200.
  const std::string huge(1000000, 'x');
  const std::string u = "\xC3\xBC";  // one character, two bytes
  // 199 'a' plus the two-byte character would need 201 bytes, so the whole character is dropped.
  // With 198 'a' it ends exactly at byte 200 and is kept.
  const TCase cases[] = {
      {huge, std::string(200, 'x')},
      {std::string(199, 'a') + u + "b", std::string(199, 'a')},  // the cut falls inside the character
      {std::string(198, 'a') + u + "b", std::string(198, 'a') + u},
      {std::string(200, 'a'), std::string(200, 'a')},
  };
  for (const auto& c : cases) {
    // The text is quoted to become a JSON string value, and each call places it where its reader
    // looks.
    const std::string value = "\"" + c.Name + "\"";
    // Only the length is streamed on failure, so a mismatch does not print a megabyte.
    EXPECT_EQ(PlaceFromAnswer(R"({"address":{"city":)" + value + "}}"), c.Want) << c.Name.size();
    EXPECT_EQ(DisplayNameFromAnswer(R"({"display_name":)" + value + "}"), c.Want) << c.Name.size();
    EXPECT_EQ(AddressFromAnswer(R"({"display_name":)" + value + "}"), c.Want) << c.Name.size();
  }
  // The address built from many long parts is cut as a whole.
  const std::string parts = R"({"address":{"postcode":")" + huge + R"(","town":"T","state":")" + huge + R"("}})";
  // The expected 200 'x' are the first bytes of the joined postcode, so the limit applies after
  // joining, not to each part.
  EXPECT_EQ(AddressFromAnswer(parts), std::string(200, 'x'));
}

}  // namespace
