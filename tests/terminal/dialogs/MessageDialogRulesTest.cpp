// The confirmation dialog's button order, Enter and Escape buttons and
// sizes, without widgets.
#include "terminal/core/dialogs/MessageDialogLayout.h"

#include <gtest/gtest.h>

namespace {

using B = TMsgDlgBtn;

struct TButtonCase {
  const char* Name;
  TMsgDlgType Type;
  TMsgDlgButtons Buttons;
  std::vector<std::string> Captions;  // left to right
  int Default, Escape;                // indices into Captions
  int32_t Enter, Esc;                 // results
};

std::vector<std::string> CaptionsOf(const TMessageDialogLayout& l) {
  std::vector<std::string> c;
  for (B b : l.Buttons) c.push_back(ButtonCaption(b));
  return c;
}

TEST(MessageDialogRules, ButtonOrderDefaultAndEscape) {
  const std::vector<TButtonCase> cases{
      {"yes/no", TMsgDlgType::mtConfirmation, {B::mbNo, B::mbYes}, {"Ja", "Nein"}, 0, 1, mr::Yes, mr::No},
      {"ok/cancel", TMsgDlgType::mtWarning, {B::mbCancel, B::mbOK}, {"OK", "Abbrechen"}, 0, 1, mr::OK, mr::Cancel},
      {"ok alone", TMsgDlgType::mtInformation, {B::mbOK}, {"OK"}, 0, 0, mr::OK, mr::OK},
      {"yes/no/cancel", TMsgDlgType::mtConfirmation, {B::mbCancel, B::mbNo, B::mbYes},
       {"Ja", "Nein", "Abbrechen"}, 0, 1, mr::Yes, mr::No},
      {"custom yes/no", TMsgDlgType::mtCustom, {B::mbYes, B::mbNo}, {"Ja", "Nein"}, 0, 1, mr::Yes, mr::No},
      // Equal keys keep kind order: Yes, OK and Retry all have key 10.
      {"abort/retry/ignore", TMsgDlgType::mtError, {B::mbIgnore, B::mbRetry, B::mbAbort},
       {"Wiederholen", "Ignorieren", "Abbruch"}, 0, 2, mr::Retry, mr::Abort},
      {"everything", TMsgDlgType::mtWarning,
       {B::mbHelp, B::mbClose, B::mbYesToAll, B::mbNoToAll, B::mbAll, B::mbIgnore, B::mbRetry, B::mbAbort,
        B::mbCancel, B::mbOK, B::mbNo, B::mbYes},
       // The exchange sort is not stable: "Nein für alle" overtakes "Nein".
       {"Ja", "OK", "Wiederholen", "Ja für alle", "Nein für alle", "Nein", "Alle", "Ignorieren", "Abbruch",
        "Abbrechen", "Schließen", ""},
       0, 5, mr::Yes, mr::No},
      // Help alone: Escape still ends the dialog, with Cancel.
      {"help alone", TMsgDlgType::mtInformation, {B::mbHelp}, {""}, 0, 0, mr::None, mr::Cancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMessageDialogLayout l = LayoutMessageDialog(c.Type, c.Buttons, 100, 20);
    EXPECT_EQ(CaptionsOf(l), c.Captions);
    EXPECT_EQ(l.DefaultButton, c.Default);
    EXPECT_EQ(l.EscapeButton, c.Escape);
    EXPECT_EQ(EnterResult(l), c.Enter);
    EXPECT_EQ(EscapeResult(l), c.Esc);
  }
}

TEST(MessageDialogRules, ResultsCaptionsAndCancelLikeKinds) {
  const std::vector<std::tuple<B, const char*, int32_t, bool>> rows{
      {B::mbYes, "Ja", 6, false},           {B::mbNo, "Nein", 7, true},
      {B::mbOK, "OK", 1, false},            {B::mbCancel, "Abbrechen", 2, true},
      {B::mbAbort, "Abbruch", 3, true},     {B::mbRetry, "Wiederholen", 4, false},
      {B::mbIgnore, "Ignorieren", 5, false}, {B::mbAll, "Alle", 8, false},
      {B::mbNoToAll, "Nein für alle", 9, false}, {B::mbYesToAll, "Ja für alle", 10, false},
      {B::mbHelp, "", 0, false},            {B::mbClose, "Schließen", 11, true},
  };
  for (const auto& [kind, caption, result, cancelLike] : rows) {
    EXPECT_EQ(ButtonCaption(kind), caption);
    EXPECT_EQ(ButtonModalResult(kind), result);
    EXPECT_EQ(IsCancelLike(kind), cancelLike) << caption;
  }
}

TEST(MessageDialogRules, SymbolsPerKind) {
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtConfirmation).Letter, "?");
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtConfirmation).Color, (TRgb{0, 120, 215}));
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtWarning).Letter, "!");
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtWarning).Color, (TRgb{230, 150, 0}));
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtError).Letter, "X");
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtError).Color, (TRgb{215, 55, 55}));
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtInformation).Letter, "i");
  EXPECT_EQ(SymbolFor(TMsgDlgType::mtCustom).Letter, "");
  EXPECT_EQ(kSymbolFontSize, 24);
}

