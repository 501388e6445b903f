// The page's key events as the window's key table knows them: the physical key as its USB usage
// (KeyboardEvent.code names the same keys) and the shift state as SDL's modifier bits.
"use strict";
var artpackKeys = (function () {
  var usage = {
    Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46, BracketLeft: 47,
    BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53, Comma: 54, Period: 55,
    Slash: 56, CapsLock: 57, PrintScreen: 70, ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75,
    Delete: 76, End: 77, PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
    NumLock: 83, NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87,
    NumpadEnter: 88, NumpadDecimal: 99, IntlBackslash: 100,
    ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227, ControlRight: 228, ShiftRight: 229,
    AltRight: 230, MetaRight: 231
  };
  var i;
  for (i = 0; i < 26; ++i) usage["Key" + String.fromCharCode(65 + i)] = 4 + i;
  for (i = 1; i <= 9; ++i) usage["Digit" + i] = 29 + i;
  usage.Digit0 = 39;
  for (i = 1; i <= 12; ++i) usage["F" + i] = 57 + i;
  for (i = 1; i <= 9; ++i) usage["Numpad" + i] = 88 + i;
  usage.Numpad0 = 98;

  var KMOD = { lshift: 0x1, rshift: 0x2, lctrl: 0x40, rctrl: 0x80, lalt: 0x100, ralt: 0x200, num: 0x1000,
               caps: 0x2000, mode: 0x4000 };

  function modifiers(e) {
    var mod = 0;
    var altGr = e.getModifierState && e.getModifierState("AltGraph");
    if (e.shiftKey) mod |= KMOD.lshift;
    // AltGr reaches a page as Ctrl+Alt on some systems; the window sees it as its own key.
    if (altGr) mod |= KMOD.mode;
    else {
      if (e.ctrlKey) mod |= KMOD.lctrl;
      if (e.altKey) mod |= KMOD.lalt;
    }
    if (e.getModifierState && e.getModifierState("CapsLock")) mod |= KMOD.caps;
    if (e.getModifierState && e.getModifierState("NumLock")) mod |= KMOD.num;
    return mod;
  }

  // The character a key down types, when it types one (the page's layout, dead keys composed).
  function typed(e, mod) {
    if (mod & (KMOD.lctrl | KMOD.lalt)) return "";
    return Array.from(e.key).length === 1 ? e.key : "";
  }

  return { usage: usage, modifiers: modifiers, typed: typed };
})();
