// The files written at the close: a write that fails is asked about, with
// the file and the cause, until it is written or the operator ends without
// it; the other files are written either way.
#include "terminal/core/window/CloseWrites.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TFile {
  std::string Path;
  int Failures = 0;  // writes that fail before one succeeds; -1: every one
  int Writes = 0;
  bool Written = false;
};

TCloseWrite WriteOf(TFile& f) {
  return {f.Path, [&f](std::string* why) {
            ++f.Writes;
            if (f.Failures < 0 || f.Writes <= f.Failures) {
              *why = "cannot create temporary file for " + f.Path + ": No space left on device";
              return false;
            }
            f.Written = true;
            return true;
          }};
}

TEST(CloseWrites, AFailedWriteIsAskedAboutUntilItIsWrittenOrTheOperatorEndsWithoutIt) {
  const struct {
    const char* Name;
    int Failures;
    std::vector<TCloseWriteAnswer> Answers;
    int Writes;
    bool Written;
  } cases[] = {
      {"written at once", 0, {}, 1, true},
      {"written on the second try", 1, {TCloseWriteAnswer::TryAgain}, 2, true},
      {"written after two tries", 2, {TCloseWriteAnswer::TryAgain, TCloseWriteAnswer::TryAgain}, 3, true},
      {"ended without it", -1, {TCloseWriteAnswer::EndWithout}, 1, false},
      {"tried again, then ended without it", -1, {TCloseWriteAnswer::TryAgain, TCloseWriteAnswer::EndWithout}, 2,
       false},
  };
  for (const auto& c : cases) {
    TFile mheard{"/h/Vantrelle/Save/mhlist.ini", 0};
    TFile history{"/h/Vantrelle/Save/qso.json", c.Failures};
    TFile settings{"/h/Vantrelle/settings.ini", 0};
    std::vector<std::string> questions;
    size_t answered = 0;
    const auto unwritten = WriteFilesAtClose({WriteOf(mheard), WriteOf(history), WriteOf(settings)},
                                             [&](const std::string& q) {
                                               questions.push_back(q);
                                               // Never more questions than the case has answers.
                                               EXPECT_LT(answered, c.Answers.size()) << c.Name;
                                               return answered < c.Answers.size() ? c.Answers[answered++]
                                                                                  : TCloseWriteAnswer::EndWithout;
                                             });
    EXPECT_EQ(questions.size(), c.Answers.size()) << c.Name;
    EXPECT_EQ(history.Writes, c.Writes) << c.Name;
    EXPECT_EQ(history.Written, c.Written) << c.Name;
    EXPECT_EQ(unwritten, c.Written ? std::vector<std::string>{} : std::vector<std::string>{history.Path}) << c.Name;
    // The files before and after it are written whatever the answer.
    EXPECT_TRUE(mheard.Written && settings.Written) << c.Name;
    EXPECT_EQ(mheard.Writes + settings.Writes, 2) << c.Name;
    // Each names the file and the cause.
    for (const auto& q : questions) {
      EXPECT_EQ(q.rfind("Die Datei " + history.Path + " konnte nicht geschrieben werden", 0), 0u) << q;
      EXPECT_NE(q.find("No space left on device"), std::string::npos) << q;
    }
  }
}

}  // namespace
