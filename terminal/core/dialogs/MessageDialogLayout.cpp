/*
 * Computes the message dialog's behaviour and geometry without any widget. A table indexed by
 * button kind supplies captions, modal results and order keys. OrderedButtons uses the keys to
 * order the requested kinds. LayoutMessageDialog places the symbol, the message and that button
 * row, and picks the Enter and Escape buttons, whose results EnterResult and EscapeResult read
 * back.
 */
#include "terminal/core/dialogs/MessageDialogLayout.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct TButtonRow {
  const char* Caption;
  int32_t Result;
  int32_t OrderKey;
};

// Row k belongs to the button kind numbered k, so the rows must follow the enum's order. The Help
// row has no caption, answers None and sorts last with key 100.
constexpr std::array<TButtonRow, 12> kButtons{{
    {"Ja", mr::Yes, 10},
    {"Nein", mr::No, 20},
    {"OK", mr::OK, 10},
    {"Abbrechen", mr::Cancel, 60},
    {"Abbruch", mr::Abort, 50},
    {"Wiederholen", mr::Retry, 10},
    {"Ignorieren", mr::Ignore, 40},
    {"Alle", mr::All, 30},
    {"Nein für alle", mr::NoToAll, 20},
    {"Ja für alle", mr::YesToAll, 10},
    {"", mr::None, 100},
    {"Schließen", mr::Close, 70},
}};

// The modulo keeps an out-of-range kind inside the table; for example, a cast value of 12 reads
// row 0.
const TButtonRow& Row(TMsgDlgBtn kind) { return kButtons[static_cast<size_t>(kind) % kButtons.size()]; }

}  // namespace

std::string ButtonCaption(TMsgDlgBtn kind) { return Row(kind).Caption; }
int32_t ButtonModalResult(TMsgDlgBtn kind) { return Row(kind).Result; }
int32_t ButtonOrderKey(TMsgDlgBtn kind) { return Row(kind).OrderKey; }

bool IsCancelLike(TMsgDlgBtn kind) {
  return kind == TMsgDlgBtn::mbNo || kind == TMsgDlgBtn::mbCancel || kind == TMsgDlgBtn::mbAbort ||
         kind == TMsgDlgBtn::mbClose;
}

TDialogSymbol SymbolFor(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return {"!", {230, 150, 0}};
    case TMsgDlgType::mtError: return {"X", {215, 55, 55}};
    case TMsgDlgType::mtInformation: return {"i", {0, 120, 215}};
    case TMsgDlgType::mtConfirmation: return {"?", {0, 120, 215}};
    case TMsgDlgType::mtCustom: break;
  }
  return {"", {128, 128, 128}};
}

// Kinds are collected by scanning kind numbers, so duplicates in the request collapse. For
// example, {Cancel, Help, OK} gives OK, Cancel, Help, with keys 10, 60 and 100.
std::vector<TMsgDlgBtn> OrderedButtons(const TMsgDlgButtons& buttons) {
  std::vector<TMsgDlgBtn> list;
  for (int k = 0; k < static_cast<int>(kButtons.size()); ++k) {
    const auto kind = static_cast<TMsgDlgBtn>(k);
    if (std::find(buttons.begin(), buttons.end(), kind) != buttons.end()) list.push_back(kind);
  }
  // The dialog's own exchange sort; kept as it is because it decides the
  // order of buttons with equal keys (Yes before OK before Retry).
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (ButtonOrderKey(list[j]) < ButtonOrderKey(list[i])) std::swap(list[i], list[j]);
    }
  }
  return list;
}

TMessageDialogLayout LayoutMessageDialog(TMsgDlgType type, const TMsgDlgButtons& buttons, int32_t textWidth,
                                         int32_t textHeight) {
  TMessageDialogLayout l;
  l.Buttons = OrderedButtons(buttons);
  l.HasSymbol = type != TMsgDlgType::mtCustom;
  const auto n = static_cast<int32_t>(l.Buttons.size());
  const int32_t buttonsW = n > 0 ? 92 * n + 8 * (n - 1) : 0;

  // Buttons are 92 wide with 8 between them. The width is the text plus 20 on each side, plus 54
  // for the symbol column, and is never less than 340 or than the button row with its margins. For
  // example, text 200 wide with a symbol gives 294, which is raised to 340.
  int32_t w = textWidth + 40 + (l.HasSymbol ? 54 : 0);
  w = std::max(w, 340);
  w = std::max(w, buttonsW + 40);
  int32_t c = textHeight + 4;
  if (l.HasSymbol) c = std::max(c, kSymbolSize);
  // The content starts at 20, the button row sits 20 below it, and that row ends 20 above the
  // bottom.
  const int32_t h = c + 88;
  l.ClientWidth = w;
  l.ClientHeight = h;

  if (l.HasSymbol) l.Symbol = {20, 20 + (c - kSymbolSize) / 2, kSymbolSize, kSymbolSize};
  l.Message = l.HasSymbol ? TRect{74, 20, w - 94, c} : TRect{20, 20, w - 40, c};

  // The row is right-aligned, ending at w - 20, with buttons 100 apart: a width of 340 and two
  // buttons give x 128 and 228.
  for (int32_t i = 0; i < n; ++i) l.ButtonRects.push_back({w - buttonsW - 20 + 100 * i, h - 48, 92, 28});
  if (n > 0) {
    l.DefaultButton = 0;
    // Enter goes to the first button. Escape goes to the first cancel-like button, or else to the
    // last one, so Yes/No puts Escape on No.
    l.EscapeButton = n - 1;
    for (int32_t i = 0; i < n; ++i) {
      if (IsCancelLike(l.Buttons[static_cast<size_t>(i)])) {
        l.EscapeButton = i;
        break;
      }
    }
  }
  return l;
}

int32_t EnterResult(const TMessageDialogLayout& l) {
  if (l.DefaultButton < 0) return mr::Cancel;
  return ButtonModalResult(l.Buttons[static_cast<size_t>(l.DefaultButton)]);
}

int32_t EscapeResult(const TMessageDialogLayout& l) {
  if (l.EscapeButton < 0) return mr::Cancel;
  // Escape always ends the dialog; a Help button answers nothing.
  const int32_t r = ButtonModalResult(l.Buttons[static_cast<size_t>(l.EscapeButton)]);
  return r == mr::None ? mr::Cancel : r;
}