TEST(MessageDialogRules, SizesForShortAndLongMessages) {
  const TMsgDlgButtons yesNo{B::mbYes, B::mbNo};
  // Short: the 340-pixel minimum; the content at least as high as the symbol.
  TMessageDialogLayout s = LayoutMessageDialog(TMsgDlgType::mtConfirmation, yesNo, 120, 22);
  EXPECT_EQ(s.ClientWidth, 340);
  EXPECT_EQ(s.ClientHeight, 40 + 88);
  EXPECT_EQ(s.Symbol, (TRect{20, 20, 40, 40}));
  EXPECT_EQ(s.Message, (TRect{74, 20, 340 - 94, 40}));
  // Two buttons of 92 with 8 between, 20 from the right, 48 from the bottom.
  EXPECT_EQ(s.ButtonRects[0], (TRect{340 - 192 - 20, 128 - 48, 92, 28}));
  EXPECT_EQ(s.ButtonRects[1], (TRect{340 - 192 - 20 + 100, 128 - 48, 92, 28}));

  // Long: wrapped at 506, so the width stops at 506 + 94; the height grows.
  TMessageDialogLayout l = LayoutMessageDialog(TMsgDlgType::mtConfirmation, yesNo, 506, 110);
  EXPECT_EQ(l.ClientWidth, 600);
  EXPECT_EQ(l.ClientHeight, 114 + 88);
  EXPECT_EQ(l.Symbol.Y, 20 + (114 - 40) / 2);

  // Custom: no symbol, the text from x = 20.
  TMessageDialogLayout c = LayoutMessageDialog(TMsgDlgType::mtCustom, yesNo, 560, 18);
  EXPECT_FALSE(c.HasSymbol);
  EXPECT_EQ(c.ClientWidth, 600);
  EXPECT_EQ(c.ClientHeight, 22 + 88);
  EXPECT_EQ(c.Message, (TRect{20, 20, 560, 22}));
  EXPECT_EQ(MessageWrapWidth(TMsgDlgType::mtCustom), 560);
  EXPECT_EQ(MessageWrapWidth(TMsgDlgType::mtWarning), 506);

  // Many buttons widen the window beyond the text.
  TMessageDialogLayout wide = LayoutMessageDialog(
      TMsgDlgType::mtWarning, {B::mbYes, B::mbNo, B::mbOK, B::mbCancel, B::mbAbort}, 10, 10);
  EXPECT_EQ(wide.ClientWidth, 5 * 92 + 4 * 8 + 40);
  EXPECT_EQ(wide.ButtonRects.front().X, 20);
}

}  // namespace
