/*
 * Turns a comma-separated list of card names into a SoundCards and a SoundCards back into such a
 * list. Parsing starts from no cards at all, and names add to that one by one.
 */
#include "platform/sound/cards.h"

namespace vpc {

std::optional<SoundCards> parse_sound_cards(std::string_view list, std::string& error) {
  SoundCards cards{false, false, SoundCards::Fm::none};
  bool any = false;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    any = true;
    if (name == "sb16") {
      cards.sb16 = true;
      cards.fm = SoundCards::Fm::opl3;
    } else if (name == "gus") {
      cards.gus = true;
    } else if (name == "opl3") {
      cards.fm = SoundCards::Fm::opl3;
    } else if (name == "adlib") {
      // An OPL3 chosen earlier stays, and a later sb16 or opl3 overwrites the OPL2, so
      // "sb16,adlib" and "adlib,sb16" give the same cards.
      if (cards.fm == SoundCards::Fm::none) cards.fm = SoundCards::Fm::opl2;
    } else if (name != "none") {
      error = "'" + std::string(name) + "' is not a card (sb16, gus, opl3, adlib, none)";
      return std::nullopt;
    }
  }
  if (!any) {
    error = "no card named (sb16, gus, opl3, adlib, none)";
    return std::nullopt;
  }
  return cards;
}

std::string sound_cards_name(const SoundCards& cards) {
  std::string s;
  const auto add = [&s](const char* name) { s += s.empty() ? name : std::string(",") + name; };
  if (cards.sb16) add("sb16");
  if (cards.gus) add("gus");
  // The sb16 name already brings the OPL3 when parsed, so it is named only without that card.
  if (!cards.sb16 && cards.fm == SoundCards::Fm::opl3) add("opl3");
  if (cards.fm == SoundCards::Fm::opl2) add("adlib");
  return s.empty() ? "none" : s;
}

}  // namespace vpc
