#pragma once
// The confirmation dialog's rules without widgets: button captions, results
// and order, which button Enter and Escape trigger, the symbol of each
// dialog kind and where everything goes for a measured message.
#include <cstdint>
#include <string>
#include <vector>

// Dialog kinds, numbered as the toolkit's message kinds.
enum class TMsgDlgType : uint8_t { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button kinds 0..11.
enum class TMsgDlgBtn : uint8_t {
  mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;  // a set: order and repeats do not matter

// Modal results (the toolkit's values).
namespace mr {
constexpr int32_t None = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7, All = 8,
                  NoToAll = 9, YesToAll = 10, Close = 11;
}

std::string ButtonCaption(TMsgDlgBtn kind);
int32_t ButtonModalResult(TMsgDlgBtn kind);
int32_t ButtonOrderKey(TMsgDlgBtn kind);
// The kinds Escape may trigger: No, Cancel, Abort, Close.
bool IsCancelLike(TMsgDlgBtn kind);

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};
struct TDialogSymbol {
  std::string Letter;  // empty: no symbol
  TRgb Color;
};
TDialogSymbol SymbolFor(TMsgDlgType type);

// The requested kinds once each, by kind number, then ordered by order key
// with the dialog's exchange sort (Yes/OK-like first, Cancel, Close, Help last).
std::vector<TMsgDlgBtn> OrderedButtons(const TMsgDlgButtons& buttons);

struct TRect {
  int32_t X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const TRect&) const = default;
};

struct TMessageDialogLayout {
  int32_t ClientWidth = 0, ClientHeight = 0;
  bool HasSymbol = false;
  TRect Symbol;   // 40 x 40
  TRect Message;  // the word-wrapped label
  std::vector<TMsgDlgBtn> Buttons;  // in order, left to right
  std::vector<TRect> ButtonRects;
  int DefaultButton = -1;  // index into Buttons; -1 without buttons
  int EscapeButton = -1;
};

constexpr int32_t kWrapWidthWithSymbol = 506;
constexpr int32_t kWrapWidthWithoutSymbol = 560;
constexpr int32_t kSymbolSize = 40;
constexpr int32_t kSymbolFontSize = kSymbolSize * 3 / 5;

// The width the message is word-wrapped into.
inline int32_t MessageWrapWidth(TMsgDlgType type) {
  return type == TMsgDlgType::mtCustom ? kWrapWidthWithoutSymbol : kWrapWidthWithSymbol;
}

// Everything placed, given the size the wrapped message measured.
TMessageDialogLayout LayoutMessageDialog(TMsgDlgType type, const TMsgDlgButtons& buttons, int32_t textWidth,
                                         int32_t textHeight);

// The result Enter and Escape give: those of the default and the Escape
// button; without buttons Cancel.
int32_t EnterResult(const TMessageDialogLayout& layout);
int32_t EscapeResult(const TMessageDialogLayout& layout);
